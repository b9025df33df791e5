// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../../testKit/fakeBridge.ts";
import { callsOf } from "../../../testKit/callsOf.ts";
import {
  invokeDesktop,
  isAppLockedError,
  NO_DESKTOP_ANSWER,
  parseRetryAfterSeconds,
  resetLocalData,
  validateMasterPassword,
  waitForUnlock,
} from "./appLockClient.ts";

describe("appLockClient", () => {
  let bridge: FakeBridge | undefined;
  afterEach(() => {
    bridge?.uninstall();
    vi.useRealTimers();
  });

  it.each([
    ["seven letters and an emoji", "abcdefg😀", undefined],
    ["seven letters", "abcdefg", "The password must be at least 8 characters."],
    ["128 emoji", "😀".repeat(128), undefined],
    ["129 letters", "a".repeat(129), "The password must be at most 128 characters."],
  ])("validates %s by code points", (_n, password, expected) => {
    expect(validateMasterPassword(password)).toBe(expected);
  });

  it.each([
    ["Too many failed attempts. Try again in 1 second.", 1],
    ["Too many failed attempts. Try again in 30 seconds.", 30],
    ["TRY AGAIN IN 5 SECONDS", 5],
    ["Try again in a minute.", undefined],
    ["Incorrect password.", undefined],
  ])("reads the wait of %j", (text, seconds) => {
    expect(parseRetryAfterSeconds(text)).toBe(seconds);
  });

  it("recognises the native lock text, from an error or a text", () => {
    expect(isAppLockedError(new Error("Tarnwick is locked. Unlock the app to continue."))).toBe(true);
    expect(isAppLockedError("Tarnwick is locked. Unlock the app to continue.")).toBe(true);
    expect(isAppLockedError("Backend is starting")).toBe(false);
  });

  it.each([
    ["a text", "Incorrect password.", "Incorrect password."],
    ["an empty text", "", NO_DESKTOP_ANSWER],
    ["nothing", undefined, NO_DESKTOP_ANSWER],
    ["an object", { code: 1 }, NO_DESKTOP_ANSWER],
  ])("turns a rejection with %s into an error", async (_n, value, message) => {
    await expect(invokeDesktop(() => Promise.reject(value))).rejects.toThrow(message);
    const own = new Error("kept");
    await expect(invokeDesktop(() => Promise.reject(own))).rejects.toBe(own);
  });

  it("waitForUnlock polls every 2 s, resolves on the event, and removes its listener", async () => {
    vi.useFakeTimers();
    bridge = installFakeBridge({ app_lock_status: () => ({ enabled: true, unlocked: false }) });
    const done = vi.fn();
    void waitForUnlock().then(done);
    await vi.advanceTimersByTimeAsync(4100);
    expect(callsOf(bridge, "app_lock_status")).toHaveLength(3);
    bridge.emit("app-lock-changed", { enabled: true, unlocked: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(done).toHaveBeenCalled();
    expect(bridge.listenerCount("app-lock-changed")).toBe(0);
    await vi.advanceTimersByTimeAsync(6000);
    expect(callsOf(bridge, "app_lock_status")).toHaveLength(3);
  });

  it("waitForUnlock resolves on the first answer when already unlocked, and rejects on abort", async () => {
    bridge = installFakeBridge({ app_lock_status: () => ({ enabled: true, unlocked: true }) });
    await expect(waitForUnlock()).resolves.toBeUndefined();
    bridge.handlers.app_lock_status = () => {
      throw "Tarnwick is locked. Unlock the app to continue.";
    };
    const controller = new AbortController();
    const waiting = waitForUnlock(controller.signal);
    controller.abort();
    await expect(waiting).rejects.toThrow("Aborted");
    expect(bridge.listenerCount("app-lock-changed")).toBe(0);
  });

  it("reset clears storage after at most 3 s of a hanging store clean-up, then asks the native side", async () => {
    vi.useFakeTimers();
    const order: string[] = [];
    bridge = installFakeBridge({
      reset_local_data: () => {
        order.push(`native (local ${localStorage.length}, session ${sessionStorage.length})`);
        throw "A reset is already in progress.";
      },
    });
    localStorage.setItem("theme", "dark");
    sessionStorage.setItem("org", "o1");
    const outcome = resetLocalData({ clearPersistedData: () => new Promise(() => order.push("stores")) }).catch(
      (e: Error) => e.message,
    );
    await vi.advanceTimersByTimeAsync(2999);
    expect(callsOf(bridge, "reset_local_data")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe("A reset is already in progress.");
    expect(order).toEqual(["stores", "native (local 0, session 0)"]);
  });
});
