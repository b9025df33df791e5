import { MongoClient } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { PLACEHOLDER_COLLECTION, jsonSchemaValidator } from "../src/database-admin.js";
import { api, openLocalConnection, startStandin, taskOutcome, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const uid = "admin-user";
let mongo: RunningMongo;
let backend: RunningStandin;
let direct: MongoClient;
let c = "";

const post = (path: string, body?: unknown) =>
  api(backend, path, { method: "POST", uid, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });

const taskDone = (taskId: string) => taskOutcome(backend, uid, taskId);

const names = async (db: string) => (await direct.db(db).listCollections({}, { nameOnly: true }).toArray()).map((e) => e.name).sort();

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  direct = new MongoClient(mongo.uri);
  c = await openLocalConnection(backend, mongo.port, uid);
  expect((await api(backend, `/api/v1/connections/${c}`, { uid })).body.is_connected).toBe(true);
}, 60000);
afterAll(async () => {
  await direct?.close();
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

describe("database and collection administration", () => {
  it("turns the schema map into a $jsonSchema validator", () => {
    expect(
      jsonSchemaValidator({
        name: { type: "string", required: true, description: "full name" },
        address: { type: "object", required: false, properties: { zip: { type: "integer", required: true } } },
        tags: { type: "array", required: false, items: { type: "string" } },
      }),
    ).toEqual({
      $jsonSchema: {
        bsonType: "object",
        required: ["name"],
        properties: {
          name: { bsonType: "string", description: "full name" },
          address: { bsonType: "object", required: ["zip"], properties: { zip: { bsonType: ["int", "long"] } } },
          tags: { bsonType: "array", items: { bsonType: "string" } },
        },
      },
    });
    expect(jsonSchemaValidator({})).toBeNull();
  });

  it("creates a database with a placeholder, then a validated collection replaces it; rename, clear and drop", async () => {
    expect((await post(`/api/v1/databases/${c}/sales?with_dummy_collection=true`)).status).toBe(200);
    expect(await names("sales")).toEqual([PLACEHOLDER_COLLECTION]);
    const schema = { amount: { type: "number", required: true } };
    expect((await post(`/api/v1/collections/${c}/sales/orders`, schema)).status).toBe(200);
    expect(await names("sales")).toEqual(["orders"]);
    const [info] = await direct.db("sales").listCollections({ name: "orders" }).toArray();
    expect((info as { options?: unknown }).options).toMatchObject({ validator: jsonSchemaValidator(schema) });

    await direct.db("sales").collection("orders").insertMany([{ amount: 1 }, { amount: 2 }]);
    const renamed = await api(backend, `/api/v1/collections/${c}/sales/orders/rename`, {
      method: "PUT",
      uid,
      body: JSON.stringify({ new_name: "invoices" }),
    });
    expect(renamed.status).toBe(200);
    expect((await post(`/api/v1/collections/${c}/sales/invoices/clear`)).body).toMatchObject({ deleted_count: 2 });
    expect((await api(backend, `/api/v1/collections/${c}/sales/invoices`, { method: "DELETE", uid })).status).toBe(200);
    expect(await names("sales")).toEqual([]);
    expect((await api(backend, `/api/v1/databases/${c}/sales`, { method: "DELETE", uid })).status).toBe(200);
  });

  it("copies a database as a task, and answers database_already_exists with 200 when the name is taken", async () => {
    await direct.db("shop").collection("users").insertMany([{ n: 1 }, { n: 2 }, { n: 3 }]);
    await direct.db("shop").collection("items").insertOne({ sku: "a" });
    await direct.db("shop").createCollection("big_users", { viewOn: "users", pipeline: [{ $match: { n: { $gt: 1 } } }] });
    const copy = { source_connection_id: c, source_database: "shop", dest_connection_id: c, dest_database: "shop_copy" };
    const started = await post("/api/v1/databases/copy", copy);
    expect(started.body).toMatchObject({ task_id: expect.any(String), total_collections: 3 });
    const record = await taskDone(started.body.task_id);
    expect(record).toMatchObject({ type: "database-copy", status: "completed", destination: { connection_id: c, database: "shop_copy" } });
    expect(await direct.db("shop_copy").collection("users").countDocuments()).toBe(3);
    expect(await direct.db("shop_copy").collection("big_users").countDocuments()).toBe(2);
    const again = await post("/api/v1/databases/copy", copy);
    expect([again.status, again.body.code]).toEqual([200, "database_already_exists"]);
  });

  it("validates a bulk copy's conflicts, refuses to execute over them, copies under new names and drops several as a task", async () => {
    await direct.db("src").collection("a").insertOne({ v: 1 });
    await direct.db("src").collection("b").insertOne({ v: 2 });
    await direct.db("dst").collection("a").insertOne({ v: 0 });
    const body = { source_connection_id: c, source_database: "src", collections: ["a", "b"], dest_connection_id: c, dest_database: "dst" };
    const validated = await post("/api/v1/collections/bulk-copy/validate", body);
    expect(validated.body).toMatchObject({ can_proceed: false, conflicting_collections: ["a"], total_collections: 2 });
    const refused = await post("/api/v1/collections/bulk-copy/execute", body);
    expect(refused.body).toMatchObject({ status: "conflict", conflicting_collections: ["a"] });
    const executed = await post("/api/v1/collections/bulk-copy/execute", { ...body, dest_collections: ["a_copy", "b"], queue_position: null });
    expect((await taskDone(executed.body.task_id)).status).toBe("completed");
    expect(await names("dst")).toEqual(["a", "a_copy", "b"]);

    const dropped = await post(`/api/v1/collections/${c}/dst/actions/drop-multiple`, { collections: ["a_copy", "b"] });
    expect(dropped.body).toMatchObject({ total_collections: 2 });
    expect(await taskDone(dropped.body.task_id)).toMatchObject({ type: "drop-collections", status: "completed" });
    expect(await names("dst")).toEqual(["a"]);
  });

  it("a connection whose client is not open answers 404, and ending a shell session succeeds", async () => {
    const missing = await post(`/api/v1/databases/local_missing/x?with_dummy_collection=true`);
    expect([missing.status, missing.body.detail]).toEqual([404, "Connection not found"]);
    const shell = await api(backend, `/api/v1/shell/${c}/connect?tab_id=t1`, { method: "DELETE", uid });
    expect([shell.status, shell.body.status]).toEqual([200, "success"]);
  });
});
