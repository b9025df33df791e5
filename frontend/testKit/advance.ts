// Moves fake time in steps, each in its own act(): React applies state only
// when an act() ends, so one long step would hold every render (and every
// timer an effect starts) until its end.
import { act } from "@testing-library/react";
import { vi } from "vitest";

const STEP_MS = 50;

export async function advance(ms: number): Promise<void> {
  let left = ms;
  do {
    const step = Math.min(STEP_MS, left);
    await act(() => vi.advanceTimersByTimeAsync(step));
    left -= step;
  } while (left > 0);
}
