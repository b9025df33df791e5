// A stand-in for the page bridge that the native shell injects: records
// calls, answers commands from handlers, and lets a test emit native events.
import type { NativeEvent } from "../app/shared/native/index.ts";

export type CommandHandler = (args: unknown) => unknown;

export interface FakeBridge {
  calls: { cmd: string; args: unknown }[];
  handlers: Record<string, CommandHandler>;
  emit: (event: string, payload: unknown) => void;
  listenerCount: (event: string) => number;
  uninstall: () => void;
}

/**
 * Installs the page bridge (__TARNWICK__). A handler's return value resolves the call;
 * a thrown value rejects it (as the shell rejects with one text).
 */
export function installFakeBridge(handlers: Record<string, CommandHandler> = {}, extraWindow: object = {}): FakeBridge {
  const calls: FakeBridge["calls"] = [];
  const listeners = new Map<string, ((event: NativeEvent<unknown>) => void)[]>();
  let nextId = 0;
  const bridge = {
    invoke(cmd: string, args?: unknown) {
      calls.push({ cmd, args });
      const handler = fake.handlers[cmd];
      if (!handler) return Promise.reject(`Command ${cmd} not found`);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event: string, handler: (event: NativeEvent<unknown>) => void) {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return Promise.resolve(() => {
        listeners.set(event, (listeners.get(event) ?? []).filter((h) => h !== handler));
        return Promise.resolve(null);
      });
    },
  };
  const previous = (globalThis as { window?: unknown }).window;
  // The shell's bridge is a global binding of the page, not a window property.
  globalThis.__TARNWICK__ = bridge;
  const domWindow = typeof document !== "undefined" ? (globalThis as unknown as { window: Record<string, unknown> }).window : null;
  if (domWindow) {
    // a DOM environment: only the bridge is added to its window
    Object.assign(domWindow, { __TARNWICK__: bridge }, extraWindow);
  } else {
    const target = new EventTarget();
    (globalThis as { window?: unknown }).window = {
      __TARNWICK__: bridge,
      addEventListener: target.addEventListener.bind(target),
      removeEventListener: target.removeEventListener.bind(target),
      dispatchEvent: target.dispatchEvent.bind(target),
      ...extraWindow,
    };
  }
  const fake: FakeBridge = {
    calls,
    handlers,
    emit: (event, payload) => {
      for (const handler of listeners.get(event) ?? []) handler({ event, id: nextId++, payload });
    },
    listenerCount: (event) => (listeners.get(event) ?? []).length,
    uninstall: () => {
      globalThis.__TARNWICK__ = undefined;
      if (domWindow) delete domWindow.__TARNWICK__;
      else (globalThis as { window?: unknown }).window = previous;
    },
  };
  return fake;
}

/** A Storage kept in memory, for localStorage and sessionStorage in Node. */
export class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, String(value));
  }
}

export function installStorages(): { local: MemoryStorage; session: MemoryStorage } {
  const local = new MemoryStorage();
  const session = new MemoryStorage();
  Object.defineProperty(globalThis, "localStorage", { value: local, configurable: true, writable: true });
  Object.defineProperty(globalThis, "sessionStorage", { value: session, configurable: true, writable: true });
  return { local, session };
}
