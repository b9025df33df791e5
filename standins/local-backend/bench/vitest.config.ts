import { defineConfig } from "vitest/config";

// Benchmarks print figures; they are run by hand (npx vitest run --config bench/vitest.config.ts), never by npm test.
export default defineConfig({
  test: { include: ["bench/**/*.bench-run.ts"], testTimeout: 900000, hookTimeout: 300000, maxWorkers: 1 },
});
