import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["app/**/*.test.{ts,tsx}", "reports/**/*.test.{ts,tsx}", "build/**/*.test.ts"],
    environment: "node",
    globalSetup: ["app/testing/buildLocalBackend.ts"],
  },
});
