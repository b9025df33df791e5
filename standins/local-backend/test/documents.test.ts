// The document endpoints against the MongoDB stand-in: the fixture's writes go through every
// write endpoint and are read back through the driver with their BSON types; ids are looked up
// by each typed form, "." travels as "__id__", and an id naming two documents changes nothing.
import { readFileSync } from "node:fs";
import { EJSON } from "bson";
import { MongoClient } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api, openLocalConnection, startStandin, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const fixture = JSON.parse(readFileSync(new URL("../fixtures/document-format.json", import.meta.url), "utf8"));
const uid = "document-user";
let mongo: RunningMongo;
let backend: RunningStandin;
let direct: MongoClient;
let c = "";
let n = 0;

const call = (method: string, path: string, body?: unknown) =>
  api(backend, `/api/v1/collections/${c}/docs/${path}`, { method, uid, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
const freshCollection = () => `c${++n}`;
// What the driver reads, in canonical Extended JSON: {"$numberInt"}, {"$numberLong"}, {"$date"}, ...
const storedOf = async (collection: string, filter: Record<string, unknown> = {}) =>
  EJSON.serialize(await direct.db("docs").collection(collection).find(EJSON.deserialize(filter), { promoteValues: false }).toArray(), { relaxed: false }) as Array<Record<string, unknown>>;
const withoutId = (document: Record<string, unknown>) => Object.fromEntries(Object.entries(document).filter(([key]) => key !== "_id"));
const documentWrites: Array<{ name: string; sent: Record<string, unknown>; stored: Record<string, unknown> }> = fixture.writes.filter((entry: { name: string }) => !entry.name.startsWith("an update") && !entry.name.startsWith("a filter"));

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  direct = await MongoClient.connect(mongo.uri);
  c = await openLocalConnection(backend, mongo.port, uid);
}, 120000);
afterAll(async () => {
  await direct?.close();
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

describe("writes keep their types", () => {
  it.each(documentWrites.map((entry) => [entry.name, entry]))("POST document: %s", async (_name, entry) => {
    const coll = freshCollection();
    const { status, body } = await call("POST", `${coll}/document`, entry.sent);
    expect(status).toBe(200);
    const [stored] = await storedOf(coll);
    expect(withoutId(stored!)).toEqual(entry.stored);
    expect(body.document._id).toEqual({ _ZAD_TWCK_OBJECTID_FIELD: (stored!._id as { $oid: string }).$oid });
  });

  it.each(documentWrites.map((entry) => [entry.name, entry]))("PUT document: %s", async (_name, entry) => {
    const coll = freshCollection();
    await direct.db("docs").collection(coll).insertOne({ _id: "d1" as never, old: 1 });
    const { status } = await call("PUT", `${coll}/document/d1`, { ...entry.sent, _id: "ignored" });
    expect(status).toBe(200);
    expect(await storedOf(coll)).toEqual([{ _id: "d1", ...entry.stored }]);
  });

  it("PATCH field: each typed value of the fixture, one field at a time", async () => {
    const coll = freshCollection();
    await direct.db("docs").collection(coll).insertOne({ _id: "d1" as never });
    const [entry] = documentWrites;
    for (const [field, value] of Object.entries(entry!.sent)) {
      const { status, body } = await call("PATCH", `${coll}/document/d1/field`, { field, value });
      expect(status, field).toBe(200);
      expect(body.updated_field).toBe(field);
    }
    expect(await storedOf(coll)).toEqual([{ _id: "d1", ...entry!.stored }]);
  });

  it("PATCH documents with structured types: markers and Extended JSON under $set are decoded", async () => {
    const coll = freshCollection();
    await direct.db("docs").collection(coll).insertMany([{ _id: "a" as never }, { _id: "b" as never }]);
    const [entry] = documentWrites;
    const { status, body } = await call("PATCH", `${coll}/documents?use_structured_types=true`, {
      updates: [
        { document_id: "a", update: { $set: entry!.sent }, upsert: false },
        { document_id: "b", update: { $set: { n: { $numberLong: "7" } } }, upsert: false },
        { document_id: "missing", update: { $set: { n: 1 } }, upsert: false },
        { document_id: "a", update: { n: 1 }, upsert: false },
      ],
    });
    expect(status).toBe(200);
    expect(body).toMatchObject({ matched_count: 2, modified_count: 2, upserted_count: 0 });
    expect(body.errors).toHaveLength(1);
    expect(await storedOf(coll)).toEqual([{ _id: "a", ...entry!.stored }, { _id: "b", n: { $numberLong: "7" } }]);
  });

  it.each(fixture.invalid_writes.map((entry: { sent: unknown }) => [JSON.stringify(entry.sent), entry.sent]))("refuses %s and stores nothing", async (_text, sent) => {
    const coll = freshCollection();
    const { status } = await call("POST", `${coll}/document`, { v: sent });
    expect(status).toBe(400);
    expect(await storedOf(coll)).toEqual([]);
  });
});

describe("reading for the editor", () => {
  it.each(fixture.documents.map((entry: { name: string }) => [entry.name, entry]))("GET for_editing: %s", async (_name, entry: any) => {
    const coll = freshCollection();
    await direct.db("docs").collection(coll).insertOne(EJSON.deserialize(entry.stored, { relaxed: false }));
    const id = entry.stored._id.$oid ?? entry.stored._id.$numberInt ?? entry.stored._id;
    const { status, body } = await call("GET", `${coll}/document/${encodeURIComponent(id)}?for_editing=true`);
    expect(status).toBe(200);
    expect(body.document).toEqual(entry.result);
    expect(body.editing_document).toEqual(entry.editing_document);
  });
});

describe("ids", () => {
  it('fetches, saves and deletes the document whose _id is "." through __id__', async () => {
    const coll = freshCollection();
    await direct.db("docs").collection(coll).insertOne({ _id: "." as never, v: 1 });
    const got = await call("GET", `${coll}/document/__id__?document_id=.&for_editing=true`);
    expect(got.body.document).toEqual({ _id: ".", v: 1 });
    expect((await call("PUT", `${coll}/document/__id__?document_id=.`, { v: { _ZAD_TWCK_INTEGER_FIELD: "2" } })).status).toBe(200);
    expect(await storedOf(coll)).toEqual([{ _id: ".", v: { $numberInt: "2" } }]);
    expect((await call("DELETE", `${coll}/document/__id__?document_id=.`)).body).toEqual({ deleted_count: 1 });
    expect(await storedOf(coll)).toEqual([]);
  });

  it("looks a text id up as an ObjectId, the text and the number", async () => {
    const coll = freshCollection();
    await direct.db("docs").collection(coll).insertMany(EJSON.deserialize([
      { _id: { $oid: "65a1b2c3d4e5f60718293a4b" }, k: "oid" },
      { _id: { $numberInt: "7" }, k: "int" },
      { _id: "word", k: "text" },
    ]) as never);
    for (const [id, k] of [["65a1b2c3d4e5f60718293a4b", "oid"], ["7", "int"], ["word", "text"]]) {
      expect((await call("GET", `${coll}/document/${id}`)).body.document.k).toBe(k);
    }
    expect((await call("GET", `${coll}/document/nothing`)).status).toBe(404);
  });

  it("refuses an id that names two documents and changes neither", async () => {
    const coll = freshCollection();
    await direct.db("docs").collection(coll).insertMany([{ _id: "5" as never, k: "text" }, { _id: 5 as never, k: "number" }, { _id: "x" as never }]);
    expect((await call("GET", `${coll}/document/5`)).status).toBe(409);
    expect((await call("PUT", `${coll}/document/5`, { k: "changed" })).status).toBe(409);
    expect((await call("PATCH", `${coll}/document/5/field`, { field: "k", value: "changed" })).status).toBe(409);
    expect((await call("DELETE", `${coll}/document/5`)).status).toBe(409);
    expect((await call("DELETE", `${coll}/documents`, { document_ids: ["x", "5"] })).status).toBe(409);
    const batch = await call("PATCH", `${coll}/documents?use_structured_types=true`, { updates: [{ document_id: "5", update: { $set: { k: "changed" } }, upsert: false }] });
    expect(batch.body).toMatchObject({ matched_count: 0, modified_count: 0 });
    expect(batch.body.errors[0].error).toContain("matches more than one document");
    expect((await storedOf(coll)).map((d) => d.k)).toEqual(["text", "number", undefined]);
  });

  it("deletes a batch given as a JSON body", async () => {
    const coll = freshCollection();
    await direct.db("docs").collection(coll).insertMany([{ _id: "a" as never }, { _id: "b" as never }, { _id: "c" as never }]);
    expect((await call("DELETE", `${coll}/documents`, { document_ids: ["a", "c", "gone"] })).body).toEqual({ deleted_count: 2 });
    expect(await storedOf(coll)).toEqual([{ _id: "b" }]);
  });
});
