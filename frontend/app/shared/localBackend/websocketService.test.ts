// Sockets against the real local backend stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { backendStandinPerFile } from "../../../testKit/localBackendStandin.ts";
import { untilReal } from "../../../testKit/realClock.ts";
import { AUTH_TOKEN_CHANGED_EVENT, WebsocketService } from "./websocketService.ts";
import { createEventBatch, serveSocket, type FromWorker, type SocketWorker, type WorkerScope } from "./streamSocket.ts";

const UID = "user-1";
vi.setConfig({ testTimeout: 20_000 });
const backend = backendStandinPerFile({ beforeAll, afterAll, beforeEach, afterEach }, UID);
let service: WebsocketService;

beforeEach(() => {
  service = new WebsocketService();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  service.handleBackendDown();
});

// Real waiting, untouched by the faked interval timer and clock.
const until = (condition: () => boolean | Promise<boolean>) => untilReal(condition);

describe("a task's socket", () => {
  it("hears the task's progress over the socket", async () => {
    // Long enough that the socket is open before the task ends, even on a busy machine.
    const id = await backend.startTask({ steps: 4, step_ms: 750 });
    const heard: { event: string }[] = [];
    await service.connectProgress(id, "export", (message) => heard.push(message as { event: string }), () => {}, () => {});
    await until(() => heard.some((m) => m.event === "task_completed"));
    expect(heard[0]?.event).toBe("export_progress");
    expect(heard.map((m) => m.event)).toContain("progress_update");
  });
});

describe("launch secret", () => {
  it("goes with every socket in the handshake's auth data, never in a URL", async () => {
    const states: boolean[] = [];
    await service.connectShell("c1", "shop", "tab-s", UID, null, null, () => {}, () => {}, (up) => states.push(up));
    await until(() => states.includes(true));
    const id = await backend.startTask({ steps: 2, step_ms: 20 });
    const events: string[] = [];
    await service.connectProgress(id, "export", (message) => events.push((message as { event: string }).event), () => {}, () => {});
    await until(() => events.includes("task_completed"));
    const urls = (await backend.standin().requests()).map((request) => request.url);
    expect(urls.some((url) => url.startsWith("/socket.io/"))).toBe(true);
    expect(urls.filter((url) => url.includes(backend.standin().secret))).toEqual([]);
    expect(backend.bridge().calls.some((call) => call.cmd === "get_backend_secret")).toBe(true);
  });
});

/** Workers served in this process over message ports: every message between the two ends is cloned as a worker's is. */
function channelWorkers() {
  const ended: number[] = [];
  const started: SocketWorker[] = [];
  const start = (): SocketWorker => {
    const { port1, port2 } = new MessageChannel();
    const index = started.length;
    const scope: WorkerScope = {
      postMessage: (message) => port2.postMessage(message),
      get onmessage() {
        return port2.onmessage as WorkerScope["onmessage"];
      },
      set onmessage(handler) {
        port2.onmessage = handler as typeof port2.onmessage;
      },
      close: () => {
        ended.push(index);
        port2.close();
      },
    };
    serveSocket(scope);
    const worker: SocketWorker = { postMessage: (message) => port1.postMessage(message), onmessage: null, onerror: null };
    port1.onmessage = (event) => worker.onmessage?.(event as MessageEvent<FromWorker>);
    started.push(worker);
    return worker;
  };
  return { start, started, ended };
}

describe.each([
  ["on the page's thread", false],
  ["in a worker", true],
])("shell sockets %s", (_where, inWorker) => {
  let workers: ReturnType<typeof channelWorkers>;
  beforeEach(() => {
    workers = channelWorkers();
    service = new WebsocketService(inWorker ? workers.start : null);
  });

  it("reconnects with the new token, which travels in the auth data only", async () => {
    const states: boolean[] = [];
    const failures: string[] = [];
    await service.connectShell("c1", "shop", "tab-1", UID, "token-1", "org-7", () => {}, (m) => failures.push(m), (up) => states.push(up));
    await until(() => states.includes(true));
    window.dispatchEvent(new CustomEvent(AUTH_TOKEN_CHANGED_EVENT, { detail: { token: "token-2" } }));
    await until(() => states.filter((up) => up).length === 2);
    // The stand-in then ends each session with an error: "c1" is no open connection of its.
    expect(states.slice(0, 3)).toEqual([true, false, true]);
    service.disconnectShell("tab-1");
    expect(service.sendShellCommand("tab-1", "db.stats()")).toBe(false);
  });

  it("reuses a socket opened with the same identity", async () => {
    await service.connectShell("c1", "shop", "tab-2", UID, null, null, () => {}, () => {}, () => {});
    await service.connectShell("c1", "shop", "tab-2", UID, null, null, () => {}, () => {}, () => {});
    expect(service.socketCount()).toBe(1);
    expect(workers.started.length).toBe(inWorker ? 1 : 0);
    expect(service.shellThread("tab-2")).toBe(inWorker ? "worker" : "page");
  });

  it("reports a refused shell connection through the error handler", async () => {
    const failures: string[] = [];
    await service.connectShell("c1", "shop", "tab-3", "", null, null, () => {}, (m) => failures.push(m), () => {});
    await until(() => failures.length > 0);
    expect(failures[0]).toMatch(/^Shell connection failed: /);
  });

  it("hears the backend's messages in order, with the launch secret in the handshake, and hears nothing once closed", async () => {
    const heard: unknown[] = [];
    const states: boolean[] = [];
    await service.connectShell("c1", "shop", "tab-4", UID, null, null, (m) => heard.push(m), () => {}, (up) => states.push(up));
    // "c1" is no connection of the stand-in's: the session ends with its error status, then the socket closes
    await until(() => heard.length > 0 && states.includes(false));
    expect(heard[0]).toMatchObject({ type: "status", status_type: "error" });
    expect(states.slice(0, 2)).toEqual([true, false]);
    expect(backend.bridge().calls.some((call) => call.cmd === "get_backend_secret")).toBe(true);
    const seen = heard.length;
    service.disconnectShell("tab-4");
    if (inWorker) await until(() => workers.ended.length === 1);
    expect(service.socketCount()).toBe(0);
    expect(heard.length).toBe(seen);
  });
});

describe("a shell worker that fails to start", () => {
  it("leaves the socket on the page's thread", async () => {
    const broken: SocketWorker = { postMessage: () => {}, onmessage: null, onerror: null };
    service = new WebsocketService(() => broken);
    const states: boolean[] = [];
    await service.connectShell("c1", "shop", "tab-5", UID, null, null, () => {}, () => {}, (up) => states.push(up));
    broken.onerror?.(new Event("error"));
    await until(() => states.includes(true));
    expect(service.shellThread("tab-5")).toBe("page");
  });
});

describe("events gathered in a worker", () => {
  it("go to the page in one post a batch, and a status or an error first sends what came before it", () => {
    const posts: FromWorker[] = [];
    const due: (() => void)[] = [];
    const { sink } = createEventBatch((message) => posts.push(message), (run) => due.push(run));
    sink.events([["shell_data", 1]]);
    sink.events([["shell_data", 2], ["shell_data", 3]]);
    expect(posts).toEqual([]);
    expect(due.length).toBe(1);
    due.shift()?.();
    expect(posts).toEqual([{ kind: "events", batch: [["shell_data", 1], ["shell_data", 2], ["shell_data", 3]] }]);
    sink.events([["shell_data", 4]]);
    sink.status(false);
    sink.error("refused");
    expect(posts.slice(1)).toEqual([
      { kind: "events", batch: [["shell_data", 4]] },
      { kind: "status", connected: false },
      { kind: "error", message: "refused" },
    ]);
    // the flush that was due finds nothing left to send
    due.shift()?.();
    expect(posts.length).toBe(4);
  });

  it("keep only the newest ones a post can use", () => {
    const posts: FromWorker[] = [];
    const due: (() => void)[] = [];
    const { sink } = createEventBatch((message) => posts.push(message), (run) => due.push(run), 3);
    for (let n = 0; n < 10; n += 1) sink.events([["shell_data", n]]);
    due.shift()?.();
    expect(posts).toEqual([{ kind: "events", batch: [["shell_data", 7], ["shell_data", 8], ["shell_data", 9]] }]);
  });
});

describe("socket housekeeping", () => {
  // Port 1 has no listener: every socket there stays disconnected.
  const openShells = async (from: number, count: number) => {
    for (let i = from; i < from + count; i += 1) {
      await service.connectShell("c1", "db", `tab-${i}`, UID, null, null, () => {}, () => {}, () => {});
    }
  };

  it("forgets a socket that is still disconnected two hours after it was opened", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    service.handleBackendReady(1);
    await openShells(0, 1);
    expect(service.socketCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(7_200_000);
    expect(service.socketCount()).toBe(0);
    // Two hours of fake time run every reconnection attempt (one to five seconds apart), each a real refused
    // connection on 127.0.0.1, which takes a while on a busy machine.
  }, 120_000);

  it("closes two disconnected sockets before opening another beyond fifty", async () => {
    service.handleBackendReady(1);
    await openShells(0, 50);
    expect(service.socketCount()).toBe(50);
    await openShells(50, 1);
    expect(service.socketCount()).toBe(49);
  });
});

