import { beforeEach, describe, expect, it } from "vitest";
import { getRuntimeSessionId } from "../shared/runtimeSession.ts";
import {
  RESTORED_UPLOAD_MESSAGE,
  useTaskProgressStore,
  type BackgroundTask,
  type NewTask,
  type TaskChange,
} from "./taskProgressStore.ts";

const store = () => useTaskProgressStore.getState();
const task = (id: string) => store().tasks[id];

function stored(id: string, extra: Partial<BackgroundTask> = {}): BackgroundTask {
  return {
    id,
    type: "export",
    title: `Task ${id}`,
    status: "running",
    processed: 0,
    total: 10,
    percentage: 0,
    error: null,
    timestamp: 1000,
    runtimeSessionId: getRuntimeSessionId(),
    ...extra,
  };
}

beforeEach(() => {
  store().resetTasks();
});

describe("updateTask", () => {
  it.each<[string, Partial<BackgroundTask>, TaskChange, Record<string, unknown>]>([
    ["an older revision", { revision: 5, processed: 5 }, { revision: 4, processed: 4 }, { revision: 5, processed: 5 }],
    ["a newer revision", { revision: 5, processed: 5 }, { revision: 6, processed: 6 }, { revision: 6, processed: 6 }],
    ["a late running after completed", { status: "completed" }, { status: "running", processed: 3 }, { status: "completed", processed: 0 }],
    ["progress without a status after completed", { status: "completed" }, { message: "Wrote file" }, { status: "completed", message: "Wrote file" }],
    ["a final status", { aborting: true, stopError: "x", queue_position: 2, indeterminate: true }, { status: "failed" }, { status: "failed", aborting: undefined, stopError: undefined, queue_position: undefined, indeterminate: undefined }],
  ])("handles %s", (_name, before, change, after) => {
    useTaskProgressStore.setState({ tasks: { t1: stored("t1", before) } });
    store().updateTask("t1", change);
    for (const [key, value] of Object.entries(after)) {
      if (value === undefined) expect(task("t1")).not.toHaveProperty(key);
      else expect(task("t1")?.[key as keyof BackgroundTask]).toEqual(value);
    }
  });

  it("keeps updates for a task that is added later, and a buffered final status stays final", () => {
    store().updateTask("early", { status: "completed", processed: 10 });
    store().updateTask("early", { status: "running", phase: "late" });
    expect(task("early")).toBeUndefined();
    const started: NewTask = { id: "early", type: "collection-copy", title: "Copying 2 collections to shop" };
    store().addTask(started);
    expect(task("early")).toMatchObject({ status: "completed", processed: 10, phase: "late", title: started.title, type: "collection-copy" });
  });
});

describe("addTask", () => {
  it("keeps the creation time and session of an existing record but takes title and type from the call", () => {
    useTaskProgressStore.setState({ tasks: { t1: stored("t1", { timestamp: 42, runtimeSessionId: "older", processed: 7 }) } });
    store().addTask({ id: "t1", type: "import", title: "Importing people.csv", status: "queued" });
    expect(task("t1")).toMatchObject({ timestamp: 42, runtimeSessionId: "older", processed: 7, title: "Importing people.csv", type: "import" });
  });

  it("keeps the newest 100 finished tasks and every unfinished one", () => {
    const tasks: Record<string, BackgroundTask> = {};
    for (let i = 0; i < 100; i += 1) tasks[`done-${i}`] = stored(`done-${i}`, { status: "completed", lastUpdatedAt: 1000 + i });
    tasks.open = stored("open", { timestamp: 1 });
    useTaskProgressStore.setState({ tasks });
    store().addTask({ id: "newest", type: "export", title: "x", status: "completed" });
    const ids = Object.keys(store().tasks);
    expect(ids).toHaveLength(101);
    expect(ids).not.toContain("done-0");
    expect(ids).toContain("newest");
    expect(ids).toContain("open");
  });
});

describe("stopping and losing tasks", () => {
  it("aborts, records a failed stop, and leaves finished tasks alone", () => {
    useTaskProgressStore.setState({ tasks: { a: stored("a"), b: stored("b", { status: "completed" }) } });
    store().setTaskAborting("a");
    store().setTaskAborting("b");
    expect([task("a")?.aborting, task("b")?.aborting]).toEqual([true, undefined]);
    store().markTaskStopFailed("a", "Task already finished");
    expect(task("a")).toMatchObject({ aborting: false, stopError: "Task already finished" });
    store().markTaskAborted("a");
    expect(task("a")).toMatchObject({ status: "aborted", error: null });
  });

  it("marks running tasks disconnected, but not uploads or finished tasks", () => {
    useTaskProgressStore.setState({
      tasks: {
        e: stored("e"),
        u: stored("u", { type: "data-source-upload" }),
        f: stored("f", { status: "failed", syncState: "live" }),
      },
    });
    store().markTasksDisconnected();
    expect([task("e")?.syncState, task("u")?.syncState, task("f")?.syncState]).toEqual(["disconnected", undefined, "live"]);
  });

  it("marks an upload of an earlier page session unknown with the upload message", () => {
    useTaskProgressStore.setState({
      tasks: {
        old: stored("old", { type: "data-source-upload", runtimeSessionId: "earlier-page" }),
        mine: stored("mine", { type: "data-source-upload" }),
      },
    });
    store().reconcileRestoredUploads();
    expect(task("old")).toMatchObject({ status: "unknown", syncState: "unknown", aborting: false, message: RESTORED_UPLOAD_MESSAGE });
    expect(task("mine")?.status).toBe("running");
  });
});
