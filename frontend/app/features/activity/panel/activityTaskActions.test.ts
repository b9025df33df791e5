// The task card's actions against the real local backend stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { resetCloudSession } from "../../../shared/localBackend/index.ts";
import { useTaskProgressStore } from "../../../state/taskProgressStore.ts";
import type { FakeBridge } from "../../../../testKit/fakeBridge.ts";
import { installBackendPage, startStandin, type Standin } from "../../../../testKit/localBackendStandin.ts";
import { checkTaskStatus, stopTask } from "./activityTaskActions.ts";

const UID = "user-1";
let standin: Standin;
let bridge: FakeBridge;

beforeAll(async () => {
  standin = await startStandin();
});
afterAll(async () => {
  await standin?.stop();
});
beforeEach(async () => {
  const page = installBackendPage(standin, UID);
  page.session.setItem("tw_session_cookie:uat_token", "access-1");
  bridge = page.bridge;
  resetCloudSession();
  useTaskProgressStore.getState().resetTasks();
  await standin.clearScripts();
});
afterEach(() => bridge.uninstall());

const taskOf = (id: string) => useTaskProgressStore.getState().tasks[id]!;

describe("stopTask", () => {
  it("asks the backend to stop a running task and waits for its confirmation", async () => {
    const { task_id } = await standin.startTask(UID, { type: "export", total: 1000, step_ms: 1000 });
    useTaskProgressStore.getState().addTask({ id: task_id, type: "export", title: "Export users", status: "running" });
    await stopTask(task_id);
    expect(taskOf(task_id).aborting).toBe(true);
    expect(taskOf(task_id).stopError).toBeUndefined();
    const requests = (await standin.requests()).filter((r) => r.url.includes("abort-task"));
    expect(requests.map((r) => [r.method, r.url])).toEqual([["POST", `/api/v1/tasks/abort-task/${task_id}`]]);
  });

  it("records the backend's refusal as the stop error and ends the aborting state", async () => {
    useTaskProgressStore.getState().addTask({ id: "missing-task", type: "export", title: "Export users", status: "running" });
    await stopTask("missing-task");
    expect(taskOf("missing-task").aborting).toBe(false);
    expect(taskOf("missing-task").stopError).toBe("Task not found: missing-task");
  });
});

describe("checkTaskStatus", () => {
  it("takes the backend's current record and is live again", async () => {
    const { task_id } = await standin.startTask(UID, { type: "export", total: 1000, step_ms: 1000 });
    useTaskProgressStore.getState().addTask({ id: task_id, type: "export", title: "Export users", status: "running", syncState: "disconnected" });
    await checkTaskStatus(task_id);
    expect(taskOf(task_id).syncState).toBe("live");
    expect(taskOf(task_id).total).toBe(1000);
  });

  it("keeps the task's sync state when the backend cannot say", async () => {
    useTaskProgressStore.getState().addTask({ id: "gone", type: "export", title: "Export users", status: "unknown", syncState: "unknown" });
    await checkTaskStatus("gone");
    expect(taskOf("gone").syncState).toBe("unknown");
    expect(taskOf("gone").status).toBe("unknown");
  });
});
