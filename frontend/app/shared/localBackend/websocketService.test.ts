// Task tracking and sockets against the real local backend stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeBridge } from "../../../testKit/fakeBridge.ts";
import { installBackendPage, startStandin, type Standin } from "../../../testKit/localBackendStandin.ts";
import { untilReal } from "../../../testKit/realClock.ts";
import { backgroundTask } from "../../../testKit/tasks.ts";
import { useTaskProgressStore, type BackgroundTask } from "../../state/taskProgressStore.ts";
import { mongoServiceClient } from "./index.ts";
import { getRuntimeSessionId } from "../runtimeSession.ts";
import {
  AUTH_TOKEN_CHANGED_EVENT,
  BACKEND_PORT_CHANGED_EVENT,
  CLOUD_UPLOAD_INCOMPLETE,
  mapImportExportStatus,
  progressChange,
  setExplorerRefresher,
  TASK_GONE_MESSAGE,
  WebsocketService,
} from "./websocketService.ts";
import { createEventBatch, serveSocket, type FromWorker, type SocketWorker, type WorkerScope } from "./streamSocket.ts";

const UID = "user-1";
vi.setConfig({ testTimeout: 20_000 });
let standin: Standin;
let bridge: FakeBridge;
let service: WebsocketService;

beforeAll(async () => {
  standin = await startStandin();
});

afterAll(async () => {
  await standin?.stop();
});

beforeEach(async () => {
  bridge = installBackendPage(standin, UID).bridge;
  mongoServiceClient.clearPort();
  useTaskProgressStore.getState().resetTasks();
  service = new WebsocketService();
  await standin.clearScripts();
  await standin.clearRequests();
});

const started: string[] = [];

async function startTask(spec: Record<string, unknown>): Promise<string> {
  const { task_id: id } = await standin.startTask(UID, spec);
  started.push(id);
  return id;
}

afterEach(async () => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  // tasks run one at a time: a long one left behind would hold up the next test's
  for (const id of started.splice(0)) await mongoServiceClient.abortTask(id).catch(() => {});
  service.handleBackendDown();
  setExplorerRefresher(null);
  bridge.uninstall();
});

const task = (id: string) => useTaskProgressStore.getState().tasks[id];

// Real waiting, untouched by the faked interval timer and clock.
const until = (condition: () => boolean | Promise<boolean>) => untilReal(condition);

/** Counts the status requests the service makes and those answered (the answer handled by the time a wait sees it). */
function countStatusCalls() {
  const counts = { asked: 0, answered: 0 };
  const ask = mongoServiceClient.getTaskStatus.bind(mongoServiceClient);
  vi.spyOn(mongoServiceClient, "getTaskStatus").mockImplementation((id) => {
    counts.asked += 1;
    const answer = ask(id);
    void answer.then(
      () => (counts.answered += 1),
      () => (counts.answered += 1),
    );
    return answer;
  });
  return counts;
}

async function statusPolls(taskId: string): Promise<number> {
  const requests = await standin.requests();
  return requests.filter((r) => r.url === `/api/v1/tasks/status/${taskId}`).length;
}

function added(id: string, extra: Partial<BackgroundTask> = {}) {
  useTaskProgressStore.getState().addTask({ id, type: "export", title: `Export ${id}`, status: "queued", ...extra });
}

describe("progress records", () => {
  it.each([
    ["in_progress", "running"],
    ["processing", "running"],
    ["initializing", "running"],
    ["pending", "running"],
    ["started", "running"],
    ["queued", "queued"],
    ["completed", "completed"],
    ["aborted", "aborted"],
    ["cancelled", "unknown"],
    [undefined, "unknown"],
  ])("status %j maps to %s", (status, mapped) => {
    expect(mapImportExportStatus(status)).toBe(mapped);
  });

  const base = backgroundTask({ id: "t", type: "collection-copy", title: "t" });
  it.each<[string, Partial<BackgroundTask>, Record<string, unknown>, Record<string, unknown>]>([
    ["collection counts first", {}, { total_collections: 4, total_documents: 900, processed_collections: 1, progress: 25 }, { total: 4, processed: 1, percentage: 25, indeterminate: false }],
    ["a clamped percentage", {}, { percentage: 140 }, { percentage: 100 }],
    ["no total anywhere", {}, { processed: 3 }, { indeterminate: true }],
    ["a total known before", { total: 10 }, { processed: 3 }, { indeterminate: false }],
    ["a collection with counts", {}, { current_collection: { name: "orders", processed: 1200, total: 5000 } }, { currentCollection: "orders \u00b7 1,200 / 5,000 documents" }],
    ["a blank collection name", {}, { current_collection: "  " }, { currentCollection: undefined }],
    ["errors and skips", {}, { total_errors: 1, write_errors: 3, skipped: 1, warnings: ["Index build deferred"] }, { warnings: ["Index build deferred", "3 errors were reported. Review the destination before starting again.", "1 record was skipped or left unchanged."] }],
    ["stats as metrics", {}, { stats: { copied: 9 } }, { metrics: { copied: 9 } }],
    ["an abort request", {}, { abort_requested: true }, { aborting: true }],
    ["an abort cleared while aborting locally", { aborting: true }, { abort_requested: false }, { aborting: undefined }],
    ["a queue position that went away", {}, { queue_position: null }, { queue_position: null }],
    ["texts from a lost period", { syncState: "disconnected", message: "old", error: "old" }, { status: "running" }, { error: null, message: undefined, syncState: "live" }],
    ["an unknown status", {}, { status: "weird" }, { status: "unknown", syncState: "unknown" }],
  ])("applies %s", (_name, before, record, expected) => {
    const change = progressChange({ ...base, ...before }, record, 77) as Record<string, unknown>;
    expect(change.lastUpdatedAt).toBe(77);
    for (const [key, value] of Object.entries(expected)) expect(change[key]).toEqual(value);
  });

  it("merges a data-source result and warns about a missing upload", () => {
    const change = progressChange(
      { ...base, type: "data-source-generation", result: { reportId: "r1" } },
      { result: { actual_size_mb: 2.5, data_source_id: "ds-1", s3_upload: false, file_path: "/tmp/ds.parquet" } },
    );
    expect(change?.result).toMatchObject({ reportId: "r1", size_mb: 2.5, dataSourceId: "ds-1", entityType: "data_source" });
    expect(change?.warnings).toEqual([CLOUD_UPLOAD_INCOMPLETE]);
  });

  it("ignores anything that is not a record", () => {
    expect(progressChange(base, "50%")).toBeUndefined();
    expect(progressChange(base, [1])).toBeUndefined();
  });

  it("refreshes the destination's collections once, whether the socket or a poll says completed", () => {
    const refresh = vi.fn();
    setExplorerRefresher({ refreshDatabases: vi.fn(), refreshCollections: refresh });
    added("copy-1", { type: "collection-copy", status: "running" });
    const done = { status: "completed", destination: { connection_id: "c1", database: "shop" } };
    service.applyProgress("copy-1", done);
    service.applyProgress("copy-1", done);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(refresh).toHaveBeenCalledWith("c1", "shop");
  });
});

describe("polling", () => {
  it("pauses for 15 seconds after five failures in a row, and a success resets the count", async () => {
    const id = await startTask({ steps: 1, step_ms: 60_000 });
    await standin.script({ method: "GET", path: `/api/v1/tasks/status/${id}`, status: 503, body: { detail: "busy" }, times: 5 });
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    const calls = countStatusCalls();
    added(id);
    service.trackProgress(id, "export");
    for (let poll = 1; poll <= 5; poll += 1) {
      await until(async () => (await statusPolls(id)) === poll);
      await until(() => calls.answered === poll); // the failed poll's answer is in
      if (poll < 5) await vi.advanceTimersByTimeAsync(1500);
    }
    await vi.advanceTimersByTimeAsync(13_500);
    // a poll asks at once when its turn comes, so none was due in the pause
    expect(calls.asked).toBe(5);
    expect(await statusPolls(id)).toBe(5);
    await vi.advanceTimersByTimeAsync(1500);
    await until(async () => (await statusPolls(id)) === 6);
    await until(() => task(id)?.syncState === "live" && task(id)?.status === "running");
  });

  it("gives up after three 404s with the task-gone message", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
    const calls = countStatusCalls();
    added("gone-1", { status: "running" });
    service.trackProgress("gone-1", "export");
    for (let poll = 1; poll <= 3; poll += 1) {
      await until(async () => (await statusPolls("gone-1")) === poll);
      await until(() => calls.answered === poll);
      if (poll < 3) await vi.advanceTimersByTimeAsync(1500);
    }
    await until(() => task("gone-1")?.status === "unknown");
    expect(task("gone-1")).toMatchObject({ syncState: "unknown", aborting: false, message: TASK_GONE_MESSAGE });
    expect(service.isPolling("gone-1")).toBe(false);
    await vi.advanceTimersByTimeAsync(6000);
    expect(await statusPolls("gone-1")).toBe(3);
  });
});

describe("tracking a real task", () => {
  it("follows a scripted task by socket and poll to completion, then lets go", async () => {
    const id = await startTask({ steps: 4, step_ms: 150, total: 40 });
    added(id);
    service.trackProgress(id, "export");
    await until(() => task(id)?.status === "completed");
    expect(task(id)).toMatchObject({ processed: 40, total: 40, syncState: "live" });
    expect(service.isHandled(id)).toBe(true);
    expect(service.isPolling(id)).toBe(false);
    await until(() => service.socketCount() === 0);
  });

  it("hears the task's progress over the socket", async () => {
    // Long enough that the socket is open before the task ends, even on a busy machine.
    const id = await startTask({ steps: 4, step_ms: 750 });
    const heard: { event: string }[] = [];
    await service.connectProgress(id, "export", (message) => heard.push(message as { event: string }), () => {}, () => {});
    await until(() => heard.some((m) => m.event === "task_completed"));
    expect(heard[0]?.event).toBe("export_progress");
    expect(heard.map((m) => m.event)).toContain("progress_update");
  });

  it("after a reload re-tracks an export that was running and marks an earlier upload unknown", async () => {
    const id = await startTask({ steps: 1, step_ms: 50 });
    useTaskProgressStore.setState({
      tasks: {
        [id]: { id, type: "export", title: "Export", status: "running", processed: 0, total: 0, percentage: 0, error: null, timestamp: 1, runtimeSessionId: "earlier-page" },
        up: { id: "up", type: "data-source-upload", title: "Upload", status: "running", processed: 0, total: 0, percentage: 0, error: null, timestamp: 1, runtimeSessionId: "earlier-page" },
      },
    });
    expect(getRuntimeSessionId()).not.toBe("earlier-page");
    useTaskProgressStore.getState().reconcileRestoredUploads();
    const ports: number[] = [];
    window.addEventListener(BACKEND_PORT_CHANGED_EVENT, (event) => ports.push((event as CustomEvent<{ port: number }>).detail.port));
    service.handleBackendReady(standin.port);
    expect(ports).toEqual([standin.port]);
    await until(() => task(id)?.status === "completed");
    expect(task("up")?.status).toBe("unknown");
    expect(service.isPolling("up")).toBe(false);
  });
});

describe("launch secret", () => {
  it("goes with every socket in the handshake's auth data, never in a URL", async () => {
    const states: boolean[] = [];
    await service.connectShell("c1", "shop", "tab-s", UID, null, null, () => {}, () => {}, (up) => states.push(up));
    await until(() => states.includes(true));
    const id = await startTask({ steps: 2, step_ms: 20 });
    const events: string[] = [];
    await service.connectProgress(id, "export", (message) => events.push((message as { event: string }).event), () => {}, () => {});
    await until(() => events.includes("task_completed"));
    const urls = (await standin.requests()).map((request) => request.url);
    expect(urls.some((url) => url.startsWith("/socket.io/"))).toBe(true);
    expect(urls.filter((url) => url.includes(standin.secret))).toEqual([]);
    expect(bridge.calls.some((call) => call.cmd === "get_backend_secret")).toBe(true);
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
    expect(bridge.calls.some((call) => call.cmd === "get_backend_secret")).toBe(true);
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

