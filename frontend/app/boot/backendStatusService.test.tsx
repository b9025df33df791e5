// @vitest-environment happy-dom
// The backend's events through the status service to the status store, the
// client's port and the banner a user sees.
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  BackendConnectionBanner,
  DISCONNECTED_HEADING,
  DISCONNECTED_TEXT,
  RECONNECTING_HEADING,
  RECONNECTING_TEXT,
} from "./BackendConnectionBanner.tsx";
import { useBackendStatusStore } from "../state/backendStatusStore.ts";
import { installFakeBridge, type FakeBridge } from "../../testKit/fakeBridge.ts";
import { BackendStatusService } from "../state/backendStatusService.ts";
import { mongoServiceClient } from "../shared/localBackend/index.ts";

let bridge: FakeBridge;
let service: BackendStatusService;
const initial = useBackendStatusStore.getState();

beforeEach(() => {
  useBackendStatusStore.setState(initial, true);
  mongoServiceClient.clearPort();
  bridge = installFakeBridge({
    get_port: () => {
      throw "Backend not started";
    },
  });
  service = new BackendStatusService();
});

afterEach(async () => {
  // a test's service keeps asking for the port in the background unless it is ended,
  // and would ask the next test's bridge
  await service.dispose();
  cleanup();
  bridge.uninstall();
  vi.useRealTimers();
});

function bannerText(): string {
  return screen.queryByTestId("backend-connection-banner")?.textContent ?? "";
}

type Step = [event: string, payload: unknown];
interface Seen {
  status: string;
  port: number | null;
  clientPort: number | null;
  errorMessage: string | null;
  banner: string;
}

async function run(steps: Step[]): Promise<Seen[]> {
  render(<BackendConnectionBanner />);
  await service.initialize();
  const seen: Seen[] = [];
  for (const [event, payload] of steps) {
    act(() => bridge.emit(event, payload));
    const store = useBackendStatusStore.getState();
    seen.push({
      status: store.status,
      port: service.getState().port,
      clientPort: mongoServiceClient.cachedPort(),
      errorMessage: store.errorMessage,
      banner: bannerText(),
    });
  }
  return seen;
}

const NONE = "";
const DOWN = DISCONNECTED_HEADING + DISCONNECTED_TEXT;
const COMING_BACK = RECONNECTING_HEADING + RECONNECTING_TEXT;

describe("backend events", () => {
  it("goes down and comes back through a restart: terminated, restarting 1, ready", async () => {
    const seen = await run([
      ["backend-ready", 5001],
      ["backend-terminated", 3],
      ["backend-restarting", 1],
      ["backend-ready", 5002],
    ]);
    expect(seen).toEqual([
      { status: "connected", port: 5001, clientPort: 5001, errorMessage: null, banner: NONE },
      { status: "disconnected", port: null, clientPort: null, errorMessage: "Backend server has stopped", banner: DOWN },
      { status: "reconnecting", port: null, clientPort: null, errorMessage: "Backend server has stopped", banner: COMING_BACK },
      { status: "connected", port: 5002, clientPort: 5002, errorMessage: null, banner: NONE },
    ]);
    expect(DISCONNECTED_TEXT).toContain("We\u2019re");
  });

  it("drops the port on an error after ready, and a later ready clears the error", async () => {
    const seen = await run([
      ["backend-ready", 5001],
      ["backend-error", "Failed to spawn backend: permission denied"],
      ["backend-ready", 5003],
    ]);
    expect(seen[1]).toEqual({
      status: "disconnected",
      port: null,
      clientPort: null,
      errorMessage: "Failed to spawn backend: permission denied",
      banner: DOWN,
    });
    expect(seen[2]?.status).toBe("connected");
    expect(service.getState()).toEqual({ port: 5003, backendNotFound: false, lastError: null });
  });

  it("says how many restarts failed", async () => {
    const seen = await run([
      ["backend-ready", 5001],
      ["backend-restart-failed", 5],
    ]);
    expect(seen[1]).toMatchObject({
      status: "disconnected",
      port: null,
      clientPort: null,
      errorMessage: "Backend failed to restart after 5 attempts. Please restart the application.",
      banner: DOWN,
    });
  });

  it("keeps the port while restarting and marks a missing program", async () => {
    const seen = await run([
      ["backend-ready", 5001],
      ["backend-restarting", 1],
      ["backend-not-found", true],
    ]);
    expect(seen[1]).toMatchObject({ status: "reconnecting", port: 5001, clientPort: 5001 });
    expect(service.getState().backendNotFound).toBe(true);
  });
});

describe("reconciliation", () => {
  it("finds a backend that was ready before the page listened, and connects once", async () => {
    vi.useFakeTimers();
    let asked = 0;
    bridge.handlers.get_port = () => {
      asked += 1;
      if (asked < 3) throw "Backend is starting";
      return 5004;
    };
    const connected = vi.fn();
    useBackendStatusStore.subscribe((state, before) => {
      if (state.status === "connected" && before.status !== "connected") connected();
    });
    await service.initialize();
    await vi.advanceTimersByTimeAsync(5000);
    expect([asked, service.getState().port, useBackendStatusStore.getState().status]).toEqual([3, 5004, "connected"]);
    expect(connected).toHaveBeenCalledTimes(1);
  });

  it("never lets a late port answer override a failure that arrived meanwhile", async () => {
    let answer: (port: number) => void = () => {};
    bridge.handlers.get_port = () => new Promise<number>((resolve) => (answer = resolve));
    await service.initialize();
    act(() => bridge.emit("backend-error", "Backend crashed on start"));
    answer(5005);
    await vi.waitFor(() => expect(bridge.calls.filter((c) => c.cmd === "get_port")).toHaveLength(1));
    // the late answer's handling is promise jobs: all have run once a task has passed
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(service.getState()).toEqual({ port: null, backendNotFound: false, lastError: "Backend crashed on start" });
    expect(useBackendStatusStore.getState().status).toBe("disconnected");
  });

  it("asks no more and hears no events once disposed", async () => {
    vi.useFakeTimers();
    await service.initialize();
    await vi.advanceTimersByTimeAsync(2500);
    const asked = bridge.calls.filter((c) => c.cmd === "get_port").length;
    await service.dispose();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(bridge.calls.filter((c) => c.cmd === "get_port")).toHaveLength(asked);
    expect(bridge.listenerCount("backend-ready")).toBe(0);
  });

  it("stops after the given number of attempts", async () => {
    vi.useFakeTimers();
    await service.initialize();
    await vi.advanceTimersByTimeAsync(40_000);
    expect(bridge.calls.filter((c) => c.cmd === "get_port")).toHaveLength(30);
    expect(useBackendStatusStore.getState().status).toBe("initializing");
  });
});

describe("initialize", () => {
  it("registers its listeners once and tries again after a failed set-up", async () => {
    const listen = globalThis.__TARNWICK__!.listen;
    let fail = true;
    globalThis.__TARNWICK__!.listen = (event, handler) => (fail ? Promise.reject("bridge not ready") : listen(event, handler));
    await expect(service.initialize()).rejects.toBe("bridge not ready");
    fail = false;
    await service.initialize();
    await service.initialize();
    expect(bridge.listenerCount("backend-ready")).toBe(1);
  });
});
