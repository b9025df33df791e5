// Real waiting for tests that fake the clock: the timers are taken before any
// test fakes them, so a wait here runs while the page's time stands still.
const realSetTimeout = globalThis.setTimeout;
const realNow = performance.now.bind(performance);

/** Long enough that only a fault reaches it, however busy the machine. */
export const REAL_WAIT_LIMIT_MS = 60_000;

export function realSleep(ms: number): Promise<void> {
  return new Promise((resolve) => realSetTimeout(resolve, ms));
}

/** Waits in real time until the condition holds; `pause` runs between two checks. */
export async function untilReal(
  condition: () => boolean | Promise<boolean>,
  { timeoutMs = REAL_WAIT_LIMIT_MS, pause = () => realSleep(10) }: { timeoutMs?: number; pause?: () => Promise<unknown> } = {},
): Promise<void> {
  const deadline = realNow() + timeoutMs;
  while (!(await condition())) {
    if (realNow() > deadline) throw new Error(`condition not met within ${timeoutMs / 1000} s`);
    await pause();
  }
}
