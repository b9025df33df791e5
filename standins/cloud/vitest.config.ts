import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["test/**/*.test.ts"],
    // Children start slowly on a machine that builds the native trees beside the tests.
    testTimeout: 120000,
    hookTimeout: 60000,
    // Each file starts its own servers; a few at a time keep the shared machine calm.
    maxWorkers: 3,
  },
});
