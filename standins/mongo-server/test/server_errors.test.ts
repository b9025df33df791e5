// Mistakes the server refuses, with the code and wording of MongoDB 7.0's error table, as the Query Failed
// dialog shows them; and the values a server stores where the stand-in once stored others.
import { describe, expect, test } from "vitest";
import { Timestamp, type Db } from "mongodb";
import { serverForFile } from "./helpers.js";

const { freshDb } = serverForFile("errors");

interface Refusal {
  name: string;
  run: (db: Db) => Promise<unknown>;
  code: number;
  message: string;
}

const t = (db: Db) => db.collection("t");

const refusals: Refusal[] = [
  { name: "$group without _id", run: (db) => t(db).aggregate([{ $group: { n: { $sum: 1 } } }]).toArray(), code: 15955, message: "a group specification must include an _id" },
  { name: "mixed inclusion and exclusion in $project", run: (db) => t(db).aggregate([{ $project: { a: 1, b: 0 } }]).toArray(), code: 31254, message: "Invalid $project :: caused by :: Cannot do exclusion on field b in inclusion projection" },
  { name: "mixed projection in find", run: (db) => t(db).find({}, { projection: { a: 0, b: 1 } }).toArray(), code: 31254, message: "Cannot do inclusion on field b in exclusion projection" },
  { name: "$skip: -1", run: (db) => t(db).aggregate([{ $skip: -1 }]).toArray(), code: 15956, message: "invalid argument to $skip stage" },
  { name: "$limit: 0", run: (db) => t(db).aggregate([{ $limit: 0 }]).toArray(), code: 15958, message: "the limit must be positive" },
  { name: "$sort: {a: 2}", run: (db) => t(db).aggregate([{ $sort: { a: 2 } }]).toArray(), code: 15975, message: "$sort key ordering must be 1 (for ascending) or -1 (for descending)" },
  { name: "sort {a: 2} in find", run: (db) => db.command({ find: "t", sort: { a: 2 } }), code: 15975, message: "$sort key ordering must be 1" },
  { name: "$unwind without $", run: (db) => t(db).aggregate([{ $unwind: "tags" }]).toArray(), code: 28818, message: "path option to $unwind stage should be prefixed with a '$': tags" },
  { name: "a nested pipeline's mistake", run: (db) => t(db).aggregate([{ $facet: { x: [{ $limit: 0 }] } }]).toArray(), code: 15958, message: "the limit must be positive" },
  { name: "a bad regular expression", run: (db) => t(db).find({ a: { $regex: "(" } }).toArray(), code: 51091, message: "Regular expression is invalid" },
  { name: "$set and $unset on one path", run: (db) => t(db).updateOne({ _id: 1 }, { $set: { a: 1 }, $unset: { a: "" } }), code: 40, message: "Updating the path 'a' would create a conflict at 'a'" },
  { name: "$set of a path inside another", run: (db) => t(db).updateOne({ _id: 1 }, { $set: { a: 1 }, $inc: { "a.b": 1 } }), code: 40, message: "would create a conflict at 'a'" },
  { name: "$inc with a non-numeric argument", run: (db) => t(db).updateOne({ _id: 1 }, { $inc: { n: "x" } }), code: 14, message: "Cannot increment with non-numeric argument: {n: \"x\"}" },
  { name: "$inc on a string field", run: (db) => t(db).updateOne({ _id: 1 }, { $inc: { s: 1 } }), code: 14, message: "Cannot apply $inc to a value of non-numeric type. {_id: 1} has the field 's' of non-numeric type string" },
  { name: "$push onto a non-array", run: (db) => t(db).updateOne({ _id: 1 }, { $push: { s: 1 } }), code: 2, message: "The field 's' must be an array but is of type string in document {_id: 1}" },
  { name: "a hint naming no index", run: (db) => t(db).find({}, { hint: "nope_1" }).toArray(), code: 2, message: "hint provided does not correspond to an existing index" },
  { name: "a hint naming no index on update", run: (db) => t(db).updateOne({ _id: 1 }, { $set: { a: 1 } }, { hint: { nope: 1 } }), code: 2, message: "hint provided does not correspond to an existing index" },
  { name: "sort on updateOne", run: (db) => t(db).updateOne({}, { $set: { a: 1 } }, { sort: { _id: 1 } } as never), code: 40415, message: "BSON field 'update.updates.sort' is an unknown field." },
  { name: "sort on replaceOne", run: (db) => t(db).replaceOne({}, { a: 1 }, { sort: { _id: 1 } } as never), code: 40415, message: "BSON field 'update.updates.sort' is an unknown field." },
  { name: "a $-prefixed key inside _id", run: (db) => t(db).insertOne({ _id: { $a: 1 } } as never), code: 52, message: "_id fields may not contain '$'-prefixed fields: $a is not valid for storage." },
];

describe("refused with the server's code and wording", () => {
  test.each(refusals)("$name answers $code", async ({ run, code, message }) => {
    const db = freshDb();
    await t(db).insertOne({ _id: 1, s: "text", n: 1 });
    const err = await run(db).then(() => undefined, (e: { code?: number; message: string }) => e);
    expect(err, "the operation should fail").toBeDefined();
    expect({ code: err!.code, message: err!.message }).toEqual({ code, message: expect.stringContaining(message) });
    expect(await t(db).find().toArray()).toEqual([{ _id: 1, s: "text", n: 1 }]);
  });

  test("an index that exists is taken as a hint by name and by key pattern", async () => {
    const db = freshDb();
    await t(db).createIndex({ s: 1 });
    await t(db).insertOne({ _id: 1, s: "x" });
    expect(await t(db).find({}, { hint: "s_1" }).toArray()).toHaveLength(1);
    expect(await t(db).countDocuments({}, { hint: { s: 1 } })).toBe(1);
    expect(await t(db).find({}, { hint: { $natural: 1 } }).toArray()).toHaveLength(1);
  });
});

test("$currentDate stores a Timestamp or a Date as asked", async () => {
  const db = freshDb();
  await t(db).insertOne({ _id: 1 });
  await t(db).updateOne({ _id: 1 }, { $currentDate: { ts: { $type: "timestamp" }, d: { $type: "date" }, plain: true } });
  const doc = await t(db).findOne({ _id: 1 });
  expect(doc!.ts).toBeInstanceOf(Timestamp);
  expect(Math.abs((doc!.ts as Timestamp).t * 1000 - Date.now())).toBeLessThan(600000);
  expect(doc!.d).toBeInstanceOf(Date);
  expect(doc!.plain).toBeInstanceOf(Date);
});
