import { defineConfig } from "vitest/config";

export default defineConfig({
  // The cloud client's tests point it at the stand-in they start.
  define: {
    __TARNWICK_TEST_HOOKS__: "false",
    __TARNWICK_CLOUD_ORIGIN__: JSON.stringify("https://api.tarnwick.invalid"),
    __TARNWICK_COOKIE_DOMAIN__: JSON.stringify(""),
    __TARNWICK_BOT_CHECK_SITE_KEY__: JSON.stringify(""),
  },
  test: {
    include: ["app/**/*.test.{ts,tsx}", "reports/**/*.test.{ts,tsx}", "build/**/*.test.ts"],
    environment: "node",
    // Many suites drive real stand-in processes; on a busy machine (the native
    // builds run beside this phase) their answers take seconds, not milliseconds.
    testTimeout: 30_000,
    hookTimeout: 60_000,
    setupFiles: ["app/testing/vitestSetup.ts"],
    globalSetup: ["app/testing/buildLocalBackend.ts", "app/testing/buildCloudStandin.ts"],
  },
});
