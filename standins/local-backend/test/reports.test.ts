import { MongoClient } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { NO_QUERY_CONTEXT } from "../src/routes/reports.js";
import { api, openLocalConnection, startStandin, until, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const uid = "report-owner";
let mongo: RunningMongo;
let backend: RunningStandin;
let c = "";

const generate = (body: unknown, as = uid, connection = c) =>
  api(backend, `/api/v1/reports/${encodeURIComponent(connection)}/generate`, { method: "POST", uid: as, body: JSON.stringify(body) });
const taskStatus = (taskId: string, as = uid) => api(backend, `/api/v1/reports/task/${encodeURIComponent(taskId)}`, { uid: as });

const ended = (taskId: string) =>
  until(() => taskStatus(taskId), (reply) => ["completed", "failed", "aborted"].includes(reply.body.status), 60_000);

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  const direct = new MongoClient(mongo.uri);
  await direct.db("shop").collection("orders").insertMany([{ total: 5 }, { total: 50 }, { total: 500 }]);
  await direct.close();
  c = await openLocalConnection(backend, mongo.port, uid);
}, 60000);
afterAll(async () => {
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

describe("report regeneration on a local connection", () => {
  it("runs as a task of the queue and answers its status and error", async () => {
    const plan = { query_metadata: { database: "shop", collection: "orders", filter: { total: { $gt: 10 } } }, fields: [], estimated_documents: 0, id: "r1" };
    const started = await generate({ report_plan: plan, report_id: "r1" });
    expect(started.status).toBe(200);
    expect(typeof started.body.task_id).toBe("string");
    const done = await ended(started.body.task_id);
    expect(done.body).toEqual({ task_id: started.body.task_id, status: "completed", error: null });
    // the same task as the queue knows it, with what the work read
    const record = await api(backend, `/api/v1/tasks/status/${started.body.task_id}`, { uid });
    expect(record.body).toMatchObject({ type: "report-generate", result: { report_id: "r1", row_count: 2 } });
  });

  it("fails the task when the report has no query context", async () => {
    const started = await generate({ report_plan: { query_metadata: {} }, report_id: "r2" });
    expect((await ended(started.body.task_id)).body).toMatchObject({ status: "failed", error: NO_QUERY_CONTEXT });
  });

  it("keeps a task to the user who started it and refuses unknown connections and callers", async () => {
    const started = await generate({ report_plan: { query_metadata: { database: "shop", collection: "orders" } } });
    expect((await taskStatus(started.body.task_id, "someone-else")).status).toBe(404);
    expect((await generate({}, "someone-else")).status).toBe(404);
    expect((await generate({}, uid, "no-such-connection")).status).toBe(404);
    const anonymous = await api(backend, `/api/v1/reports/task/${started.body.task_id}`, { uid: null });
    expect(anonymous.status).toBe(400);
  });
});
