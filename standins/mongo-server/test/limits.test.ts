// Hostile input: documents nested past the server's limits, and patterns whose matching never ends.
import fs from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { BSON, MongoClient, type Db, type Document } from "mongodb";
import { startMongoServer, type RunningMongoServer } from "../src/index.js";
import { client, serverError, tempDir } from "./helpers.js";

// A document whose field x holds `levels` levels of sub-documents.
function nested(levels: number): Document {
  let d: Document = { leaf: 1 };
  for (let i = 1; i < levels; i++) d = { a: d };
  return d;
}

// Backtracking grows with each "a" until the end fails: no server thread ends this within a test's life. The
// lookahead keeps it from V8's linear engine, so it runs as a backtracking pattern does.
const SLOW_INPUT = `${"a".repeat(40)}!`;
const SLOW = { $regex: "^(?=a)(a+)+$", $options: "i" };

let server: RunningMongoServer;
let mongo: MongoClient;
let other: MongoClient;
let counter = 0;
const freshDb = (): Db => mongo.db(`limits${++counter}`);

beforeAll(async () => {
  server = await startMongoServer({ port: 0, defaultMaxTimeMS: 1500 });
  mongo = client(server.uri);
  other = client(server.uri);
  await mongo.connect();
  await other.connect();
});

afterAll(async () => {
  await mongo?.close();
  await other?.close();
  await server?.stop();
});

describe("documents nested deeper than 100 levels are refused on every write path", () => {
  const deep = nested(101);
  const cases: { name: string; run: (db: Db) => Promise<unknown> }[] = [
    { name: "insertOne", run: (db) => db.collection("t").insertOne({ _id: 9, x: deep }) },
    { name: "insertMany", run: (db) => db.collection("t").insertMany([{ _id: 8 }, { _id: 9, x: deep }]) },
    { name: "updateOne $set", run: (db) => db.collection("t").updateOne({ _id: 1 }, { $set: { x: deep } }) },
    { name: "updateOne $set of a dotted path", run: (db) => db.collection("t").updateOne({ _id: 1 }, { $set: { "y.b": nested(100) } }) },
    { name: "pipeline update", run: (db) => db.collection("t").updateOne({ _id: 1 }, [{ $set: { x: { $literal: deep } } }]) },
    { name: "replaceOne", run: (db) => db.collection("t").replaceOne({ _id: 1 }, { x: deep }) },
    { name: "upsert", run: (db) => db.collection("t").updateOne({ _id: 7 }, { $set: { x: deep } }, { upsert: true }) },
    { name: "findOneAndUpdate", run: (db) => db.collection("t").findOneAndUpdate({ _id: 1 }, { $set: { x: deep } }) },
    { name: "$out", run: (db) => db.collection("t").aggregate([{ $set: { x: { $literal: deep } } }, { $out: "copy" }]).toArray() },
    { name: "$merge", run: (db) => db.collection("t").aggregate([{ $set: { x: { $literal: deep } } }, { $merge: "t" }]).toArray() },
  ];

  test.each(cases)("$name", async ({ run }) => {
    const db = freshDb();
    await db.collection("t").insertOne({ _id: 1, x: 1 });
    const err = await serverError(run(db));
    expect(err.code ?? err.writeErrors?.[0]?.code).toBe(15);
    expect(await db.collection("t").find({}, { projection: { _id: 1 } }).toArray()).toEqual(
      expect.arrayContaining([{ _id: 1 }]),
    );
    expect(await db.collection("t").countDocuments({ $or: [{ "x.a": { $exists: true } }, { y: { $exists: true } }] })).toBe(0);
  });

  test("100 levels are stored and read back whole", async () => {
    const db = freshDb();
    await db.collection("t").insertOne({ _id: 1, x: nested(100) });
    expect(await db.collection("t").findOne({ _id: 1 })).toEqual({ _id: 1, x: nested(100) });
  });

  test("a message nested past the parser's limit is answered with its error and the connection stays", async () => {
    const db = freshDb();
    const err = await serverError(db.collection("t").insertOne({ _id: 1, x: nested(400) }));
    expect(err).toMatchObject({ code: 15, codeName: "Overflow" });
    expect(await db.command({ ping: 1 })).toMatchObject({ ok: 1 });
  });
});

test("over-nested documents kept from before are read, sorted and grouped after a restart", async () => {
  const dir = tempDir("nested");
  try {
    let s = await startMongoServer({ port: 0, dataDir: dir });
    let c = client(s.uri);
    await c.db("keep").collection("t").insertMany([{ _id: 1, x: 1 }, { _id: 2, x: 2 }]);
    await c.close();
    await s.stop();
    // The file as an older server wrote it: document 1 now 150 levels deep.
    const file = path.join(dir, "keep.bson");
    const bytes = fs.readFileSync(file);
    const docs: Document[] = [];
    for (let at = 0; at < bytes.length; at += bytes.readInt32LE(at)) docs.push(BSON.deserialize(bytes.subarray(at, at + bytes.readInt32LE(at))));
    const stored = docs.map((d) => (d._id === 1 ? { _id: 1, x: nested(150) } : d));
    fs.writeFileSync(file, Buffer.concat(stored.map((d) => Buffer.from(BSON.serialize(d)))));

    s = await startMongoServer({ port: 0, dataDir: dir });
    c = client(s.uri);
    try {
      const t = c.db("keep").collection("t");
      expect((await t.find().sort({ x: -1 }).toArray()).map((d) => d._id)).toEqual([1, 2]);
      expect(await t.countDocuments({ "x.a.a.leaf": { $exists: false } })).toBe(2);
      expect(await t.aggregate([{ $group: { _id: "$x" } }]).toArray()).toHaveLength(2);
      expect(await t.updateOne({ _id: 2 }, { $inc: { x: 1 } })).toMatchObject({ modifiedCount: 1 });
      expect(await serverError(t.updateOne({ _id: 1 }, { $set: { y: 1 } }))).toMatchObject({ code: 15 });
      expect(await t.findOne({ _id: 1 })).toEqual({ _id: 1, x: nested(150) });
    } finally {
      await c.close();
      await s.stop();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

describe("matching is bounded by the operation's time limit", () => {
  test("a pattern with a linear form answers at once, backtracking or not", async () => {
    const db = freshDb();
    await db.collection("t").insertMany([{ _id: 1, s: SLOW_INPUT }, { _id: 2, s: "aaa" }, { _id: 3, s: "AAb" }]);
    // A limit far past this server's short default: a busy machine may take more than that to
    // answer at all, while backtracking over SLOW_INPUT would not end within any limit.
    const ids = async (filter: Document) => (await db.collection("t").find(filter).maxTimeMS(60_000).toArray()).map((d) => d._id);
    expect(await ids({ s: { $regex: "^(a+)+$" } })).toEqual([2]);
    expect(await ids({ s: /^a+b$/i })).toEqual([3]);
    expect(await ids({ s: /^(a)\1\1$/ })).toEqual([2]);
    expect(await ids({ s: { $in: [/^(?=A)A+b$/, "x"] } })).toEqual([3]);
  });

  test("another client is answered while a pattern runs, and the pattern ends with code 50 at maxTimeMS", async () => {
    const db = freshDb();
    await db.collection("t").insertOne({ _id: 1, s: SLOW_INPUT });
    let settled = false;
    const slow = serverError(db.collection("t").find({ s: SLOW }).maxTimeMS(4000).toArray()).finally(() => (settled = true));
    expect(await other.db("admin").command({ ping: 1 })).toMatchObject({ ok: 1 });
    expect(await other.db(db.databaseName).collection("t").countDocuments({})).toBe(1);
    expect(settled).toBe(false);
    expect(await slow).toMatchObject({ code: 50, codeName: "MaxTimeMSExpired" });
    // the stopped evaluation leaves nothing behind
    expect((await db.collection("t").find({ s: /^A+!$/i }).toArray()).map((d) => d._id)).toEqual([1]);
  });

  const paths: { name: string; run: (db: Db) => Promise<unknown> }[] = [
    { name: "find", run: (db) => db.collection("t").find({ s: SLOW }).toArray() },
    { name: "count", run: (db) => db.collection("t").countDocuments({ s: SLOW }) },
    { name: "distinct", run: (db) => db.collection("t").distinct("s", { s: SLOW }) },
    { name: "aggregate $match", run: (db) => db.collection("t").aggregate([{ $match: { s: SLOW } }]).toArray() },
    { name: "$regexMatch", run: (db) => db.collection("t").aggregate([{ $match: { $expr: { $regexMatch: { input: "$s", regex: "^(?=a)(a|a)+$", options: "i" } } } }]).toArray() },
    { name: "updateMany", run: (db) => db.collection("t").updateMany({ s: SLOW }, { $set: { hit: true } }) },
    { name: "deleteMany", run: (db) => db.collection("t").deleteMany({ s: SLOW }) },
    { name: "findOneAndDelete", run: (db) => db.collection("t").findOneAndDelete({ s: SLOW }) },
  ];

  test.each(paths)("$name without maxTimeMS ends at the default limit with code 50 and changes nothing", async ({ run }) => {
    const db = freshDb();
    await db.collection("t").insertMany([{ _id: 1, s: SLOW_INPUT }, { _id: 2, s: "b" }]);
    expect(await serverError(run(db))).toMatchObject({ code: 50, codeName: "MaxTimeMSExpired" });
    expect(await db.collection("t").find().toArray()).toEqual([{ _id: 1, s: SLOW_INPUT }, { _id: 2, s: "b" }]);
  });

  test("a negative maxTimeMS is refused", async () => {
    const db = freshDb();
    expect(await serverError(db.command({ find: "t", maxTimeMS: -1 }))).toMatchObject({ code: 2 });
  });
});
