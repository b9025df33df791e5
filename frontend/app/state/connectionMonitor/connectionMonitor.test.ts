import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useBackendStatusStore } from "../backendStatusStore.ts";
import {
  BACKEND_NOT_RESPONDING,
  ConnectionMonitor,
  type ConnectionStatus,
  type MonitorBackend,
  type MonitoredConnections,
} from "./connectionMonitor.ts";

const FAILED_TO_FETCH = "Failed to fetch";
const identity = { userId: "u1", token: "t1", orgId: "o1" };

// The connection store's side as the monitor sees it, in memory.
function connections(ids: string[]) {
  const status = new Map<string, ConnectionStatus>();
  const changedAt = new Map<string, number>();
  const side: MonitoredConnections & { status: (id: string) => ConnectionStatus | undefined } = {
    openIds: () => [...ids],
    status: (id) => status.get(id),
    statusChangedAt: (id) => changedAt.get(id),
    setStatus: (id, next) => {
      if (status.get(id) === next) return;
      status.set(id, next);
      changedAt.set(id, Date.now());
    },
    markConnected: () => {},
    selectConnection: async () => {},
  };
  return side;
}

// The backend: up or down, counting the opens per connection.
function backend() {
  const state = { up: true, opens: new Map<string, number>(), warmups: 0 };
  const down = () => Promise.reject(new Error(FAILED_TO_FETCH));
  const api: MonitorBackend = {
    isDesktop: () => true,
    getPort: () => (state.up ? Promise.resolve(4000) : down()),
    clearPort: () => {},
    initializeConnection: (id) => {
      if (!state.up) return down();
      state.opens.set(id, (state.opens.get(id) ?? 0) + 1);
      return Promise.resolve({ is_connected: true });
    },
    listDatabases: () => (state.up ? Promise.resolve(["admin"]) : down()),
    getConnections: () => (state.up ? Promise.resolve([]) : down()),
    warmUp: async () => void (state.warmups += 1),
  };
  return { state, api };
}

const flush = () => vi.advanceTimersByTimeAsync(0);
const statuses = (side: ReturnType<typeof connections>, ids: string[]) => ids.map((id) => side.status(id));

describe("ConnectionMonitor", () => {
  let monitor: ConnectionMonitor;
  beforeEach(() => {
    vi.useFakeTimers();
    useBackendStatusStore.setState({ status: "initializing", errorMessage: null });
  });
  afterEach(() => {
    monitor.stop();
    vi.useRealTimers();
  });

  async function started(ids = ["a", "b"]) {
    const side = connections(ids);
    const server = backend();
    monitor = new ConnectionMonitor(side, server.api);
    monitor.start(identity);
    await flush();
    return { side, server };
  }

  it("opens the open connections at start, reports the backend connected and warms up a progress socket after 1 s", async () => {
    const { side, server } = await started();
    expect(statuses(side, ["a", "b"])).toEqual(["connected", "connected"]);
    expect(useBackendStatusStore.getState().status).toBe("connected");
    expect(monitor.getState()).toEqual({ isInitializing: false, websocketConnected: true });
    expect(server.state.warmups).toBe(0);
    await vi.advanceTimersByTimeAsync(1000);
    expect(server.state.warmups).toBe(1);
  });

  it("an unreachable health check makes the backend and every open connection disconnected", async () => {
    const { side, server } = await started();
    server.state.up = false;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(useBackendStatusStore.getState()).toMatchObject({ status: "disconnected", errorMessage: BACKEND_NOT_RESPONDING });
    expect(statuses(side, ["a", "b"])).toEqual(["disconnected", "disconnected"]);
  });

  it("after a loss, the ready event, the port debounce, the poll and a wake-up together re-open each connection once", async () => {
    const { side, server } = await started();
    server.state.opens.clear();
    server.state.up = false;
    useBackendStatusStore.getState().setDisconnected("Backend server has stopped");
    await flush();
    expect(statuses(side, ["a", "b"])).toEqual(["disconnected", "disconnected"]);
    server.state.up = true;
    // the new port: the ready event marks the backend connected, the port event is debounced
    useBackendStatusStore.getState().setConnected();
    monitor.portChanged();
    monitor.portChanged();
    void monitor.recoveryPoll();
    void monitor.wakeUp();
    await vi.advanceTimersByTimeAsync(3500);
    expect(Object.fromEntries(server.state.opens)).toEqual({ a: 1, b: 1 });
    expect(statuses(side, ["a", "b"])).toEqual(["connected", "connected"]);
  });

  it("the recovery poll brings the backend back every 3 s while it is lost, and the connections are re-opened once", async () => {
    const { side, server } = await started();
    server.state.up = false;
    await vi.advanceTimersByTimeAsync(10_000);
    server.state.opens.clear();
    await vi.advanceTimersByTimeAsync(6000);
    expect(useBackendStatusStore.getState().status).toBe("disconnected");
    server.state.up = true;
    await vi.advanceTimersByTimeAsync(3000);
    expect(useBackendStatusStore.getState().status).toBe("connected");
    expect(Object.fromEntries(server.state.opens)).toEqual({ a: 1, b: 1 });
    expect(statuses(side, ["a", "b"])).toEqual(["connected", "connected"]);
  });

  it("while the backend is up only the health check and the sleep tick are scheduled; the 3 s poll runs only while it is lost", async () => {
    const { server } = await started();
    const runs = vi.spyOn(monitor, "recoveryPoll");
    // past the warm-up's one-off timer
    await vi.advanceTimersByTimeAsync(1000);
    expect(vi.getTimerCount()).toBe(2);
    await vi.advanceTimersByTimeAsync(8000);
    expect(runs).not.toHaveBeenCalled();
    server.state.up = false;
    await vi.advanceTimersByTimeAsync(1000);
    expect(useBackendStatusStore.getState().status).toBe("disconnected");
    expect(vi.getTimerCount()).toBe(3);
    server.state.up = true;
    await vi.advanceTimersByTimeAsync(3000);
    expect(useBackendStatusStore.getState().status).toBe("connected");
    await vi.advanceTimersByTimeAsync(0);
    expect(vi.getTimerCount()).toBe(2);
    runs.mockClear();
    await vi.advanceTimersByTimeAsync(9000);
    expect(runs).not.toHaveBeenCalled();
  });

  it("a gap of 75 s between ticks marks the connections pending, then re-opens them", async () => {
    const { side, server } = await started();
    server.state.opens.clear();
    let seenPending = false;
    const setStatus = side.setStatus;
    side.setStatus = (id, status) => {
      if (status === "pending") seenPending = true;
      setStatus(id, status);
    };
    // the computer sleeps: no timer runs while the clock jumps
    vi.setSystemTime(Date.now() + 80_000);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(seenPending).toBe(true);
    expect(Object.fromEntries(server.state.opens)).toEqual({ a: 1, b: 1 });
    expect(statuses(side, ["a", "b"])).toEqual(["connected", "connected"]);
  });

  it("a connection pending for 30 s is re-opened at the next health check, not before", async () => {
    const { side, server } = await started(["a"]);
    side.setStatus("a", "pending");
    server.state.opens.clear();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(server.state.opens.get("a")).toBeUndefined();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(server.state.opens.get("a")).toBe(1);
    expect(side.status("a")).toBe("connected");
  });

  it("restarts when the identity changes, and without a token only ends initialising", async () => {
    const { server } = await started(["a"]);
    server.state.opens.clear();
    monitor.start(identity);
    await flush();
    expect(server.state.opens.get("a")).toBeUndefined();
    monitor.start({ ...identity, orgId: "o2" });
    await flush();
    expect(server.state.opens.get("a")).toBe(1);
    monitor.start({ ...identity, token: null });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(server.state.opens.get("a")).toBe(1);
    expect(monitor.getState().isInitializing).toBe(false);
  });
});
