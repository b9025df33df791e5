// Saved queries and the run history through HTTP: pages end with their metadata item, lists
// stay per user, and every find or aggregate run is recorded for its connection.
import { MongoClient } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api, openLocalConnection, startStandin, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

let mongo: RunningMongo;
let backend: RunningStandin;
let c = "";
const uid = "saver";

const call = (method: string, path: string, body?: unknown, who = uid) =>
  api(backend, `/api/v1${path}`, { method, uid: who, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
const entriesOf = (list: any[]) => list.filter((item) => !("_metadata" in item));
const metaOf = (list: any[]) => list.at(-1)._metadata;

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  const direct = new MongoClient(mongo.uri);
  await direct.db("shop").collection("items").insertMany([{ n: 1 }, { n: 2 }]);
  await direct.close();
  c = await openLocalConnection(backend, mongo.port, uid);
}, 120000);
afterAll(async () => {
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

describe("/queries", () => {
  it("pages twelve saved queries as 5, 5 and 2, newest first, and keeps other types and users apart", async () => {
    for (let i = 0; i < 12; i++) {
      const { status } = await call("POST", "/queries", { name: `q${i}`, type: "query", connection_id: "c1", filter: { n: i } });
      expect(status).toBe(200);
    }
    await call("POST", "/queries", { name: "agg", type: "aggregation", connection_id: "c1", stages: [] });
    await call("POST", "/queries", { name: "elsewhere", type: "query", connection_id: "c2" });
    const pages = [];
    for (const skip of [0, 5, 10]) {
      const { body } = await call("GET", `/queries?query_type=query&connection_id=c1&skip=${skip}&limit=5`);
      pages.push({ names: entriesOf(body.data).map((q: any) => q.name), meta: metaOf(body.data) });
    }
    expect(pages.map((p) => p.names.length)).toEqual([5, 5, 2]);
    expect(pages[0].names[0]).toBe("q11");
    expect(pages.map((p) => p.meta)).toEqual([
      { hasNext: true, nextSkip: 5 },
      { hasNext: true, nextSkip: 10 },
      { hasNext: false, nextSkip: 12 },
    ]);
    const { body: stranger } = await call("GET", "/queries", undefined, "someone-else");
    expect(stranger.data).toEqual([{ _metadata: { hasNext: false, nextSkip: 0 } }]);
  });

  it("loads, updates and deletes one, and answers 404 once it is gone", async () => {
    const { body: created } = await call("POST", "/queries", { name: "mine", description: "d", type: "shell", raw: "db.a.find()" });
    const id = created.data.id;
    expect((await call("GET", `/queries/${id}`)).body.data).toMatchObject({ name: "mine", raw: "db.a.find()", type: "shell" });
    const { body: updated } = await call("PUT", `/queries/${id}`, { name: "renamed", type: "shell", raw: "db.b.find()" });
    expect(updated.data).toMatchObject({ id, name: "renamed", raw: "db.b.find()", created_at: created.data.created_at });
    expect((await call("DELETE", `/queries/${id}`)).body).toEqual({ success: true });
    expect((await call("GET", `/queries/${id}`)).status).toBe(404);
    expect((await call("DELETE", `/queries/${id}`)).status).toBe(404);
  });

  it.each([
    [{ name: "  ", type: "query" }, "Query name cannot be empty"],
    [{ name: "x", type: "script" }, "Unsupported query type: script"],
  ])("refuses %j", async (body, detail) => {
    expect(await call("POST", "/queries", body)).toMatchObject({ status: 400, body: { detail } });
  });
});

describe("/query-history", () => {
  it("records find and aggregate runs as bare pages, removes one and clears a connection's", async () => {
    const run = (body: object) => call("POST", `/mongo/execute/${c}`, { database: "shop", collection: "items", ...body });
    await run({ operation: "FIND", filter: { n: { $gt: 1 } }, sort: { n: -1 } });
    await run({ operation: "AGGREGATE", pipeline: [{ $match: { n: 1 } }, { $limit: 1 }] });
    const { body: all } = await call("GET", `/query-history/?connection_id=${c}&skip=0&limit=10`);
    expect(Array.isArray(all)).toBe(true);
    expect(entriesOf(all).map((e: any) => [e.operation_type, e.type])).toEqual([
      ["AGGREGATE", "aggregation"],
      ["FIND", "query"],
    ]);
    const { body: finds } = await call("GET", `/query-history/?connection_id=${c}&skip=0&limit=10&type=query`);
    expect(entriesOf(finds)).toEqual([
      expect.objectContaining({ database: "shop", collection: "items", connection_id: c, filter: { n: { $gt: 1 } }, sort: { n: -1 } }),
    ]);
    const { body: aggregations } = await call("GET", `/query-history/?connection_id=${c}&type=aggregation`);
    expect(entriesOf(aggregations)[0].stages).toEqual([
      { operator: "$match", query: '{"n":1}', enabled: true },
      { operator: "$limit", query: "1", enabled: true },
    ]);

    expect((await call("DELETE", `/query-history/${entriesOf(finds)[0].id}`)).body).toEqual({ success: true });
    expect(entriesOf((await call("GET", `/query-history/?connection_id=${c}`)).body)).toHaveLength(1);
    expect((await call("DELETE", `/query-history/clear/${c}`)).body).toEqual({ success: true, deleted: 1 });
    expect((await call("GET", `/query-history/?connection_id=${c}`)).body).toEqual([{ _metadata: { hasNext: false, nextSkip: 0 } }]);
  });

  it("answers late when the test control delays it", async () => {
    await api(backend, "/__test/delays", { method: "POST", body: JSON.stringify({ method: "GET", path: "/api/v1/query-history/", ms: 400 }) });
    const started = Date.now();
    expect((await call("GET", `/query-history/?connection_id=${c}`)).status).toBe(200);
    expect(Date.now() - started).toBeGreaterThanOrEqual(390);
  });
});
