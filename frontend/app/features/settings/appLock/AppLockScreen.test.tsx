// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../../../testKit/fakeBridge.ts";
import { callsOf } from "../../../../testKit/callsOf.ts";
import { AppLockScreen, LOCK_TEXTS } from "./AppLockScreen.tsx";

describe("AppLockScreen", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = installFakeBridge();
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
    vi.useRealTimers();
  });

  const field = () => screen.getByLabelText(LOCK_TEXTS.passwordLabel);
  const submitButton = () => screen.getByRole("button", { name: /Unlock|Try again/ });

  it("asks for a password without calling the native side when it is empty", () => {
    render(<AppLockScreen onUnlocked={() => {}} />);
    expect(document.activeElement).toBe(field());
    fireEvent.submit(field().closest("form")!);
    expect(screen.getByRole("alert").textContent).toBe("Enter your master password.");
    expect(callsOf(bridge, "app_lock_unlock")).toEqual([]);
  });

  it("shows the lock-out text, counts down each second and puts the focus back", async () => {
    bridge.handlers.app_lock_unlock = () => {
      throw "Too many failed attempts. Try again in 2 seconds.";
    };
    render(<AppLockScreen onUnlocked={() => {}} />);
    fireEvent.change(field(), { target: { value: "wrong-password" } });
    fireEvent.submit(field().closest("form")!);
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(callsOf(bridge, "app_lock_unlock")).toEqual([{ password: "wrong-password" }]);
    expect(screen.getByRole("alert").textContent).toBe("Too many failed attempts. Try again in 2 seconds.");
    expect(submitButton().textContent).toBe("Try again in 2s");
    expect(submitButton()).toHaveProperty("disabled", true);
    expect((field() as HTMLInputElement).value).toBe("");
    expect(document.activeElement).toBe(field());
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(submitButton().textContent).toBe("Try again in 1s");
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(submitButton().textContent).toBe("Unlock");
    expect(submitButton()).toHaveProperty("disabled", false);
  });

  it("calls back after a successful unlock", async () => {
    bridge.handlers.app_lock_unlock = () => null;
    const onUnlocked = vi.fn();
    render(<AppLockScreen onUnlocked={onUnlocked} />);
    fireEvent.change(field(), { target: { value: "correct horse" } });
    fireEvent.submit(field().closest("form")!);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(onUnlocked).toHaveBeenCalledOnce();
  });

  it("enables the reset only for RESET in capitals, and a failed reset makes Back reload", async () => {
    const reset = vi.fn(() => Promise.reject(new Error("A reset is already in progress.")));
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, reload } as Location);
    render(<AppLockScreen onUnlocked={() => {}} reset={reset} />);
    fireEvent.click(screen.getByRole("button", { name: LOCK_TEXTS.forgot }));
    const heading = screen.getByRole("heading", { name: LOCK_TEXTS.resetHeading });
    expect(document.activeElement).toBe(heading);
    const confirm = screen.getByLabelText("Type RESET to confirm");
    const resetButton = screen.getByRole("button", { name: LOCK_TEXTS.resetButton });
    fireEvent.change(confirm, { target: { value: "reset" } });
    expect(resetButton).toHaveProperty("disabled", true);
    fireEvent.submit(confirm.closest("form")!);
    expect(reset).not.toHaveBeenCalled();
    fireEvent.change(confirm, { target: { value: "RESET" } });
    expect(resetButton).toHaveProperty("disabled", false);
    fireEvent.click(resetButton);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByRole("alert").textContent).toBe("A reset is already in progress.");
    fireEvent.click(screen.getByRole("button", { name: LOCK_TEXTS.back }));
    expect(reload).toHaveBeenCalledOnce();
  });

  it("Back returns to the unlock form and focuses its heading", () => {
    render(<AppLockScreen onUnlocked={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: LOCK_TEXTS.forgot }));
    fireEvent.click(screen.getByRole("button", { name: LOCK_TEXTS.back }));
    expect(document.activeElement).toBe(screen.getByRole("heading", { name: LOCK_TEXTS.heading }));
  });
});
