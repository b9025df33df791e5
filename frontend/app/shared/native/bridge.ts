// The page side of the native bridge, as the shell injects it into the
// program's own top-level pages: the global binding __TARNWICK__, which is not
// a property of the window, so frames cannot reach it through window.parent. Every call is answered
// once: it resolves with one JSON value or rejects with one error text, which
// the screens show unchanged or match by its wording.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface NativeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<unknown>;

interface InjectedBridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (event: NativeEvent<unknown>) => void): Promise<UnlistenFn>;
}

declare global {
  var __TARNWICK__: InjectedBridge | undefined;
}

/** The text the page shows when the desktop bridge is absent (a plain browser). */
export const NOT_IN_DESKTOP_APP = "Tarnwick's desktop features are not available in this browser.";

function injected(): InjectedBridge | undefined {
  return typeof __TARNWICK__ === "undefined" ? undefined : __TARNWICK__;
}

/** True inside the desktop application's window. */
export function isDesktopApp(): boolean {
  return injected() !== undefined;
}

/** The error text of a rejected call (or of anything else that was thrown). */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** Calls a native command by name with one object of named arguments. Rejects with a text. */
export function invoke<T = JsonValue>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const bridge = injected();
  if (!bridge) return Promise.reject(NOT_IN_DESKTOP_APP);
  return bridge.invoke(cmd, args ?? {}) as Promise<T>;
}

/** Subscribes to a native event; resolves with the function that ends the subscription. */
export function listen<T = JsonValue>(event: string, handler: (event: NativeEvent<T>) => void): Promise<UnlistenFn> {
  const bridge = injected();
  if (!bridge) return Promise.reject(NOT_IN_DESKTOP_APP);
  return bridge.listen(event, handler as (event: NativeEvent<unknown>) => void);
}
