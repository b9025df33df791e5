// Data sources made from a query, against the MongoDB and cloud stand-ins: the analysis of a find
// and a pipeline, the plan's validation, and the generation task that hands the rows to the cloud.
import { Int32, Long, MongoClient, ObjectId } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startCloudStandin, type RunningCloud } from "./cloud-standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";
import { api, openLocalConnection, startStandin, taskOutcome, type RunningStandin } from "./standin.js";

let cloud: RunningCloud;
let mongo: RunningMongo;
let backend: RunningStandin;
let person: { id: string; token: string; orgId: string };
let c = "";

const encode = (value: unknown) => Buffer.from(encodeURIComponent(JSON.stringify(value))).toString("base64");
const post = (pathname: string, body: unknown) =>
  api(backend, "/api/v1" + pathname, { method: "POST", uid: person.id, org: person.orgId, headers: { Authorization: `Bearer ${person.token}` }, body: JSON.stringify(body) });
const cloudSource = async (id: string) => (await cloud.api("GET", `/data-sources/${id}`, person.token, person.orgId)).body.data;

const orders = Array.from({ length: 30 }, (_, i) => ({
  _id: new ObjectId(),
  "Order Items": { unitPrice: i + 0.5, qty: new Int32(i % 4) },
  total: Long.fromNumber(1000 + i),
  status: i % 3 === 0 ? "open" : "closed",
  placed: new Date(Date.UTC(2024, 0, 1 + i)),
  paid: i % 2 === 0,
  note: i < 20 ? null : `n${i}`,
}));

beforeAll(async () => {
  [cloud, mongo] = await Promise.all([startCloudStandin(), startMongoStandin()]);
  backend = await startStandin(["--test-controls", "--cloud-origin", cloud.url]);
  person = await cloud.person("plans@example.test", "Pat Planner");
  const direct = new MongoClient(mongo.uri);
  await direct.db("shop").collection("orders").insertMany(orders);
  await direct.close();
  c = await openLocalConnection(backend, mongo.port, person.id, person.orgId);
}, 240000);
afterAll(async () => {
  await backend?.stop();
  await Promise.all([cloud?.stop(), mongo?.stop()]);
});

function planFrom(reply: any, query_metadata: Record<string, unknown>, keep?: string[]) {
  const fields = reply.fields.filter((f: any) => !keep || keep.includes(f.field_path));
  return { ...reply, fields: fields.map((f: any) => ({ ...f, null_percentage: f.null_count / reply.estimated_documents })), query_metadata };
}

describe("analysis", () => {
  it("types every field path of a find's documents, with samples, counts and the estimate", async () => {
    const query = { filter: { status: "closed" }, projection: null, sort: { placed: 1 }, limit: 0, skip: 0 };
    const reply = await post(`/data-sources/${c}/analyze`, { database: "shop", collection: "orders", query_type: "find", query: encode(query), sample_size: 1000 });
    expect(reply.status, JSON.stringify(reply.body)).toBe(200);
    const plan = reply.body.report_plan;
    expect(plan.estimated_documents).toBe(20);
    expect(plan.estimated_size_mb).toBeGreaterThan(0);
    const byPath = Object.fromEntries(plan.fields.map((f: any) => [f.field_path, f]));
    expect(Object.fromEntries(plan.fields.map((f: any) => [f.field_path, f.detected_type]))).toEqual({
      _id: "string",
      "Order Items": "json",
      "Order Items.unitPrice": "float",
      "Order Items.qty": "integer",
      total: "bigint",
      status: "string",
      placed: "datetime",
      paid: "boolean",
      note: "string",
    });
    expect(byPath.status).toMatchObject({ unique_count: 1, null_count: 0, sample_values: ["closed"], included: true, user_type: "string" });
    expect(byPath["Order Items.qty"]).toMatchObject({ unique_count: 4 });
    // the first 20 orders have no note: 13 of them are closed, and so are 7 of the last 10
    expect(byPath.note).toMatchObject({ null_count: 13, unique_count: 7 });
  });

  it("samples a pipeline, and at most sample_size documents of it", async () => {
    const pipeline = [{ $match: { paid: true } }, { $project: { _id: 0, status: 1, doubled: { $add: ["$Order Items.unitPrice", 0.25] } } }];
    const reply = await post(`/data-sources/${c}/analyze`, { database: "shop", collection: "orders", query_type: "aggregate", query: "", pipeline: encode(pipeline), sample_size: 4 });
    expect(reply.status, JSON.stringify(reply.body)).toBe(200);
    const plan = reply.body.report_plan;
    expect(plan.estimated_documents).toBe(15);
    expect(plan.sample_size).toBe(4);
    expect(Object.fromEntries(plan.fields.map((f: any) => [f.field_path, f.detected_type]))).toEqual({ status: "string", doubled: "float" });
  });

  it("refuses a query that is not encoded JSON, and an unknown connection", async () => {
    const bad = await post(`/data-sources/${c}/analyze`, { database: "shop", collection: "orders", query_type: "find", query: "%%%" });
    expect(bad.status).toBe(400);
    const missing = await post(`/data-sources/nope/analyze`, { database: "shop", collection: "orders", query_type: "find", query: encode({}) });
    expect(missing.status).toBe(404);
  });
});

describe("validation", () => {
  it.each([
    ["a sound plan", { fields: [{ field_path: "status", user_type: "string" }], query_metadata: { database: "shop", collection: "orders" }, estimated_documents: 3 }, [], []],
    ["no fields, no collection", { fields: [], query_metadata: { database: "shop" } }, ["The plan names no collection", "The plan has no fields"], []],
    [
      "two paths that export as one column, a mostly empty field, an unknown type",
      {
        fields: [
          { field_path: "a.b", user_type: "string" },
          { field_path: "a_b", user_type: "money", null_percentage: 0.75 },
        ],
        query_metadata: { database: "shop", collection: "orders" },
        estimated_documents: 0,
      },
      ["Several fields export as the column a_b"],
      ["Field a_b: unknown type money, exported as string", "Field a_b is empty in 75.0% of the sampled documents", "The query matches no documents"],
    ],
  ])("%s", async (_name, report_plan, errors, warnings) => {
    const reply = await post("/data-sources/validate", { report_plan });
    expect(reply.body).toEqual({ valid: errors.length === 0, errors, warnings });
  });
});

describe("generation", () => {
  it("writes the chosen fields as typed columns and the cloud's source turns ready with the rows", async () => {
    const query = { filter: { status: "open" }, projection: null, sort: { placed: 1 }, limit: 5, skip: 1 };
    const analysed = (await post(`/data-sources/${c}/analyze`, { database: "shop", collection: "orders", query_type: "find", query: encode(query) })).body.report_plan;
    const report_plan = planFrom(analysed, { database: "shop", collection: "orders", query_type: "find", query }, ["Order Items.unitPrice", "total", "placed", "paid"]);
    report_plan.fields.find((f: any) => f.field_path === "placed").user_type = "date";
    const started = await post(`/data-sources/${c}/generate`, { report_plan, name: "Open orders", description: "", source_type: "collection", database_name: "shop", collection_name: "orders" });
    expect(started.status, JSON.stringify(started.body)).toBe(200);
    expect(started.body).toMatchObject({ status: "queued", task_id: expect.any(String), data_source_id: expect.any(String) });
    const task = await taskOutcome(backend, person.id, started.body.task_id);
    expect(task).toMatchObject({ type: "data-source-generation", status: "completed", result: { dataSourceId: started.body.data_source_id, rows: 5 } });

    const source = await cloudSource(started.body.data_source_id);
    expect(source).toMatchObject({ name: "Open orders", status: "ready", source_type: "collection", row_count: 5, connection_id: c, database_name: "shop", collection_name: "orders" });
    expect(source.dataframe_schema.columns).toEqual([
      { name: "order_items_unitprice", type: "DOUBLE" },
      { name: "total", type: "BIGINT" },
      { name: "placed", type: "TIMESTAMP" },
      { name: "paid", type: "BOOLEAN" },
    ]);
    // open orders are 0, 3, 6, ...: skip one, take five
    const report = await cloud.api("POST", "/reports/metadata", person.token, person.orgId, { uid: person.id, name: "R" });
    const attach = await cloud.api("POST", `/reports/${report.body.data.id}/data-sources`, person.token, person.orgId, { data_source_id: source.id, is_primary: true });
    expect(attach.status, JSON.stringify(attach.body)).toBe(200);

    // regenerating keeps the id and replaces the rows
    const again = await post(`/data-sources/${c}/generate`, {
      report_plan: { ...report_plan, query_metadata: { ...report_plan.query_metadata, query: { ...query, limit: 0, skip: 0 } } },
      name: "Open orders",
      data_source_id: source.id,
    });
    expect(again.body.data_source_id).toBe(source.id);
    expect((await taskOutcome(backend, person.id, again.body.task_id)).status).toBe("completed");
    expect((await cloudSource(source.id)).row_count).toBe(10);
  });

  it("fails the task and marks the source in error when the query cannot run", async () => {
    const pipeline = [{ $nosuchstage: {} }];
    const report_plan = { fields: [{ field_path: "status", user_type: "string" }], estimated_documents: 1, query_metadata: { database: "shop", collection: "orders", query_type: "aggregate", pipeline } };
    const started = await post(`/data-sources/${c}/generate`, { report_plan, name: "Broken", source_type: "aggregation" });
    expect(started.status, JSON.stringify(started.body)).toBe(200);
    const task = await taskOutcome(backend, person.id, started.body.task_id);
    expect(task.status).toBe("failed");
    const source = await cloudSource(started.body.data_source_id);
    expect(source).toMatchObject({ status: "error", last_error: task.error });
  });

  it("refuses an invalid plan before anything is registered", async () => {
    const before = (await cloud.api("GET", "/data-sources?limit=100", person.token, person.orgId)).body.data.pagination.totalDataSources;
    const refused = await post(`/data-sources/${c}/generate`, { report_plan: { fields: [], query_metadata: { database: "shop", collection: "orders" } }, name: "Empty" });
    expect(refused.status).toBe(400);
    expect((await cloud.api("GET", "/data-sources?limit=100", person.token, person.orgId)).body.data.pagination.totalDataSources).toBe(before);
  });
});
