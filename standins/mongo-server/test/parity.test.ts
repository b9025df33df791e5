// What a 7.0 server answers, where the stand-in once failed. Expected values come from MongoDB 7.0's
// documentation of each stage, operator and option.
import { describe, expect, test } from "vitest";
import { Decimal128, Double, Long, type Db } from "mongodb";
import { serverError, serverForFile } from "./helpers.js";

const { freshDb } = serverForFile("parity");

interface Case {
  name: string;
  run: (db: Db) => Promise<unknown>;
  expected: unknown;
}

const sales = [
  { _id: 1, shop: "a", day: 1, qty: 5 },
  { _id: 2, shop: "a", day: 2, qty: null },
  { _id: 3, shop: "a", day: 3, qty: 9 },
  { _id: 4, shop: "b", day: 1, qty: 2 },
];

const succeeds: Case[] = [
  {
    name: "$setWindowFields sums over a window per partition",
    run: async (db) => {
      await db.collection("s").insertMany(sales);
      return (await db.collection("s").aggregate([
        { $setWindowFields: { partitionBy: "$shop", sortBy: { day: 1 }, output: { running: { $sum: "$qty", window: { documents: ["unbounded", "current"] } } } } },
        { $sort: { _id: 1 } }, { $project: { running: 1 } },
      ]).toArray());
    },
    expected: [{ _id: 1, running: 5 }, { _id: 2, running: 5 }, { _id: 3, running: 14 }, { _id: 4, running: 2 }],
  },
  {
    name: "$fill fills a gap linearly",
    run: async (db) => {
      await db.collection("s").insertMany(sales.slice(0, 3));
      return (await db.collection("s").aggregate([{ $fill: { sortBy: { day: 1 }, output: { qty: { method: "linear" } } } }, { $project: { qty: 1 } }]).toArray());
    },
    expected: [{ _id: 1, qty: 5 }, { _id: 2, qty: 7 }, { _id: 3, qty: 9 }],
  },
  {
    name: "a correlated $lookup reads its let variables in the pipeline",
    run: async (db) => {
      await db.collection("c").insertMany([{ _id: 1, name: "x" }, { _id: 2, name: "y" }]);
      await db.collection("o").insertMany([{ _id: 10, cust: 1 }, { _id: 11, cust: 1 }, { _id: 12, cust: 2 }]);
      return (await db.collection("c").aggregate([
        { $lookup: { from: "o", let: { id: "$_id" }, pipeline: [{ $match: { $expr: { $eq: ["$cust", "$$id"] } } }, { $project: { _id: 1 } }], as: "orders" } },
      ]).toArray());
    },
    expected: [{ _id: 1, name: "x", orders: [{ _id: 10 }, { _id: 11 }] }, { _id: 2, name: "y", orders: [{ _id: 12 }] }],
  },
  {
    name: "let reaches find, aggregate, update, delete and findAndModify",
    run: async (db) => {
      const t = db.collection("t");
      await t.insertMany([{ _id: 1, v: 3 }, { _id: 2, v: 5 }, { _id: 3, v: 8 }]);
      const byLet = { $expr: { $eq: ["$v", "$$want"] } };
      const found = (await t.find(byLet, { let: { want: { $add: [2, 3] } } }).toArray()).map((d) => d._id);
      const aggregated = (await t.aggregate([{ $match: byLet }], { let: { want: 8 } }).toArray()).map((d) => d._id);
      const updated = await t.updateMany(byLet, [{ $set: { w: "$$tag" } }], { let: { want: 3, tag: "seen" } });
      const modified = await t.findOneAndUpdate(byLet, { $set: { m: true } }, { let: { want: 5 }, returnDocument: "after" });
      const deleted = await t.deleteOne(byLet, { let: { want: 8 } });
      return { found, aggregated, updated: updated.modifiedCount, modified, deleted: deleted.deletedCount, left: await t.find().toArray() };
    },
    expected: {
      found: [2], aggregated: [3], updated: 1, modified: { _id: 2, v: 5, m: true }, deleted: 1,
      left: [{ _id: 1, v: 3, w: "seen" }, { _id: 2, v: 5, m: true }],
    },
  },
  {
    name: "$jsonSchema in a filter tells BSON types apart and checks properties",
    run: async (db) => {
      const t = db.collection("t");
      await t.insertMany([
        { _id: 1, n: 5, name: "ab" }, { _id: 2, n: Long.fromNumber(5), name: "abc" }, { _id: 3, n: new Double(5), name: "a" },
        { _id: 4, n: Decimal128.fromString("5"), tags: ["x", "x"] }, { _id: 5, name: 7 },
      ]);
      const ids = async (schema: object) => (await t.find({ $jsonSchema: schema }).toArray()).map((d) => d._id);
      return [
        await ids({ properties: { n: { bsonType: "int" } } }),
        await ids({ required: ["n"], properties: { n: { bsonType: ["long", "decimal"] } } }),
        await ids({ properties: { n: { bsonType: "number", minimum: 5, exclusiveMinimum: true } } }),
        await ids({ required: ["name"], properties: { name: { bsonType: "string", minLength: 2 } } }),
        await ids({ properties: { tags: { uniqueItems: true } } }),
        await ids({ required: ["name"], additionalProperties: false, properties: { _id: {}, name: { type: "number" } } }),
      ];
    },
    expected: [[1, 5], [2, 4], [5], [1, 2], [1, 2, 3, 5], [5]],
  },
  {
    name: "$redact drops the documents it prunes and descends into the kept ones",
    run: async (db) => {
      await db.collection("t").insertMany([
        { _id: 1, level: 1, parts: [{ level: 1, x: 1 }, { level: 2, x: 2 }] }, { _id: 2, level: 2 },
      ]);
      return db.collection("t").aggregate([{ $redact: { $cond: { if: { $eq: ["$level", 1] }, then: "$$DESCEND", else: "$$PRUNE" } } }]).toArray();
    },
    expected: [{ _id: 1, level: 1, parts: [{ level: 1, x: 1 }] }],
  },
  {
    name: "a pipeline update through $replaceRoot keeps _id",
    run: async (db) => {
      const t = db.collection("t");
      await t.insertOne({ _id: 1, inner: { a: 1, b: 2 } });
      const out = await t.updateOne({ _id: 1 }, [{ $replaceRoot: { newRoot: "$inner" } }]);
      return [out.modifiedCount, await t.findOne({ _id: 1 })];
    },
    expected: [1, { _id: 1, a: 1, b: 2 }],
  },
];

const refused: Case[] = [
  {
    name: "the client's $where, $function and $accumulator are still refused",
    run: async (db) => {
      await db.collection("t").insertOne({ _id: 1 });
      return Promise.all([
        serverError(db.collection("t").find({ $where: "true" }).toArray()),
        serverError(db.collection("t").aggregate([{ $set: { x: { $function: { body: "function() { return 1 }", args: [], lang: "js" } } } }]).toArray()),
        serverError(db.collection("t").aggregate([{ $group: { _id: null, x: { $accumulator: { init: "function() {}", accumulate: "function() {}", accumulateArgs: [], merge: "function() {}", lang: "js" } } } }]).toArray()),
      ]).then((errs) => errs.map((e) => e.code));
    },
    expected: [2, 2, 2],
  },
  {
    name: "a pipeline update that changes _id answers 66",
    run: async (db) => {
      await db.collection("t").insertOne({ _id: 1, inner: { _id: 2 } });
      return (await serverError(db.collection("t").updateOne({ _id: 1 }, [{ $replaceRoot: { newRoot: "$inner" } }]))).code;
    },
    expected: 66,
  },
  {
    name: "an unknown $jsonSchema keyword answers 9",
    run: (db) => serverError(db.collection("t").find({ $jsonSchema: { frob: 1 } }).toArray()),
    expected: { code: 9, codeName: "FailedToParse" },
  },
];

describe("succeeds as a server does", () => {
  test.each(succeeds)("$name", async ({ run, expected }) => {
    expect(await run(freshDb())).toEqual(expected);
  });
});

describe("refuses as a server does", () => {
  test.each(refused)("$name", async ({ run, expected }) => {
    expect(await run(freshDb())).toEqual(expected);
  });
});
