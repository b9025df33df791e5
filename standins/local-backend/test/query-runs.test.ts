// Query runs against the MongoDB stand-in through the driver: pages never pass the user's
// limit, jumps land on the last page with its total, refused queries come back as values.
import { MongoClient, Long } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api, openLocalConnection, startStandin, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const uid = "query-user";
let mongo: RunningMongo;
let backend: RunningStandin;
let c = "";

const post = (path: string, body: unknown) => api(backend, path, { method: "POST", uid, body: JSON.stringify(body) });
const run = (body: Record<string, unknown>, query = "") =>
  post(`/api/v1/mongo/execute/${c}${query}`, { database: "shop", collection: "items", tabId: "t1", ...body });
const docsOf = (result: any[]) => result.filter((item) => !("_metadata" in item));
const metaOf = (result: any[]) => result.at(-1)._metadata;

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  const direct = new MongoClient(mongo.uri);
  await direct.db("shop").collection("items").insertMany(
    Array.from({ length: 1234 }, (_, i) => ({ n: i + 1, big: Long.fromString("9223372036854775807"), nested: { k: i % 3 } })),
  );
  await direct.close();
  c = await openLocalConnection(backend, mongo.port, uid);
}, 120000);
afterAll(async () => {
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

describe("POST /mongo/execute", () => {
  it.each([
    ["FIND", {}],
    ["AGGREGATE", { pipeline: [] }],
  ])("answers a %s page larger than the cap with the cap's error in the reply, reading nothing", async (operation, extra) => {
    for (const pageLimit of [1001, 1000000000]) {
      const { status, body } = await run({ operation, ...extra, pageLimit, page: 1 });
      expect(status).toBe(200);
      expect(body.result).toEqual([]);
      expect(body.error).toEqual({ message: "pageLimit must be at most 1000", code: "PAGE_LIMIT_TOO_LARGE" });
    }
    const largest = await run({ operation, ...extra, pageLimit: 1000, page: 1 });
    expect(largest.body.error).toBeUndefined();
    expect(docsOf(largest.body.result)).toHaveLength(1000);
  });

  it("runs a filter and answers the page, its marker, copy texts and types", async () => {
    const { status, body } = await run({ operation: "FIND", filter: { n: { $gt: 5 } }, sort: { n: 1 }, pageLimit: 50, page: 1 });
    expect(status).toBe(200);
    const documents = docsOf(body.result);
    expect(documents).toHaveLength(50);
    expect(documents[0].n).toBe(6);
    expect(documents[0].big).toEqual({ _ZAD_TWCK_INTEGER_FIELD: "9223372036854775807" });
    const meta = metaOf(body.result);
    expect(meta).toMatchObject({ hasNext: true, nextSkip: 50 });
    expect(meta.clipboard_data[0].big).toEqual({ $numberLong: "9223372036854775807" });
    expect(body.result_types).toHaveLength(50);
    expect(body.result_type_schemas[body.result_types[0]]).toMatchObject({ n: "Int32", big: "Int64" });
    expect(typeof body.execution_time).toBe("number");
  });

  it.each([
    // skip, limit, page, pageLimit -> first n, count, hasNext, nextSkip
    [0, 0, 2, 50, 51, 50, true, 100],
    [10, 0, 1, 20, 11, 20, true, 30],
    [0, 70, 2, 50, 51, 20, false, 70],
    [5, 3, 1, 50, 6, 3, false, 8],
    [0, 50, 2, 50, null, 0, false, 50],
  ])("skip %i limit %i page %i of %i starts at %s with %i documents", async (skip, limit, page, pageLimit, first, count, hasNext, nextSkip) => {
    const { body } = await run({ filter: {}, sort: { n: 1 }, skip, limit, page, pageLimit });
    const documents = docsOf(body.result);
    expect(documents).toHaveLength(count);
    if (first !== null) expect(documents[0].n).toBe(first);
    expect(metaOf(body.result)).toMatchObject({ hasNext, nextSkip });
  });

  it("jumps to the last page with the total", async () => {
    const { body } = await run({ filter: {}, sort: { n: 1 }, page: 1, pageLimit: 50, position: "end" }, "?include_total=true");
    const documents = docsOf(body.result);
    expect(documents.map((d: any) => d.n)).toEqual(Array.from({ length: 34 }, (_, i) => 1201 + i));
    expect(metaOf(body.result)).toMatchObject({ hasNext: false, position: "end", totalCount: 1234, nextSkip: 1234 });
  });

  it("pages an aggregation and jumps to its end", async () => {
    const pipeline = [{ $match: { "nested.k": 0 } }, { $sort: { n: 1 } }];
    const first = await run({ operation: "AGGREGATE", pipeline, page: 2, pageLimit: 100 });
    expect(docsOf(first.body.result)[0].n).toBe(301);
    const end = await run({ operation: "AGGREGATE", pipeline, page: 1, pageLimit: 100, position: "end" });
    expect(metaOf(end.body.result)).toMatchObject({ totalCount: 412, hasNext: false });
    expect(docsOf(end.body.result)).toHaveLength(12);
  });

  it("runs a pipeline that writes once, unpaged", async () => {
    const { body } = await run({ operation: "AGGREGATE", pipeline: [{ $match: { n: { $lte: 3 } } }, { $out: "copied" }], page: 3, pageLimit: 1 });
    expect(body.error).toBeUndefined();
    const counted = await post(`/api/v1/mongo/count/${c}`, { database: "shop", collection: "copied", operation: "FIND", filter: {} });
    expect(counted.body).toEqual({ count: 3 });
  });

  it("answers a refused query with its error and no documents", async () => {
    const { status, body } = await run({ filter: { n: { $nosuch: 1 } } });
    expect(status).toBe(200);
    expect(body.result).toEqual([]);
    const [summary, full] = body.error.message.split(", full error: ");
    expect(summary).toMatch(/\$nosuch/);
    expect(JSON.parse(full)).toMatchObject({ ok: 0, errmsg: summary });
    expect(body.error.code).toBeTruthy();
  });

  it("decodes markers in the filter", async () => {
    const { body } = await run({ filter: { n: { $lte: { _ZAD_TWCK_INTEGER_FIELD: "2" } } }, sort: { n: 1 } });
    expect(docsOf(body.result).map((d: any) => d.n)).toEqual([1, 2]);
  });
});

describe("CREATE_VIEW", () => {
  const view = (body: Record<string, unknown>) =>
    post(`/api/v1/mongo/execute/${c}`, { operation: "CREATE_VIEW", database: "shop", collection: "items", ...body });

  it("makes a view of the pipeline that lists and queries like a collection, and keeps it out of the history", async () => {
    const made = await view({ view_name: "small_items", pipeline: [{ $match: { n: { $lte: { _ZAD_TWCK_INTEGER_FIELD: "3" } } } }, { $project: { n: 1 } }] });
    expect(made.status).toBe(200);
    expect(made.body.success).toBe(true);
    const { body } = await post(`/api/v1/mongo/execute/${c}`, { database: "shop", collection: "small_items", tabId: "t1", filter: {}, sort: { n: 1 } });
    expect(docsOf(body.result).map((d: any) => d.n)).toEqual([1, 2, 3]);
    const history = await api(backend, `/api/v1/query-history?connection_id=${c}`, { uid });
    expect(JSON.stringify(history.body)).not.toContain("CREATE_VIEW");
  });

  it.each([
    ["a taken name", { view_name: "items", pipeline: [] }, /exist/i],
    ["no name", { view_name: "  ", pipeline: [] }, /view_name/],
    ["a pipeline that is no list", { view_name: "v2", pipeline: { $match: {} } }, /pipeline/],
  ])("refuses %s with its text", async (_name, body, text) => {
    const reply = await view(body);
    expect(reply.status).toBe(400);
    expect(JSON.stringify(reply.body.detail)).toMatch(text);
  });
});

describe("counts and field names", () => {
  it.each([
    [{ operation: "FIND", filter: {} }, 1234],
    [{ operation: "FIND", filter: { n: { $gt: 1200 } }, skip: 4, limit: 0 }, 30],
    [{ operation: "FIND", filter: {}, limit: 10 }, 10],
    [{ operation: "AGGREGATE", pipeline: [{ $match: { "nested.k": 1 } }] }, 411],
  ])("counts %j as %i", async (body, count) => {
    const reply = await post(`/api/v1/mongo/count/${c}`, { database: "shop", collection: "items", ...body });
    expect(reply.body).toEqual({ count });
  });

  it("samples dotted field names", async () => {
    const reply = await api(backend, `/api/v1/mongo/fetch-schema/${c}/shop/items?sample_size=5`, { uid });
    expect(reply.body.fields).toEqual(expect.arrayContaining(["_id", "n", "big", "nested", "nested.k"]));
  });
});

describe("a server that cannot be reached", () => {
  // The driver gives up on it (server selection, network); the run and the count say so
  // instead of answering an internal error.
  it("answers runs and counts with 503 and the driver's reason", async () => {
    const gone = await startMongoStandin();
    try {
      const id = await openLocalConnection(backend, gone.port, uid);
      await gone.stop();
      const request = { database: "shop", collection: "items", operation: "AGGREGATE", pipeline: [{ $group: { _id: "$n" } }] };
      for (const path of [`/api/v1/mongo/execute/${id}?include_total=true`, `/api/v1/mongo/count/${id}`]) {
        const reply = await post(path, { ...request, pageLimit: 50, position: "end" });
        expect(reply.status, path).toBe(503);
        expect(reply.body.detail.code).toBe("MONGODB_UNAVAILABLE");
        expect(reply.body.detail.message).toMatch(/^The MongoDB server could not be reached: \S/);
      }
    } finally {
      await gone.stop();
    }
  }, 30000);
});
