// The AI assistant's context: shape, settings, relations by the schema analyzer's rule, and no
// connection details in it.
import { MongoClient, ObjectId } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { trimValue } from "../src/ai-context.js";
import { api, openLocalConnection, startStandin, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const uid = "ai-user";
let mongo: RunningMongo;
let backend: RunningStandin;
let direct: MongoClient;
let c = "";
const customers = [new ObjectId(), new ObjectId()];
const LONG = "x".repeat(300);

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  direct = new MongoClient(mongo.uri);
  const shop = direct.db("shop");
  await shop.collection("customers").insertMany(customers.map((_id, i) => ({ _id, name: `c${i}` })));
  await shop.collection("orders").insertMany([
    { customer_id: customers[0], total: 5, status: "shipped", note: LONG, tags: ["a", "b", "c", "d", "e", "f", "g"] },
    { customer_id: customers[1], total: 7.5, status: "open" },
    { customer_id: customers[1], total: 2, status: "open" },
  ]);
  c = await openLocalConnection(backend, mongo.port, uid);
}, 120000);
afterAll(async () => {
  await direct?.close();
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

const get = (path: string) => api(backend, `/api/v1/ai-context/${path}`, { uid });

describe("GET /ai-context/find", () => {
  it("gives the count, field types and statistics, and samples trimmed unless values are excluded", async () => {
    const { status, body } = await get(`find?connection_id=${c}&db_name=shop&collection_name=orders&max_string_length=10&max_array_items=2`);
    expect(status).toBe(200);
    expect(body).toMatchObject({ database_name: "shop", collection_name: "orders", total_documents_in_collection: 3, query_intents: [] });
    const field = (name: string) => body.fields.find((entry: any) => entry.name === name);
    expect(field("total")).toMatchObject({ types: ["int", "double"], statistics: { min: 2, max: 7.5, present_count: 3 } });
    expect(field("status").statistics).toMatchObject({ unique_count: 2, min: "open", max: "shipped" });
    expect(body.sample_documents).toHaveLength(3);
    expect(body.sample_documents[0].note).toBe("xxxxxxxxxx…");
    expect(body.sample_documents[0].tags).toEqual(["a", "b"]);

    const bare = await get(`find?connection_id=${c}&db_name=shop&collection_name=orders&exclude_values=true&include_statistics=false&query_intents=filter&query_intents=sort`);
    expect(bare.body.sample_documents).toBeUndefined();
    expect(bare.body.fields.every((entry: any) => entry.statistics === undefined)).toBe(true);
    expect(bare.body.query_intents).toEqual(["filter", "sort"]);
  });

  it("never carries the connection's address or credentials", async () => {
    const { body } = await get(`find?connection_id=${c}&db_name=shop&collection_name=orders`);
    const text = JSON.stringify(body);
    for (const secret of [mongo.uri, `127.0.0.1:${mongo.port}`, "mongodb://", c]) expect(text).not.toContain(secret);
  });

  it.each([
    ["find?db_name=shop&collection_name=orders", 400],
    [`find?connection_id=${"nope"}&db_name=shop&collection_name=orders`, 404],
    ["find?connection_id=CID&db_name=shop", 400],
    ["find?connection_id=CID&db_name=shop&collection_name=orders&max_string_length=3", 400],
  ])("refuses %s", async (path, expected) => {
    const { status } = await get(path.replace("CID", c));
    expect(status).toBe(expected);
  });
});

describe("GET /ai-context/aggregation", () => {
  it("lists each selected collection with the references the schema analyzer finds", async () => {
    const { status, body } = await get(`aggregation?connection_id=${c}&db_name=shop&selected_collections=orders&selected_collections=customers&exclude_values=true`);
    expect(status).toBe(200);
    expect(body.collections_context.map((entry: any) => [entry.collection_name, entry.total_documents_in_collection])).toEqual([["orders", 3], ["customers", 2]]);
    expect(body.collections_context[0].relations).toEqual([{ field: "customer_id", collection: "customers", foreign_field: "_id", type: "many-to-one" }]);
    expect(body.collections_context[1].relations).toEqual([]);
    const without = await get(`aggregation?connection_id=${c}&db_name=shop&selected_collections=orders&infer_relationships=false`);
    expect(without.body.collections_context[0].relations).toBeUndefined();
  });
});

describe("trimValue", () => {
  it("cuts strings and arrays at any depth and keeps other values", () => {
    expect(trimValue({ a: { b: ["1234567", 2, 3] }, n: 5, t: true, z: null }, 3, 2)).toEqual({ a: { b: ["123…", 2] }, n: 5, t: true, z: null });
  });
});
