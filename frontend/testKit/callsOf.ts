import type { FakeBridge } from "./fakeBridge.ts";

/** The arguments of every call of one command, in order. */
export function callsOf(bridge: FakeBridge, cmd: string): unknown[] {
  return bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
}
