// The report application: a second export under "/reports/", built after the
// main application into the same output directory. Being the last step, it
// also writes the build record at the export's root.
import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { buildRecordPlugin } from "./vitePlugins/buildRecord.ts";
import { cloudSettingsFromEnvironment } from "./vitePlugins/cloudSettings.ts";
import { exportDir, sharedBuild } from "./vitePlugins/exportSettings.ts";
import { reportPrePaintScriptPlugin } from "./vitePlugins/reportPrePaintScript.ts";

const root = resolve(import.meta.dirname, "reports");
const cloud = cloudSettingsFromEnvironment(process.env);
const testBuild = process.env.TARNWICK_TEST_BUILD === "1";

export default defineConfig({
  root,
  base: "/reports/",
  publicDir: false,
  plugins: [react(), reportPrePaintScriptPlugin(), buildRecordPlugin(exportDir())],
  define: {
    __TARNWICK_TEST_HOOKS__: JSON.stringify(testBuild),
    __TARNWICK_CLOUD_ORIGIN__: JSON.stringify(cloud.origin),
  },
  build: {
    ...sharedBuild,
    outDir: resolve(exportDir(), "reports"),
    emptyOutDir: false,
    rollupOptions: {
      input: {
        index: resolve(root, "index.html"),
        viewer: resolve(root, "viewer.html"),
        auth: resolve(root, "auth.html"),
        // The report blocks on a fixture document, for the end-to-end suite only.
        ...(testBuild ? { blocks: resolve(root, "blocks.html") } : {}),
        ...(testBuild ? { builder: resolve(root, "builder.html") } : {}),
        ...(testBuild ? { manager: resolve(root, "manager.html") } : {}),
        ...(testBuild ? { datasources: resolve(root, "datasources.html") } : {}),
      },
    },
  },
});
