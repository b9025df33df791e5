import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    // Modules load once a worker, not once a file: loading the servers' libraries was most of a
    // file's cost. Each file starts servers of its own, so no state passes between files.
    isolate: false,
    include: ["test/**/*.test.ts"],
    // Tests start real processes (mongosh, the servers); on two busy cores one
    // mongosh evaluation alone takes 15-20 s.
    testTimeout: 120000,
    hookTimeout: 120000,
    // Each file starts its own stand-in processes; a few at a time keep the shared machine calm.
    maxWorkers: 3,
  },
});
