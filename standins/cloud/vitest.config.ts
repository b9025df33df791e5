import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    // Modules load once a worker, not once a file: loading the servers' libraries was most of a
    // file's cost. Each file starts servers of its own, so no state passes between files.
    isolate: false,
    include: ["test/**/*.test.ts"],
    // Children start slowly on a machine that builds the native trees beside the tests.
    testTimeout: 120000,
    hookTimeout: 60000,
    // Each file starts its own servers; a few at a time keep the shared machine calm.
    maxWorkers: 3,
  },
});
