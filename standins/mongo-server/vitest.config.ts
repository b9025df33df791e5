import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["test/**/*.test.ts"],
    testTimeout: 30000,
    hookTimeout: 60000,
    // Each file starts its own servers; two files at a time keep the shared machine calm.
    maxWorkers: 2,
  },
});
