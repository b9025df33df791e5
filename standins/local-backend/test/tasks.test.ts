import { io, type Socket } from "socket.io-client";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { APP_ORIGIN, api, startStandin, until, type RunningStandin } from "./standin.js";

let standin: RunningStandin;
const sockets: Socket[] = [];
beforeAll(async () => {
  standin = await startStandin(["--test-controls"]);
});
afterEach(() => sockets.splice(0).forEach((socket) => socket.close()));
afterAll(() => standin.stop());

async function scriptTask(body: Record<string, unknown>, uid = "user-1") {
  const reply = await api(standin, "/__test/tasks", { method: "POST", body: JSON.stringify(body), uid });
  expect(reply.status).toBe(200);
  return reply.body as { task_id: string; queue_position: number };
}
const status = async (taskId: string, uid = "user-1") => api(standin, `/api/v1/tasks/status/${encodeURIComponent(taskId)}`, { uid });
const finalStatus = (taskId: string) =>
  until(() => status(taskId), (reply) => ["completed", "failed", "aborted"].includes(reply.body?.status));

function connect(namespace: string, options: Parameters<typeof io>[1] = {}): Socket {
  // A progress socket names its user; every socket shows the launch secret.
  const auth = { secret: standin.secret, ...(namespace === "/export-progress" ? { uid: "user-1" } : {}), ...(options.auth as object | undefined) };
  const socket = io(standin.base + namespace, { path: "/socket.io/", transports: ["websocket"], reconnection: false, forceNew: true, ...options, auth });
  sockets.push(socket);
  return socket;
}
const connected = (socket: Socket) =>
  new Promise<void>((resolve, reject) => {
    socket.on("connect", () => resolve());
    socket.on("connect_error", (error) => reject(error));
  });
const refused = (socket: Socket) =>
  new Promise<Error>((resolve, reject) => {
    socket.on("connect", () => reject(new Error("connected")));
    socket.on("connect_error", (error) => resolve(error));
  });

describe("task queue", () => {
  it("runs one task at a time, queues the rest in order and raises the revision on each change", async () => {
    // The first task holds before its first step, so the queue is seen as it stands however slow the machine.
    const first = await scriptTask({ steps: 4, step_ms: 10, hold: true });
    const second = await scriptTask({ steps: 1, step_ms: 10 });
    const third = await scriptTask({ steps: 1, step_ms: 10 });
    expect([first.queue_position, second.queue_position, third.queue_position]).toEqual([null, 1, 2]);
    expect((await status(second.task_id)).body).toMatchObject({ status: "queued", queue_position: 1 });
    const early = await status(first.task_id);
    expect(early.body).toMatchObject({ status: "running", queue_position: null });
    expect((await status(third.task_id)).body).toMatchObject({ status: "queued", queue_position: 2 });

    expect((await api(standin, `/__test/tasks/${first.task_id}/release`, { method: "POST" })).body).toEqual({ released: true });
    const seen: number[] = [early.body.revision];
    const done = await until(() => status(first.task_id), (reply) => (seen.push(reply.body.revision), reply.body.status === "completed"));
    expect(done.body).toMatchObject({ processed: 4, total: 4, percentage: 100, error: null, queue_position: null });
    expect(seen).toEqual([...seen].sort((a, b) => a - b));
    expect(done.body.revision).toBeGreaterThan(early.body.revision);
    expect((await finalStatus(third.task_id)).body.status).toBe("completed");
  });

  it("reports a failing task with its error", async () => {
    const task = await scriptTask({ steps: 3, step_ms: 10, fail_at_step: 2, fail_message: "Disk full" });
    expect((await finalStatus(task.task_id)).body).toMatchObject({ status: "failed", error: "Disk full", processed: 1 });
  });

  it("aborts a queued task at once and a running one at its next step", async () => {
    const running = await scriptTask({ steps: 50, step_ms: 40 });
    const queued = await scriptTask({ steps: 1, step_ms: 10 });
    await until(() => status(running.task_id), (reply) => reply.body.status === "running");

    const queuedAbort = await api(standin, `/api/v1/tasks/abort-task/${queued.task_id}`, { method: "POST" });
    expect(queuedAbort.body).toMatchObject({ success: true, status: "aborted" });
    expect((await status(queued.task_id)).body.status).toBe("aborted");

    const runningAbort = await api(standin, `/api/v1/tasks/abort-task/${running.task_id}`, { method: "POST" });
    expect(runningAbort.body).toMatchObject({ success: true, status: "abort_requested", task: { abort_requested: true } });
    expect((await finalStatus(running.task_id)).body).toMatchObject({ status: "aborted", error: "Task aborted by user" });

    const again = await api(standin, `/api/v1/tasks/abort-task/${running.task_id}`, { method: "POST" });
    expect(again.status).toBe(409);
  });

  it("keeps a user's tasks from other users", async () => {
    const task = await scriptTask({ steps: 1, step_ms: 10 }, "owner");
    expect((await status(task.task_id, "owner")).status).toBe(200);
    expect((await status(task.task_id, "someone-else")).status).toBe(404);
    expect((await api(standin, `/api/v1/tasks/abort-task/${task.task_id}`, { method: "POST", uid: "someone-else" })).status).toBe(404);
  });
});

describe("progress sockets", () => {
  it("sends the record on connect, then progress updates and the completion, each as {data}", async () => {
    // The task waits behind a long one until the socket is connected, so its whole life is heard.
    const blocker = await scriptTask({ steps: 200, step_ms: 50 });
    const task = await scriptTask({ steps: 3, step_ms: 40, report: { current_collection: "users", warnings: ["slow disk"] }, result: { file_name: "out.json" } });
    const events: Array<[string, any]> = [];
    const socket = connect("/export-progress", { query: { task_id: task.task_id } });
    socket.onAny((event, payload) => events.push([event, payload]));
    await connected(socket);
    await until(() => events, (list) => list.length > 0);
    await api(standin, `/api/v1/tasks/abort-task/${blocker.task_id}`, { method: "POST" });
    await until(() => events, (list) => list.some(([event]) => event === "task_completed"));

    expect(events[0][0]).toBe("export_progress");
    expect(events[0][1].data).toMatchObject({ task_id: task.task_id, status: "queued", queue_position: 1 });
    expect(events.at(-1)![1].data).toMatchObject({ status: "completed", percentage: 100, result: { file_name: "out.json" } });
    const updates = events.filter(([event]) => event === "progress_update").map(([, payload]) => payload.data);
    expect(updates.find((record) => record.status === "running" && record.processed === 2)).toMatchObject({
      current_collection: "users",
      warnings: ["slow disk"],
      percentage: (2 / 3) * 100,
    });
    const revisions = events.map(([, payload]) => payload.data.revision);
    expect(revisions).toEqual([...revisions].sort((a, b) => a - b));
    expect(new Set(revisions).size).toBe(revisions.length);
  });

  it("connects for warmup and unknown ids and sends nothing", async () => {
    const heard: Record<string, string[]> = { warmup: [], "no-such-task": [] };
    for (const id of Object.keys(heard)) {
      const socket = connect("/export-progress", { query: { task_id: id } });
      socket.onAny((event) => heard[id]!.push(event));
      await connected(socket);
    }
    // A task of the same user runs to its end, heard on a socket of its own: anything the quiet
    // sockets were to be sent (on connecting, or of this task) went out before its last event.
    const task = await scriptTask({ steps: 2, step_ms: 10, hold: true });
    const watcher = connect("/export-progress", { query: { task_id: task.task_id } });
    const completed = new Promise<void>((resolve) => watcher.on("task_completed", () => resolve()));
    await connected(watcher);
    await api(standin, `/__test/tasks/${task.task_id}/release`, { method: "POST" });
    await completed;
    expect(heard).toEqual({ warmup: [], "no-such-task": [] });
  });

  it.each(["websocket", "polling"])("refuses a foreign origin over %s", async (transport) => {
    const socket = connect("/export-progress", {
      transports: [transport],
      query: { task_id: "warmup" },
      extraHeaders: { Origin: "http://evil.example" },
    });
    const error = (await refused(socket)) as Error & { description?: unknown; context?: { status?: number } };
    const description = error.description as { message?: string; status?: number } | number | undefined;
    // ws reports the refused upgrade as "Unexpected server response: 403"; polling as the status.
    const reported = typeof description === "object" ? (description.message ?? String(description.status)) : String(description);
    expect(reported).toMatch(/403/);
  });

  it("admits the application's origin over polling", async () => {
    const socket = connect("/export-progress", { transports: ["polling"], query: { task_id: "warmup" }, extraHeaders: { Origin: APP_ORIGIN } });
    await connected(socket);
  });

  it("refuses an access token in the query on both namespaces", async () => {
    const progress = connect("/export-progress", { query: { task_id: "warmup", token: "secret" } });
    expect((await refused(progress)).message).toBe("The access token belongs in the auth data, not in the query");
    const shell = connect("/shell-stream", { auth: { uid: "u", connection_id: "c", tab_id: "t" }, query: { token: "secret" } });
    expect((await refused(shell)).message).toBe("The access token belongs in the auth data, not in the query");
  });

  it("checks a shell socket's identity", async () => {
    for (const auth of [{}, { uid: "u", connection_id: "c" }, { uid: "", connection_id: "c", tab_id: "t" }, { connection_id: "c", tab_id: "t" }]) {
      const socket = connect("/shell-stream", { auth });
      expect((await refused(socket)).message, JSON.stringify(auth)).toBe("Shell identity needs uid, connection_id and tab_id");
    }
    const ok = connect("/shell-stream", { auth: { uid: "u", connection_id: "c", database_name: "db", tab_id: "t", token: "secret", org_id: "o" } });
    await connected(ok);
  });
});
