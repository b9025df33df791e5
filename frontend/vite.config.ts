// The main application: a static multi-page export at the root of the output,
// one HTML entry per route directory, all sharing one bundle. The native shell
// serves it from the executable's embedded asset table.
import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { cloudSettingsFromEnvironment } from "./vitePlugins/cloudSettings.ts";
import { exportDir, sharedBuild } from "./vitePlugins/exportSettings.ts";
import { prePaintScriptPlugin } from "./vitePlugins/prePaintScript.ts";
import { routeEntriesPlugin, routeEntryPath } from "./vitePlugins/routeEntries.ts";
import { ROUTE_DIRECTORIES } from "./app/routePaths.ts";

const root = resolve(import.meta.dirname, "app");
const cloud = cloudSettingsFromEnvironment(process.env);

export default defineConfig({
  root,
  base: "/",
  publicDir: resolve(import.meta.dirname, "public"),
  plugins: [react(), prePaintScriptPlugin(), routeEntriesPlugin(root, ROUTE_DIRECTORIES)],
  // Only a native test build (TARNWICK_TEST_BUILD=1) ships the page's test hooks.
  define: {
    __TARNWICK_TEST_HOOKS__: JSON.stringify(process.env.TARNWICK_TEST_BUILD === "1"),
    __TARNWICK_CLOUD_ORIGIN__: JSON.stringify(cloud.origin),
    __TARNWICK_COOKIE_DOMAIN__: JSON.stringify(cloud.cookieDomain),
    __TARNWICK_BOT_CHECK_SITE_KEY__: JSON.stringify(cloud.botCheckSiteKey),
  },
  // The shell parser's worker is loaded as a module worker from the same origin (worker-src 'self').
  worker: { format: "es" },
  build: {
    ...sharedBuild,
    outDir: exportDir(),
    emptyOutDir: true,
    rollupOptions: {
      input: {
        index: resolve(root, "index.html"),
        ...Object.fromEntries(ROUTE_DIRECTORIES.map((route) => [route, routeEntryPath(root, route)])),
      },
    },
  },
});
