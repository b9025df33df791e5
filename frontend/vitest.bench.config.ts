import { defineConfig } from "vitest/config";

// Benchmarks of pure front-end code: no stand-ins to build first.
export default defineConfig({
  test: { include: [], benchmark: { include: ["app/**/*.bench.ts"] }, environment: "node" },
});
