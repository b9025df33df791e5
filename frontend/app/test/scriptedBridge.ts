// A scripted stand-in for the bridge the shell injects: each command answers
// from a handler (a thrown or rejected value is the native error text), and
// tests emit native events by name.
import type { NativeEvent } from "../services/native/index.ts";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface ScriptedBridge {
  calls: { cmd: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  emit: (event: string, payload: unknown) => void;
  listeners: (event: string) => number;
  callsOf: (cmd: string) => Record<string, unknown>[];
  remove: () => void;
}

export function installScriptedBridge(handlers: Record<string, Handler> = {}): ScriptedBridge {
  const calls: ScriptedBridge["calls"] = [];
  const subscribers = new Map<string, Set<(event: NativeEvent<unknown>) => void>>();
  let id = 0;
  const bridge = {
    invoke(cmd: string, args?: unknown) {
      const named = (args ?? {}) as Record<string, unknown>;
      calls.push({ cmd, args: named });
      const handler = scripted.handlers[cmd];
      if (!handler) return Promise.reject(`Command ${cmd} not found`);
      try {
        return Promise.resolve(handler(named));
      } catch (failure) {
        return Promise.reject(failure);
      }
    },
    listen(event: string, handler: (event: NativeEvent<unknown>) => void) {
      const set = subscribers.get(event) ?? new Set();
      set.add(handler);
      subscribers.set(event, set);
      return Promise.resolve(() => {
        set.delete(handler);
        return Promise.resolve(null);
      });
    },
  };
  const target = globalThis as { window?: { __TARNWICK__?: unknown } };
  if (!target.window) target.window = {} as { __TARNWICK__?: unknown };
  target.window.__TARNWICK__ = bridge;
  const scripted: ScriptedBridge = {
    calls,
    handlers,
    emit: (event, payload) => {
      for (const handler of [...(subscribers.get(event) ?? [])]) handler({ event, id: ++id, payload });
    },
    listeners: (event) => subscribers.get(event)?.size ?? 0,
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    remove: () => {
      delete target.window?.__TARNWICK__;
    },
  };
  return scripted;
}
