import { availableParallelism } from "node:os";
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
    include: ["app/**/*.test.{ts,tsx}", "reports/**/*.test.{ts,tsx}", "vitePlugins/**/*.test.ts"],
    environment: "node",
    // Many suites drive real stand-in processes; on a busy machine (the native
    // builds run beside this phase) their answers take seconds, not milliseconds.
    // Above the set-up's 60 s wait for a condition, so that wait can say what it missed.
    testTimeout: 120_000,
    // Two cores shared with other work took over 55 s to start the stand-ins of one file.
    hookTimeout: 180_000,
    // Much of a file's time is spent waiting on the stand-in processes it starts, so
    // one worker a core leaves cores idle; Vitest's default on two cores is a single
    // worker. Measured on two cores: 1 worker 499 s, 3 workers 384 s, 4 no faster and
    // more processor time.
    // Capped so that a large shared machine is not flooded with stand-in processes.
    maxWorkers: Math.min(6, Math.max(3, availableParallelism())),
    setupFiles: ["testKit/vitestSetup.ts"],
    globalSetup: ["testKit/buildLocalBackend.ts", "testKit/buildCloudStandin.ts"],
  },
});
