// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../testKit/fakeBridge.ts";
import { callsOf } from "../../testKit/callsOf.ts";
import { advance } from "../../testKit/advance.ts";
import { AppLockGate, GATE_TEXTS } from "./AppLockGate.tsx";
import { StartupGate } from "./StartupGate.tsx";

const Page = () => <p data-testid="page">page</p>;
const page = () => screen.queryByTestId("page");
const splash = () => screen.queryByTestId("startup-progress");

describe("AppLockGate", () => {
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

  it.each([
    ["open", { enabled: true, unlocked: true }, true],
    ["locked", { enabled: true, unlocked: false }, false],
  ])("%s: shows the page only when unlocked", async (_n, status, shown) => {
    bridge.handlers.app_lock_status = () => status;
    render(<AppLockGate><Page /></AppLockGate>);
    expect(screen.getByRole("status", { name: GATE_TEXTS.checking })).toBeTruthy();
    await advance(0);
    expect(page() !== null).toBe(shown);
    expect(screen.queryByRole("heading", { name: "Tarnwick is locked" }) !== null).toBe(!shown);
  });

  it("a rejected check keeps the app closed until Retry succeeds", async () => {
    bridge.handlers.app_lock_status = () => {
      throw "Keyring unavailable";
    };
    render(<AppLockGate><Page /></AppLockGate>);
    await advance(0);
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain(GATE_TEXTS.errorTitle);
    expect(alert.textContent).toContain("Keyring unavailable");
    const retry = screen.getByRole("button", { name: GATE_TEXTS.retry });
    expect(document.activeElement).toBe(retry);
    bridge.handlers.app_lock_status = () => ({ enabled: false, unlocked: true });
    retry.click();
    await advance(0);
    expect(page()).not.toBeNull();
  });

  it("an answer older than an app-lock-changed event is ignored", async () => {
    let answer: (value: unknown) => void = () => {};
    bridge.handlers.app_lock_status = () => new Promise((resolve) => (answer = resolve));
    render(<AppLockGate><Page /></AppLockGate>);
    await advance(0);
    bridge.emit("app-lock-changed", { enabled: true, unlocked: true });
    await advance(0);
    expect(page()).not.toBeNull();
    answer({ enabled: true, unlocked: false });
    await advance(0);
    expect(page()).not.toBeNull();
    bridge.emit("app-lock-changed", { enabled: true, unlocked: false });
    await advance(0);
    expect(page()).toBeNull();
  });
});

// Each test walks up to 30 s of fake time in 50 ms acts: slow on a busy machine, hence the
// configuration's long limit.
describe("StartupGate", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    vi.useFakeTimers();
    bridge = installFakeBridge({
      check_backend_binary: () => ({ installed: true, path: "/opt/binaries/py_backend" }),
      get_port: () => {
        throw "Backend not started";
      },
    });
    history.replaceState(null, "", "/dashboard");
  });
  afterEach(() => {
    cleanup();
    bridge.uninstall();
    vi.useRealTimers();
  });

  it("gives up on the 20th failed poll, about 19 s in, then lets the splash finish", async () => {
    render(<StartupGate><Page /></StartupGate>);
    await advance(0);
    expect(splash()).not.toBeNull();
    await advance(18900);
    expect(callsOf(bridge, "get_port")).toHaveLength(19);
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).not.toBe("75");
    await advance(100);
    expect(callsOf(bridge, "get_port")).toHaveLength(20);
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("75");
    await advance(749);
    expect(page()).toBeNull();
    await advance(1);
    expect(page()).not.toBeNull();
    await advance(5000);
    expect(callsOf(bridge, "get_port")).toHaveLength(20);
  });

  it("with polls that hang, the first failure after 22.5 s makes it ready", async () => {
    const pending: ((reason: unknown) => void)[] = [];
    bridge.handlers.get_port = () => new Promise((_r, reject) => pending.push(reject));
    render(<StartupGate><Page /></StartupGate>);
    await advance(22400);
    // The first poll's failure comes before 22.5 s, the second's after it.
    pending.shift()?.("Backend is starting");
    await advance(0);
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).not.toBe("75");
    await advance(200);
    pending.shift()?.("Backend is starting");
    await advance(0);
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("75");
  });

  it("the 30 s timer is the last resort when no poll ever answers", async () => {
    bridge.handlers.get_port = () => new Promise(() => {});
    render(<StartupGate><Page /></StartupGate>);
    await advance(29999);
    expect(page()).toBeNull();
    await advance(1 + 750);
    expect(page()).not.toBeNull();
  });

  it("backend-ready shows the page 750 ms later", async () => {
    bridge.handlers.get_port = () => new Promise(() => {});
    render(<StartupGate><Page /></StartupGate>);
    await advance(300);
    act(() => bridge.emit("backend-ready", 5123));
    await advance(749);
    expect(page()).toBeNull();
    await advance(1);
    expect(page()).not.toBeNull();
  });

  it.each([
    ["a missing binary", () => ({ installed: false, path: null })],
    ["a rejected check", () => Promise.reject("denied")],
  ])("%s shows the page at once", async (_n, answer) => {
    bridge.handlers.check_backend_binary = answer;
    render(<StartupGate><Page /></StartupGate>);
    expect(screen.getByText("Initializing...")).toBeTruthy();
    await advance(0);
    expect(page()).not.toBeNull();
    expect(splash()).toBeNull();
  });

  it("backend-not-found during the splash shows the page", async () => {
    render(<StartupGate><Page /></StartupGate>);
    await advance(1000);
    expect(splash()).not.toBeNull();
    bridge.emit("backend-not-found", true);
    await advance(0);
    expect(page()).not.toBeNull();
  });

  it("the sign-in route never waits", async () => {
    history.replaceState(null, "", "/auth");
    bridge.handlers.check_backend_binary = () => new Promise(() => {});
    render(<StartupGate><Page /></StartupGate>);
    await advance(0);
    expect(page()).not.toBeNull();
  });
});
