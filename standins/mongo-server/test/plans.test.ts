// What mongosh and the explorer read of the server: the databases with their sizes, and explain's plans.
import { describe, expect, test } from "vitest";
import { Long, type Db } from "mongodb";
import { serverForFile } from "./helpers.js";

const { freshDb } = serverForFile("plans");

async function seeded(db: Db): Promise<void> {
  const t = db.collection("t");
  await t.insertMany([
    { _id: 1, a: 5, s: "kiwi", tags: ["x"] }, { _id: 2, a: Long.fromNumber(5), s: "apple" }, { _id: 3, a: 7.5, s: "fig", tags: ["x", "y"] },
    { _id: 4, a: "5", s: "lime" }, { _id: 5, s: "pear" }, { _id: 6, a: [5, 9], s: "plum" },
  ]);
  await t.createIndex({ a: 1 });
  await t.createIndex({ s: -1, a: 1 });
  await t.createIndex({ tags: 1 });
}

interface PlanCase {
  name: string;
  filter: object;
  stage: string;
  index?: string;
  bounds?: object;
  residual?: object;
  parsed: object;
  ids: number[];
}

const plans: PlanCase[] = [
  { name: "equality on an index's field", filter: { a: 5 }, stage: "IXSCAN", index: "a_1", bounds: { a: ["[5, 5]"] }, parsed: { a: { $eq: 5 } }, ids: [1, 2, 6] },
  {
    name: "a range, with the rest left to the fetch", filter: { a: { $gt: 5, $lte: 9 }, s: { $ne: "fig" } }, stage: "IXSCAN", index: "a_1",
    bounds: { a: ["(5, 9]"] }, residual: { s: { $ne: "fig" } }, parsed: { $and: [{ a: { $gt: 5 } }, { a: { $lte: 9 } }, { s: { $ne: "fig" } }] }, ids: [6],
  },
  { name: "an open range on a descending index", filter: { s: { $gte: "lime" } }, stage: "IXSCAN", index: "s_-1_a_1", bounds: { s: ['({}, "lime"]'], a: ["[MinKey, MaxKey]"] }, parsed: { s: { $gte: "lime" } }, ids: [4, 5, 6] },
  { name: "$in over an array field", filter: { tags: { $in: ["y", "x"] } }, stage: "IXSCAN", index: "tags_1", bounds: { tags: ['["x", "x"]', '["y", "y"]'] }, parsed: { tags: { $in: ["y", "x"] } }, ids: [1, 3] },
  { name: "equality preferred to a range", filter: { a: { $gt: 1 }, s: "plum" }, stage: "IXSCAN", index: "s_-1_a_1", bounds: { s: ['["plum", "plum"]'], a: ["[MinKey, MaxKey]"] }, residual: { a: { $gt: 1 } }, parsed: { $and: [{ a: { $gt: 1 } }, { s: { $eq: "plum" } }] }, ids: [6] },
  { name: "_id alone", filter: { _id: 3 }, stage: "IDHACK", parsed: { _id: { $eq: 3 } }, ids: [3] },
  { name: "a field no index has", filter: { b: { $exists: false }, s: { $regex: "^p" } }, stage: "COLLSCAN", parsed: { $and: [{ b: { $exists: false } }, { s: { $regex: "^p" } }] }, ids: [5, 6] },
];

describe("explain says which plan serves the filter, and the query runs by it", () => {
  test.each(plans)("$name: $stage", async ({ filter, stage, index, bounds, residual, parsed, ids }) => {
    const db = freshDb();
    await seeded(db);
    const t = db.collection("t");
    const plan = await t.find(filter).explain("executionStats");
    const winning = plan.queryPlanner.winningPlan;
    const scan = winning.stage === "FETCH" ? winning.inputStage : winning;
    expect(scan.stage).toBe(stage);
    expect(plan.queryPlanner.parsedQuery).toEqual(parsed);
    if (index) {
      expect({ indexName: scan.indexName, indexBounds: scan.indexBounds, filter: winning.filter }).toEqual({ indexName: index, indexBounds: bounds, filter: residual });
      expect(plan.executionStats.totalDocsExamined).toBeLessThan(6);
    }
    expect(plan.executionStats.nReturned).toBe(ids.length);
    expect((await t.find(filter).toArray()).map((d) => d._id).sort()).toEqual(ids);
    expect(await t.countDocuments(filter)).toBe(ids.length);
  });

  test("an index follows updates and deletes", async () => {
    const db = freshDb();
    await seeded(db);
    const t = db.collection("t");
    await t.updateOne({ _id: 1 }, { $set: { a: 8 } });
    await t.deleteOne({ _id: 2 });
    await t.insertOne({ _id: 7, a: 5 });
    expect((await t.find({ a: 5 }).toArray()).map((d) => d._id)).toEqual([6, 7]);
    expect((await t.find({ a: { $gte: 7.5 } }).toArray()).map((d) => d._id)).toEqual([1, 3, 6]);
    expect(await t.updateMany({ a: 5 }, { $inc: { n: 1 } })).toMatchObject({ matchedCount: 2 });
    expect(await t.deleteMany({ a: { $lt: 8 } })).toMatchObject({ deletedCount: 3 });
  });

  test("an aggregation's leading $match is planned the same way", async () => {
    const db = freshDb();
    await seeded(db);
    const plan = await db.collection("t").aggregate([{ $match: { a: 5 } }, { $count: "n" }]).explain("queryPlanner");
    expect(plan.queryPlanner.winningPlan.inputStage).toMatchObject({ stage: "IXSCAN", indexName: "a_1" });
  });
});

test("show dbs lists admin, config and local beside the user's databases, sized in whole 4 KiB blocks", async () => {
  const db = freshDb();
  await db.collection("t").insertOne({ _id: 1, pad: "x".repeat(5000) });
  const { databases, totalSize } = await db.admin().listDatabases();
  const names = databases.map((d) => d.name);
  expect(names).toEqual(expect.arrayContaining(["admin", "config", "local", db.databaseName]));
  expect(names).toEqual([...names].sort());
  const size = (name: string) => databases.find((d) => d.name === name)!.sizeOnDisk!;
  // two blocks of data, two of the _id index (4 KiB and 16 bytes a document)
  expect(size(db.databaseName)).toBe(4 * 4096);
  expect(size("config")).toBe(3 * 4096);
  for (const d of databases) expect(Number(d.sizeOnDisk) % 4096).toBe(0);
  expect(totalSize).toBe(databases.reduce((n, d) => n + Number(d.sizeOnDisk), 0));
});
