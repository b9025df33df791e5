import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["test/**/*.test.ts"],
    testTimeout: 20000,
    hookTimeout: 20000,
    // Each file starts its own servers; a few at a time keep the shared machine calm.
    maxWorkers: 3,
  },
});
