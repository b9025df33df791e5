// What a connected, idle client leaves scheduled: an idle backend must not wake several times a second.
import { createHook } from "node:async_hooks";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { connectClient } from "../src/connections/driver.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

let mongo: RunningMongo;
beforeAll(async () => {
  mongo = await startMongoStandin({ sample: true });
});
afterAll(async () => {
  await mongo?.stop();
});

/** The delays (ms) of the timers set while `work` runs that are still pending after it. */
async function pendingTimers(work: () => Promise<void>): Promise<number[]> {
  const live = new Map<number, { _idleTimeout?: number }>();
  const hook = createHook({
    init: (id, type, _trigger, resource) => {
      if (type === "Timeout") live.set(id, resource as { _idleTimeout?: number });
    },
    destroy: (id) => live.delete(id),
  });
  hook.enable();
  try {
    await work();
  } finally {
    hook.disable();
  }
  return [...live.values()].map((timer) => timer._idleTimeout ?? 0).filter((delay) => delay > 0);
}

const config = (options: Record<string, number>) => ({
  server: { type: "standalone", host: "127.0.0.1", port: mongo.port },
  auth: { mechanism: "none" },
  options,
});

describe("an idle connected client", () => {
  it.each([
    { options: {}, soonest: 10_000, why: "the server check; the pool's check waits a minute" },
    { options: { heartbeatFrequencyMS: 30_000 }, soonest: 30_000, why: "the server check at the chosen frequency" },
    // warm or idle-closing pools keep the driver's own quick check: they need it
    { options: { minPoolSize: 1 }, soonest: 100, why: "the driver's pool check" },
    { options: { maxIdleTimeMS: 5_000 }, soonest: 100, why: "the driver's pool check" },
  ])("with $options waits at least $soonest ms before waking ($why)", async ({ options, soonest }) => {
    let close = async () => undefined as unknown;
    const delays = await pendingTimers(async () => {
      const client = await connectClient(config(options) as never);
      close = () => client.close(true);
      await client.db("shop").collection("customers").find({}).toArray();
    });
    try {
      expect(delays.length).toBeGreaterThan(0);
      expect(Math.min(...delays)).toBe(soonest);
    } finally {
      await close();
    }
  });
});
