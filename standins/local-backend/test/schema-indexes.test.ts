// Schema inference and index management against the MongoDB stand-in through the driver.
import { MongoClient, ObjectId } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { inferSchema, referencedNames } from "../src/schema-inference.js";
import { api, openLocalConnection, startStandin, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const uid = "schema-user";
let mongo: RunningMongo;
let backend: RunningStandin;
let direct: MongoClient;
let c = "";
const customers = [new ObjectId(), new ObjectId()];

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  direct = new MongoClient(mongo.uri);
  const shop = direct.db("shop");
  await shop.collection("customers").insertMany(customers.map((_id, i) => ({ _id, name: `c${i}`, address: { city: "X", zip: i } })));
  await shop.collection("orders").insertMany([
    { customer_id: customers[0], total: 5, tags: ["a"] },
    { customer_id: customers[1], total: 7.5, note: null },
  ]);
  await direct.db("idx").collection("items").insertMany([{ a: 1, b: 2 }, { a: 2, b: 3 }]);
  c = await openLocalConnection(backend, mongo.port, uid);
}, 120000);
afterAll(async () => {
  await direct?.close();
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

const schemaOf = (db: string, query = "") => api(backend, `/api/v1/connections/${c}/schema_generator/${db}?sample_size=100${query}`, { uid });
const indexPath = (rest = "") => `/api/v1/indexes/${c}/idx/items/indexes${rest}`;

describe("GET /connections/{c}/schema_generator/{db}", () => {
  it("merges field trees and infers the reference of orders.customer_id to customers", async () => {
    const { status, body } = await schemaOf("shop");
    expect(status).toBe(200);
    expect(body.tables.map((t: any) => t.tableName)).toEqual(["customers", "orders"]);
    const orders = body.tables[1];
    const field = (name: string) => orders.fields.find((f: any) => f.name === name);
    expect(field("_id")).toMatchObject({ type: "objectId", PK: true, NN: true });
    expect(field("customer_id")).toMatchObject({ type: "objectId", FK: true, NN: true });
    expect(field("total")).toMatchObject({ type: "int | double", NN: true, isArray: false });
    expect(field("tags")).toMatchObject({ type: "string", isArray: true, NN: false });
    expect(field("note")).toMatchObject({ type: "null", NN: false });
    const address = body.tables[0].fields.find((f: any) => f.name === "address");
    expect(address.type).toBe("object");
    expect(address.children.map((f: any) => [f.name, f.type, f.NN])).toEqual([["city", "string", true], ["zip", "int", true]]);
    expect(body.relations).toEqual([
      {
        id: expect.any(String),
        fromTableId: orders.id,
        fromFieldId: field("customer_id").id,
        toTableId: body.tables[0].id,
        toFieldId: body.tables[0].fields[0].id,
        type: "many-to-one",
      },
    ]);
  });

  it("answers from its cache until a forced refresh", async () => {
    await schemaOf("shop");
    await direct.db("shop").collection("later").insertOne({ x: 1 });
    const cached = await schemaOf("shop");
    expect(cached.body.tables).toHaveLength(2);
    const forced = await schemaOf("shop", "&force_refresh=true");
    expect(forced.body.tables.map((t: any) => t.tableName)).toContain("later");
  });

  it("without an open client is 404 Connection not found", async () => {
    const { status, body } = await api(backend, `/api/v1/connections/nope/schema_generator/shop`, { uid });
    expect(status).toBe(404);
    expect(body.detail).toBe("Connection not found");
  });
});

describe("reference rules", () => {
  it.each([
    ["customer_id", ["customer", "customers"]],
    ["customerId", ["customer", "customers"]],
    ["_id", []],
    ["customer", []],
  ])("%s may point at %j", (field, names) => expect(referencedNames(field)).toEqual(names));

  it("is no reference when a value is not an _id of the other collection", () => {
    const known = new ObjectId();
    const model = inferSchema(
      new Map([
        ["users", [{ _id: known }]],
        ["posts", [{ _id: new ObjectId(), user_id: known }, { _id: new ObjectId(), user_id: new ObjectId() }]],
      ]),
    );
    expect(model.relations).toEqual([]);
  });
});

describe("indexes", () => {
  it("keeps integer-like field names and a hashed key in the order sent, from the create to the list", async () => {
    const keys = [["b", 1], ["1", -1], ["0", "hashed"]];
    const created = await api(backend, indexPath(), { method: "POST", uid, body: JSON.stringify({ keys, background: true, unique: false, sparse: false }) });
    expect(created).toMatchObject({ status: 200, body: { name: "b_1_1_-1_0_hashed" } });
    const list = await api(backend, indexPath(), { uid });
    expect(list.body.find((i: any) => i.name === "b_1_1_-1_0_hashed").key_pattern).toEqual(keys);
    expect((await api(backend, indexPath("/b_1_1_-1_0_hashed"), { method: "DELETE", uid })).status).toBe(200);
  });

  it("creates a compound index with its keys in the order sent, lists it with a size and drops it", async () => {
    const created = await api(backend, indexPath(), { method: "POST", uid, body: JSON.stringify({ keys: { b: 1, a: -1 }, background: true, unique: false, sparse: false }) });
    expect(created).toMatchObject({ status: 200, body: { name: "b_1_a_-1" } });
    const list = await api(backend, indexPath(), { uid });
    expect(list.body.find((i: any) => i.name === "b_1_a_-1").key_pattern).toEqual([["b", 1], ["a", -1]]);
    const stats = await api(backend, indexPath("/stats?include_usage=true"), { uid });
    const row = stats.body.find((r: any) => r.name === "b_1_a_-1");
    expect(row).toMatchObject({ type: "compound", properties: "" });
    expect(row.size).toMatch(/^\d+(\.\d)? (B|KB)$/);
    expect(typeof row.usage).toBe("string");
    expect((await api(backend, indexPath("/b_1_a_-1"), { method: "DELETE", uid })).status).toBe(200);
  });

  it("keeps a TTL and shows it among the properties", async () => {
    await api(backend, indexPath(), { method: "POST", uid, body: JSON.stringify({ keys: { a: 1 }, name: "ttl", expireAfterSeconds: 3600, unique: true }) });
    const info = (await api(backend, indexPath(), { uid })).body.find((i: any) => i.name === "ttl");
    expect(info).toMatchObject({ expireAfterSeconds: 3600, unique: true });
    const row = (await api(backend, indexPath("/stats"), { uid })).body.find((r: any) => r.name === "ttl");
    expect(row.properties).toBe("unique, TTL 3600s");
    await api(backend, indexPath("/ttl"), { method: "DELETE", uid });
  });

  it("drops exactly the index an encoded name names", async () => {
    for (const [name, keys] of [["a", { a: 1 }], ["a#b", { b: 1 }], ["x/y?%", { a: 1, b: 1 }]] as const) {
      await api(backend, indexPath(), { method: "POST", uid, body: JSON.stringify({ keys, name }) });
    }
    expect((await api(backend, indexPath(`/${encodeURIComponent("a#b")}`), { method: "DELETE", uid })).status).toBe(200);
    expect((await api(backend, indexPath(`/${encodeURIComponent("x/y?%")}`), { method: "DELETE", uid })).status).toBe(200);
    const names = (await api(backend, indexPath(), { uid })).body.map((i: any) => i.name);
    expect(names).toEqual(["_id_", "a"]);
    await api(backend, indexPath("/a"), { method: "DELETE", uid });
  });

  it.each([
    [{ keys: {} }, "keys must name at least one field"],
    [{ keys: { a: 2 } }, "Unsupported index type for a: 2"],
    [{ keys: [] }, "keys must name at least one field"],
    [{ keys: [["a", 1], ["b"]] }, "keys must name at least one field"],
    [{ keys: { a: 1 }, expireAfterSeconds: "soon" }, "expireAfterSeconds must be a whole number of seconds"],
  ])("refuses %j", async (body, detail) => {
    const reply = await api(backend, indexPath(), { method: "POST", uid, body: JSON.stringify(body) });
    expect(reply).toMatchObject({ status: 400, body: { detail } });
  });

  it("refuses to drop _id_", async () => {
    const reply = await api(backend, indexPath("/_id_"), { method: "DELETE", uid });
    expect(reply.status).toBe(400);
  });
});
