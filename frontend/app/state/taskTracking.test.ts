// Task tracking against the real local backend stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { backendStandinPerFile } from "../../testKit/localBackendStandin.ts";
import { untilReal } from "../../testKit/realClock.ts";
import { backgroundTask } from "../../testKit/tasks.ts";
import { useTaskProgressStore, type BackgroundTask } from "./taskProgressStore.ts";
import { mongoServiceClient } from "../shared/localBackend/index.ts";
import { getRuntimeSessionId } from "../shared/runtimeSession.ts";
import { BACKEND_PORT_CHANGED_EVENT, WebsocketService } from "../shared/localBackend/websocketService.ts";
import {
  CLOUD_UPLOAD_INCOMPLETE,
  mapImportExportStatus,
  progressChange,
  setExplorerRefresher,
  TASK_GONE_MESSAGE,
  TaskTracker,
} from "./taskTracking.ts";

const UID = "user-1";
vi.setConfig({ testTimeout: 20_000 });
const backend = backendStandinPerFile({ beforeAll, afterAll, beforeEach, afterEach }, UID);
let sockets: WebsocketService;
let service: TaskTracker;

beforeEach(() => {
  useTaskProgressStore.getState().resetTasks();
  sockets = new WebsocketService();
  service = new TaskTracker(sockets);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  service.handleBackendDown();
  setExplorerRefresher(null);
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
  const requests = await backend.standin().requests();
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
    const id = await backend.startTask({ steps: 1, step_ms: 60_000 });
    await backend.standin().script({ method: "GET", path: `/api/v1/tasks/status/${id}`, status: 503, body: { detail: "busy" }, times: 5 });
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
    const id = await backend.startTask({ steps: 4, step_ms: 150, total: 40 });
    added(id);
    service.trackProgress(id, "export");
    await until(() => task(id)?.status === "completed");
    expect(task(id)).toMatchObject({ processed: 40, total: 40, syncState: "live" });
    expect(service.isHandled(id)).toBe(true);
    expect(service.isPolling(id)).toBe(false);
    await until(() => sockets.socketCount() === 0);
  });

  it("after a reload re-tracks an export that was running and marks an earlier upload unknown", async () => {
    const id = await backend.startTask({ steps: 1, step_ms: 50 });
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
    service.handleBackendReady(backend.standin().port);
    expect(ports).toEqual([backend.standin().port]);
    await until(() => task(id)?.status === "completed");
    expect(task("up")?.status).toBe("unknown");
    expect(service.isPolling("up")).toBe(false);
  });
});
