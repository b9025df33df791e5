// The stand-in through the official driver. Expected values come from MongoDB 7.0's documentation of each command.
import { describe, expect, test } from "vitest";
import { Decimal128, Double, Int32, Long, ObjectId, UUID, type Db } from "mongodb";
import { keyOrderOf, serverError, serverForFile } from "./helpers.js";

const { freshDb } = serverForFile("case");

const kindOf = (v: unknown) => (v === null ? "null" : typeof v === "object" ? (v as object).constructor.name : typeof v);

interface Case {
  name: string;
  run: (db: Db) => Promise<unknown>;
  expected: unknown;
}

const cases: Case[] = [
  {
    name: "typed values round-trip with their exact kinds",
    run: async (db) => {
      const doc = {
        _id: 1, dec: Decimal128.fromString("1234567890.123456789"), big: Long.fromString("9007199254740993"),
        when: new Date("2024-02-29T12:34:56.789Z"), whole: new Double(5), int: new Int32(7), frac: 2.5,
      };
      await db.collection("t").insertOne(doc);
      const back = await db.collection("t").findOne({ _id: 1 }, { promoteValues: false });
      return Object.fromEntries(Object.entries(back!).map(([k, v]) => [k, [kindOf(v), String(v instanceof Date ? v.toISOString() : v)]]));
    },
    expected: {
      _id: ["Int32", "1"], dec: ["Decimal128", "1234567890.123456789"], big: ["Long", "9007199254740993"],
      when: ["Date", "2024-02-29T12:34:56.789Z"], whole: ["Double", "5"], int: ["Int32", "7"], frac: ["Double", "2.5"],
    },
  },
  {
    // BSON comparison order: null, numbers, strings, objects, arrays, ObjectId, booleans, dates.
    name: "sort over mixed types follows the BSON comparison order",
    run: async (db) => {
      const values = [new Date(0), true, new ObjectId("000000000000000000000001"), { a: 1 }, "b", Long.fromNumber(3), 2.5, null];
      await db.collection("t").insertMany(values.map((v, i) => ({ _id: i, v })));
      return (await db.collection("t").find().sort({ v: 1 }).toArray()).map((d) => kindOf(d.v));
    },
    expected: ["null", "number", "number", "string", "Object", "ObjectId", "boolean", "Date"],
  },
  {
    name: "numbers compare by value across int, long, double and decimal",
    run: async (db) => {
      await db.collection("t").insertMany([
        { _id: "int", v: 10 }, { _id: "long", v: Long.fromNumber(9) }, { _id: "double", v: 9.5 },
        { _id: "decimal", v: Decimal128.fromString("10.5") }, { _id: "text", v: "11" },
      ]);
      const sorted = (await db.collection("t").find().sort({ v: -1 }).toArray()).map((d) => d._id);
      const above = (await db.collection("t").find({ v: { $gt: Long.fromNumber(9) } }).toArray()).map((d) => d._id).sort();
      const equal = (await db.collection("t").find({ v: Decimal128.fromString("10.0") }).toArray()).map((d) => d._id);
      return { sorted, above, equal };
    },
    expected: { sorted: ["text", "decimal", "int", "double", "long"], above: ["decimal", "double", "int"], equal: ["int"] },
  },
  {
    name: "projection includes, excludes and reaches into sub-documents",
    run: async (db) => {
      await db.collection("t").insertOne({ _id: 1, a: 1, b: { c: 2, d: 3 }, e: 4 });
      return [
        await db.collection("t").findOne({}, { projection: { a: 1, "b.c": 1 } }),
        await db.collection("t").findOne({}, { projection: { _id: 0, b: 0 } }),
        Object.keys((await db.collection("t").findOne({}, { projection: { e: 1, a: 1 } }))!),
      ];
    },
    expected: [{ _id: 1, a: 1, b: { c: 2 } }, { a: 1, e: 4 }, ["_id", "a", "e"]],
  },
  {
    name: "batchSize 2 over 5 documents gives three batches, the last with cursor id 0",
    run: async (db) => {
      await db.collection("t").insertMany([1, 2, 3, 4, 5].map((i) => ({ _id: i })));
      const first = await db.command({ find: "t", batchSize: 2 }, { promoteLongs: false });
      const sizes = [first.cursor.firstBatch.length];
      let id = first.cursor.id;
      while (!id.isZero()) {
        const more = await db.command({ getMore: id, collection: "t", batchSize: 2 }, { promoteLongs: false });
        sizes.push(more.cursor.nextBatch.length);
        id = more.cursor.id;
      }
      return sizes;
    },
    expected: [2, 2, 1],
  },
  {
    name: "the first batch holds 101 documents by default",
    run: async (db) => {
      await db.collection("t").insertMany(Array.from({ length: 150 }, (_, i) => ({ _id: i })));
      const first = await db.command({ find: "t" }, { promoteLongs: false });
      return [first.cursor.firstBatch.length, first.cursor.id.isZero()];
    },
    expected: [101, false],
  },
  {
    name: "getMore after killCursors answers 43",
    run: async (db) => {
      await db.collection("t").insertMany([1, 2, 3].map((i) => ({ _id: i })));
      const first = await db.command({ find: "t", batchSize: 1 }, { promoteLongs: false });
      const killed = await db.command({ killCursors: "t", cursors: [first.cursor.id] });
      const err = await serverError(db.command({ getMore: first.cursor.id, collection: "t" }));
      return [killed.cursorsKilled.length, err.code, err.codeName];
    },
    expected: [1, 43, "CursorNotFound"],
  },
  {
    name: "nested $set and $push",
    run: async (db) => {
      await db.collection("t").insertOne({ _id: 1, list: [1, 2] });
      await db.collection("t").updateOne({ _id: 1 }, { $set: { "a.b.c": "deep" }, $push: { list: 3 } });
      await db.collection("t").updateOne({ _id: 1 }, { $push: { list: { $each: [5, 4], $sort: -1 } } });
      return db.collection("t").findOne({ _id: 1 });
    },
    expected: { _id: 1, list: [5, 4, 3, 2, 1], a: { b: { c: "deep" } } },
  },
  {
    // The arrayFilters example of the update command's documentation.
    name: "arrayFilters update only the elements they select",
    run: async (db) => {
      await db.collection("t").insertMany([{ _id: 1, grades: [95, 92, 90] }, { _id: 2, grades: [98, 100, 102] }]);
      const r = await db.collection("t").updateMany({}, { $set: { "grades.$[element]": 100 } }, { arrayFilters: [{ element: { $gte: 100 } }] });
      return [r.matchedCount, r.modifiedCount, await db.collection("t").find().toArray()];
    },
    expected: [2, 1, [{ _id: 1, grades: [95, 92, 90] }, { _id: 2, grades: [98, 100, 100] }]],
  },
  {
    // The pipeline-update example of the update command's documentation, cut down.
    name: "a pipeline update computes fields from the document",
    run: async (db) => {
      await db.collection("t").insertOne({ _id: 1, tests: [95, 92, 90], extra: true });
      await db.collection("t").updateOne({ _id: 1 }, [{ $set: { average: { $trunc: [{ $avg: "$tests" }, 0] } } }, { $unset: "extra" }]);
      return db.collection("t").findOne({ _id: 1 });
    },
    expected: { _id: 1, tests: [95, 92, 90], average: 92 },
  },
  {
    name: "an upsert reports its upsertedId and seeds the document from the filter",
    run: async (db) => {
      const r = await db.collection("t").updateOne({ sku: "abc" }, { $set: { qty: 5 }, $setOnInsert: { created: true } }, { upsert: true });
      const doc = await db.collection("t").findOne({ sku: "abc" });
      const again = await db.collection("t").updateOne({ sku: "abc" }, { $set: { qty: 6 }, $setOnInsert: { created: false } }, { upsert: true });
      return [r.upsertedCount, r.upsertedId instanceof ObjectId, doc!._id.equals(r.upsertedId), { ...doc, _id: "x" }, again.upsertedCount, again.modifiedCount];
    },
    expected: [1, true, true, { _id: "x", sku: "abc", qty: 5, created: true }, 0, 1],
  },
  {
    name: "changing _id answers 66",
    run: async (db) => {
      await db.collection("t").insertOne({ _id: 1, a: 1 });
      const viaSet = await serverError(db.collection("t").updateOne({ _id: 1 }, { $set: { _id: 2 } }));
      const viaReplace = await serverError(db.collection("t").replaceOne({ _id: 1 }, { _id: 3, a: 2 }));
      return [viaSet.code, viaReplace.code];
    },
    expected: [66, 66],
  },
  {
    name: "findOneAndUpdate returns the document before or after",
    run: async (db) => {
      await db.collection("t").insertOne({ _id: 1, n: 1 });
      const before = await db.collection("t").findOneAndUpdate({ _id: 1 }, { $inc: { n: 1 } });
      const after = await db.collection("t").findOneAndUpdate({ _id: 1 }, { $inc: { n: 1 } }, { returnDocument: "after" });
      const none = await db.collection("t").findOneAndUpdate({ _id: 9 }, { $inc: { n: 1 } });
      const removed = await db.collection("t").findOneAndDelete({ _id: 1 });
      return [before, after, none, removed, await db.collection("t").countDocuments()];
    },
    expected: [{ _id: 1, n: 1 }, { _id: 1, n: 3 }, null, { _id: 1, n: 3 }, 0],
  },
  {
    name: "$lookup joins a collection of the same database",
    run: async (db) => {
      await db.collection("orders").insertMany([{ _id: 1, item: "almonds", qty: 2 }, { _id: 2, item: "pecans", qty: 1 }]);
      await db.collection("inventory").insertMany([{ _id: 1, sku: "almonds", stock: 120 }, { _id: 2, sku: "cashews", stock: 60 }]);
      return db.collection("orders").aggregate([
        { $lookup: { from: "inventory", localField: "item", foreignField: "sku", as: "stock" } },
        { $project: { _id: 1, stock: "$stock.stock" } },
      ]).toArray();
    },
    expected: [{ _id: 1, stock: [120] }, { _id: 2, stock: [] }],
  },
  {
    name: "$unionWith reads a view and $graphLookup follows references, both in the same database",
    run: async (db) => {
      await db.collection("staff").insertMany([
        { _id: 1, name: "Dev", boss: null }, { _id: 2, name: "Eliot", boss: "Dev" }, { _id: 3, name: "Ron", boss: "Eliot" },
      ]);
      await db.collection("contractors").insertMany([{ _id: 10, name: "Ann", active: true }, { _id: 11, name: "Bo", active: false }]);
      await db.createCollection("active_contractors", { viewOn: "contractors", pipeline: [{ $match: { active: true } }] });
      const union = await db.collection("staff").aggregate([{ $project: { name: 1 } }, { $unionWith: { coll: "active_contractors", pipeline: [{ $project: { name: 1 } }] } }]).toArray();
      const chain = await db.collection("staff").aggregate([
        { $match: { name: "Ron" } },
        { $graphLookup: { from: "staff", startWith: "$boss", connectFromField: "boss", connectToField: "name", as: "chain" } },
        { $project: { bosses: "$chain.name" } },
      ]).toArray();
      return [union.map((d) => d.name), chain[0].bosses.sort()];
    },
    expected: [["Dev", "Eliot", "Ron", "Ann"], ["Dev", "Eliot"]],
  },
  {
    name: "$group sums per key and $sort orders the groups",
    run: async (db) => {
      await db.collection("sales").insertMany([
        { item: "a", price: 10, quantity: 2 }, { item: "b", price: 20, quantity: 1 }, { item: "a", price: 10, quantity: 5 },
      ]);
      return db.collection("sales").aggregate([
        { $group: { _id: "$item", total: { $sum: { $multiply: ["$price", "$quantity"] } }, count: { $sum: 1 } } },
        { $sort: { total: -1 } },
      ]).toArray();
    },
    expected: [{ _id: "a", total: 70, count: 2 }, { _id: "b", total: 20, count: 1 }],
  },
  {
    name: "$out replaces the target collection with the results",
    run: async (db) => {
      await db.collection("src").insertMany([{ _id: 1, v: 1 }, { _id: 2, v: 2 }, { _id: 3, v: 3 }]);
      await db.collection("dst").insertOne({ _id: 99, old: true });
      const cursorResult = await db.collection("src").aggregate([{ $match: { v: { $gte: 2 } } }, { $out: "dst" }]).toArray();
      return [cursorResult, await db.collection("dst").find().toArray()];
    },
    expected: [[], [{ _id: 2, v: 2 }, { _id: 3, v: 3 }]],
  },
  {
    name: "$merge merges matched documents and inserts the others",
    run: async (db) => {
      await db.collection("totals").insertMany([{ _id: "a", total: 1, note: "kept" }]);
      await db.collection("src").insertMany([{ k: "a", n: 5 }, { k: "b", n: 7 }]);
      await db.collection("src").aggregate([
        { $project: { _id: "$k", total: "$n" } },
        { $merge: { into: "totals", whenMatched: "merge", whenNotMatched: "insert" } },
      ]).toArray();
      return db.collection("totals").find().sort({ _id: 1 }).toArray();
    },
    expected: [{ _id: "a", total: 5, note: "kept" }, { _id: "b", total: 7 }],
  },
  {
    name: "countDocuments, estimatedDocumentCount and distinct",
    run: async (db) => {
      await db.collection("t").insertMany([{ tags: ["x", "y"], n: 1 }, { tags: ["y"], n: 2 }, { tags: "z", n: 3 }, { n: 4 }]);
      return [
        await db.collection("t").countDocuments({ n: { $gt: 1 } }),
        await db.collection("t").estimatedDocumentCount(),
        await db.collection("t").distinct("tags"),
        await db.collection("t").distinct("n", { tags: "y" }),
      ];
    },
    expected: [3, 4, ["x", "y", "z"], [1, 2]],
  },
  {
    name: "11000 with keyPattern and keyValue on insert",
    run: async (db) => {
      await db.collection("users").createIndex({ email: 1 }, { unique: true });
      await db.collection("users").insertOne({ email: "a@example.com" });
      return serverError(db.collection("users").insertOne({ email: "a@example.com" }));
    },
    expected: { code: 11000, keyPattern: { email: 1 }, keyValue: { email: "a@example.com" } },
  },
  {
    name: "11000 on a duplicate _id, and unordered inserts go on past it",
    run: async (db) => {
      const err = await serverError(db.collection("t").insertMany([{ _id: 1 }, { _id: 1 }, { _id: 2 }], { ordered: false }));
      return [err.code, err.writeErrors, await db.collection("t").countDocuments()];
    },
    expected: [11000, [{ index: 1, code: 11000 }], 2],
  },
  {
    name: "11000 on an upsert that collides with a unique index",
    run: async (db) => {
      await db.collection("t").createIndex({ code: 1 }, { unique: true });
      await db.collection("t").insertOne({ code: "A", n: 1 });
      return serverError(db.collection("t").updateOne({ n: 2 }, { $set: { code: "A" } }, { upsert: true }));
    },
    expected: { code: 11000, keyPattern: { code: 1 }, keyValue: { code: "A" } },
  },
  {
    name: "11000 when $merge writes a duplicate of a unique index",
    run: async (db) => {
      await db.collection("dst").createIndex({ email: 1 }, { unique: true });
      await db.collection("dst").insertOne({ _id: 1, email: "x@example.com" });
      await db.collection("src").insertOne({ _id: 2, email: "x@example.com" });
      const err = await serverError(db.collection("src").aggregate([{ $merge: { into: "dst" } }]).toArray());
      return [err.code, err.keyValue];
    },
    expected: [11000, { email: "x@example.com" }],
  },
  {
    name: "11000 when a unique index is built over duplicates, and the index is not created",
    run: async (db) => {
      await db.collection("t").insertMany([{ a: 1, b: 1 }, { a: 1, b: 2 }]);
      const compoundOk = await db.collection("t").createIndex({ a: 1, b: 1 }, { unique: true });
      const err = await serverError(db.collection("t").createIndex({ a: 1 }, { unique: true }));
      const names = (await db.collection("t").listIndexes().toArray()).map((i) => i.name);
      return [compoundOk, err.code, err.keyValue, names];
    },
    expected: ["a_1_b_1", 11000, { a: 1 }, ["_id_", "a_1_b_1"]],
  },
  {
    name: "an index keeps the order of its keys, integer-like names included",
    run: async (db) => {
      const name = await db.collection("t").createIndex(new Map<string, 1 | -1>([["b", 1], ["1", 1], ["0", -1]]));
      const listed = (await db.collection("t").listIndexes({ raw: true }).toArray()) as unknown as Uint8Array[];
      return [name, listed.map(keyOrderOf)];
    },
    expected: ["b_1_1_1_0_-1", [["_id"], ["b", "1", "0"]]],
  },
  {
    name: "sparse and partial unique indexes leave out the documents they do not cover",
    run: async (db) => {
      await db.collection("t").createIndex({ s: 1 }, { unique: true, sparse: true });
      await db.collection("t").createIndex({ p: 1 }, { unique: true, partialFilterExpression: { active: true } });
      await db.collection("t").insertMany([{ p: 1 }, { p: 1 }, { p: 1, active: true }]);
      const err = await serverError(db.collection("t").insertOne({ p: 1, active: true }));
      return [await db.collection("t").countDocuments(), err.code];
    },
    expected: [3, 11000],
  },
  {
    name: "48 for a collection that exists, 26 for one that does not, 27 for a missing index",
    run: async (db) => {
      await db.createCollection("t");
      const exists = await serverError(db.createCollection("t"));
      const missing = await serverError(db.collection("nope").listIndexes().toArray());
      const rename = await serverError(db.collection("nope").rename("other"));
      const index = await serverError(db.collection("t").dropIndex("nope_1"));
      return [exists.code, exists.codeName, missing.code, missing.codeName, rename.code, index.code, index.codeName];
    },
    expected: [48, "NamespaceExists", 26, "NamespaceNotFound", 26, 27, "IndexNotFound"],
  },
  {
    name: "a view reads through its pipeline, is listed with viewOn and pipeline, and refuses an insert with 166",
    run: async (db) => {
      await db.collection("people").insertMany([{ _id: 1, name: "a", age: 30 }, { _id: 2, name: "b", age: 12 }]);
      const pipeline = [{ $match: { age: { $gte: 18 } } }, { $project: { age: 0 } }];
      await db.createCollection("adults", { viewOn: "people", pipeline });
      const info = (await db.listCollections({ name: "adults" }).toArray())[0];
      const err = await serverError(db.collection("adults").insertOne({ name: "c" }));
      return [await db.collection("adults").find().toArray(), info.type, info.options, err.code, err.codeName];
    },
    expected: [[{ _id: 1, name: "a" }], "view", { viewOn: "people", pipeline: [{ $match: { age: { $gte: 18 } } }, { $project: { age: 0 } }] }, 166, "CommandNotSupportedOnView"],
  },
  {
    name: "reading through a view, a pipeline or a projection leaves the stored documents as they were",
    run: async (db) => {
      await db.collection("base").insertOne({ _id: 1, a: { b: 1, z: 1 } });
      await db.createCollection("shaped", { viewOn: "base", pipeline: [{ $set: { "a.b": 2 } }] });
      await db.collection("shaped").find().toArray();
      await db.collection("base").aggregate([{ $unset: "a.z" }]).toArray();
      await db.collection("base").find({}, { projection: { "a.z": 0 } }).toArray();
      return db.collection("base").findOne();
    },
    expected: { _id: 1, a: { b: 1, z: 1 } },
  },
  {
    name: "a database leaves listDatabases with its last collection",
    run: async (db) => {
      const listed = async () => (await db.admin().listDatabases({ nameOnly: true })).databases.some((d) => d.name === db.databaseName);
      await db.collection("a").insertOne({});
      await db.collection("b").insertOne({});
      const states = [await listed()];
      await db.collection("a").drop();
      states.push(await listed());
      await db.collection("b").drop();
      states.push(await listed());
      return states;
    },
    expected: [true, true, false],
  },
  {
    name: "renameCollection moves documents and indexes",
    run: async (db) => {
      await db.collection("a").insertOne({ _id: 1, k: 1 });
      await db.collection("a").createIndex({ k: 1 }, { unique: true });
      await db.collection("a").rename("b");
      const names = (await db.listCollections({}, { nameOnly: true }).toArray()).map((c) => c.name);
      return [names, await db.collection("b").find().toArray(), (await db.collection("b").indexes()).map((i) => i.name)];
    },
    expected: [["b"], [{ _id: 1, k: 1 }], ["_id_", "k_1"]],
  },
  {
    name: "explain describes a collection scan and performs no $out",
    run: async (db) => {
      await db.collection("t").insertMany([{ a: 1 }, { a: 2 }, { a: 3 }]);
      const plan = await db.collection("t").find({ a: { $gte: 2 } }).explain("executionStats");
      await db.collection("t").aggregate([{ $out: "copy" }]).explain("executionStats");
      const names = (await db.listCollections().toArray()).map((c) => c.name);
      return [plan.queryPlanner.namespace, plan.queryPlanner.winningPlan.stage, plan.executionStats.nReturned, names];
    },
    expected: [expect.stringMatching(/\.t$/), "COLLSCAN", 2, ["t"]],
  },
  {
    name: "a bad namespace answers 73",
    run: async (db) => {
      const collection = await serverError(db.command({ insert: "bad$name", documents: [{}] }));
      const database = await serverError(db.admin().command({ renameCollection: `${db.databaseName}.a`, to: "no-dot-here" }));
      return [collection.code, collection.codeName, database.code];
    },
    expected: [73, "InvalidNamespace", 73],
  },
  {
    name: "an unordered write with w:0 gets no reply and still lands",
    run: async (db) => {
      await db.collection("t").insertOne({ _id: "quiet" }, { writeConcern: { w: 0 } });
      await db.command({ ping: 1 });
      return db.collection("t").findOne({ _id: "quiet" });
    },
    expected: { _id: "quiet" },
  },
  {
    name: "an unknown command answers 59, an unknown operator 2, an unknown stage 40324",
    run: async (db) => {
      const cmd = await serverError(db.command({ frobnicate: 1 }));
      const op = await serverError(db.collection("t").find({ a: { $frob: 1 } }).toArray());
      const stage = await serverError(db.collection("t").aggregate([{ $frob: {} }]).toArray());
      const script = await serverError(db.collection("t").find({ $where: "true" }).toArray());
      return [cmd.code, cmd.codeName, op.code, op.codeName, stage.code, script.code];
    },
    expected: [59, "CommandNotFound", 2, "BadValue", 40324, 2],
  },
  {
    name: "a transaction on a standalone server answers 20",
    run: async (db) => {
      // What a driver sends to start a transaction on a replica set.
      return serverError(db.command({
        insert: "t", documents: [{ a: 1 }], lsid: { id: new UUID() }, txnNumber: Long.fromNumber(1), startTransaction: true, autocommit: false,
      }));
    },
    expected: { code: 20, codeName: "IllegalOperation" },
  },
];

describe("driver against the stand-in", () => {
  test.each(cases)("$name", async ({ run, expected }) => {
    const db = freshDb();
    expect(await run(db)).toEqual(expected);
  });
});
