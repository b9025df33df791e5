// @vitest-environment happy-dom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../testKit/fakeBridge.ts";
import { BackendDiagnostics, HOME_TEXTS, type BackendReadinessLike, type DiagnosticsSources } from "./BackendDiagnostics.tsx";

function sourcesWith(state: BackendReadinessLike, getConnections: () => Promise<unknown>) {
  let listener: ((s: BackendReadinessLike) => void) | null = null;
  const sources: DiagnosticsSources = {
    getState: () => state,
    subscribe: (l) => {
      listener = l;
      l(state);
      return () => (listener = null);
    },
    getPort: vi.fn(async () => 5151),
    getConnections: vi.fn(getConnections),
  };
  return { sources, push: (s: BackendReadinessLike) => listener?.(s) };
}

describe("BackendDiagnostics", () => {
  afterEach(() => cleanup());

  it("shows the port and the saved connections, without their passwords", async () => {
    const { sources } = sourcesWith({ port: 4242, backendNotFound: false, lastError: null }, async () => [
      { id: "c1", name: "prod", connection_string: "mongodb://admin:hunter2@db:27017", password: "hunter2" },
    ]);
    render(<BackendDiagnostics sources={sources} />);
    expect(await screen.findByText(HOME_TEXTS.connectedOn + "4242")).toBeTruthy();
    expect(screen.getByText(HOME_TEXTS.total + "1")).toBeTruthy();
    const details = screen.getByText(/"status": "connected"/).textContent ?? "";
    expect(details).not.toContain("hunter2");
    expect(details).toContain("@db:27017");
    expect(sources.getConnections).toHaveBeenCalledTimes(1);
  });

  it("without a port waits for the unlock, then asks the client", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge({ app_lock_status: () => ({ enabled: true, unlocked: false }) });
    const { sources } = sourcesWith({ port: null, backendNotFound: false, lastError: null }, async () => []);
    render(<BackendDiagnostics sources={sources} />);
    expect(screen.getByText(HOME_TEXTS.connecting, { selector: "p" })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(sources.getPort).not.toHaveBeenCalled();
    await act(async () => bridge.emit("app-lock-changed", { enabled: true, unlocked: true }));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText(HOME_TEXTS.connectedOn + "5151")).toBeTruthy();
    expect(screen.queryByText(HOME_TEXTS.details)).toBeNull();
    bridge.uninstall();
    vi.useRealTimers();
  });

  it("a failed load and a backend error show the one error state", async () => {
    const { sources, push } = sourcesWith({ port: 1, backendNotFound: false, lastError: null }, async () => {
      throw new Error("Load failed");
    });
    render(<BackendDiagnostics sources={sources} />);
    expect(await screen.findByText(HOME_TEXTS.errorTitle)).toBeTruthy();
    act(() => push({ port: null, backendNotFound: false, lastError: "Backend service has terminated" }));
    expect(screen.getByText(HOME_TEXTS.errorHint)).toBeTruthy();
  });
});
