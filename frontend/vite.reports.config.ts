// The report application: a second export under "/reports/", built after the
// main application into the same output directory. Being the last step, it
// also writes the build record at the export's root.
import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { buildRecordPlugin } from "./build/build-record.ts";
import { exportDir, sharedBuild } from "./build/export-settings.ts";

const root = resolve(import.meta.dirname, "reports");

export default defineConfig({
  root,
  base: "/reports/",
  publicDir: false,
  plugins: [react(), buildRecordPlugin(exportDir())],
  build: {
    ...sharedBuild,
    outDir: resolve(exportDir(), "reports"),
    emptyOutDir: false,
    rollupOptions: {
      input: {
        index: resolve(root, "index.html"),
        viewer: resolve(root, "viewer.html"),
        auth: resolve(root, "auth.html"),
      },
    },
  },
});
