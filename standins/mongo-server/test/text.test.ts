// $text through the driver: the server's tokenising and stemming, phrases and negations, textScore and its errors.
import { describe, expect, test } from "vitest";
import type { Db, Document } from "mongodb";
import { serverError, serverForFile } from "./helpers.js";

const { freshDb } = serverForFile("text");

const articles = [
  { _id: 1, title: "Coffee shop", body: "The coffee shop roasts its own beans." },
  { _id: 2, title: "Tea", body: "Green teas and a cup of coffee." },
  { _id: 3, title: "Cafés of Lisbon", body: "Running between cafés, drinking espresso." },
  { _id: 4, title: "Baking", body: "Bread, BAKED daily; coffee-cake on Sundays." },
  { _id: 5, title: "Coffee", body: "coffee coffee coffee" },
];

async function seeded(db: Db) {
  const c = db.collection<Document>("a");
  await c.insertMany(articles);
  await c.createIndex({ title: "text", body: "text" }, { weights: { title: 10 } });
  return c;
}

const ids = (docs: Document[]) => docs.map((d) => d._id);

interface Case {
  name: string;
  search: Document;
  expected: number[];
}

// Ids in the order of their score, highest first.
const cases: Case[] = [
  { name: "a word matches its stem in either field, the heavier field scoring higher", search: { $search: "coffees" }, expected: [5, 1, 2, 4] },
  { name: "stemming joins run and running, bake and baked", search: { $search: "run bake" }, expected: [4, 3] },
  { name: "words are alternatives", search: { $search: "espresso bread" }, expected: [3, 4] },
  { name: "stop words alone find nothing", search: { $search: "the of and" }, expected: [] },
  { name: "a phrase must be there as written", search: { $search: '"coffee shop"' }, expected: [1] },
  { name: "a phrase with words finds only what holds the phrase", search: { $search: '"cup of coffee" beans' }, expected: [2] },
  { name: "a negated word rules documents out", search: { $search: "coffee -beans" }, expected: [5, 2, 4] },
  { name: "a negated phrase rules documents out", search: { $search: 'coffee -"coffee shop"' }, expected: [5, 2, 4] },
  { name: "negations alone find nothing", search: { $search: "-coffee" }, expected: [] },
  { name: "a hyphen inside a word splits it rather than negating", search: { $search: "coffee-cake" }, expected: [5, 1, 4, 2] },
  { name: "diacritics fold by default", search: { $search: "cafes" }, expected: [3] },
  { name: "$diacriticSensitive keeps them apart", search: { $search: "cafes", $diacriticSensitive: true }, expected: [] },
  { name: "$caseSensitive matches the case written", search: { $search: "BAKED", $caseSensitive: true }, expected: [4] },
  { name: "$caseSensitive leaves out other cases", search: { $search: "Baked", $caseSensitive: true }, expected: [] },
];

describe("$text", () => {
  test.each(cases)("$name", async ({ search, expected }) => {
    const c = await seeded(freshDb());
    const found = await c.find({ $text: search }, { projection: { score: { $meta: "textScore" } } }).sort({ score: { $meta: "textScore" } }).toArray();
    expect(ids(found)).toEqual(expected);
    for (let i = 1; i < found.length; i++) expect(found[i - 1].score).toBeGreaterThanOrEqual(found[i].score);
  });

  test("scores follow the server's formula: repeats halve, a term's share of the words and the field weight count", async () => {
    const c = await seeded(freshDb());
    const found = await c.find({ $text: { $search: "coffee" } }, { projection: { _id: 1, score: { $meta: "textScore" } } }).toArray();
    const score = Object.fromEntries(found.map((d) => [d._id, d.score]));
    // _id 5: title "Coffee" (1 word, weight 10): 10 × 1 × 1; body: 3 of 3 words, 1 + 1/2 + 1/4 = 1.75.
    expect(score[5]).toBeCloseTo(10 + 1.75, 10);
    // _id 1: title 1 of 2 words: 10 × 0.75; body "coffee shop roasts beans" (4 words without "the", "its", "own").
    expect(score[1]).toBeCloseTo(7.5 + 0.625, 10);
    // _id 2: body "green teas cup coffee": 1 of 4 words.
    expect(score[2]).toBeCloseTo(0.625, 10);
  });

  test("a find projection of only the score keeps every field; with inclusions it adds to them", async () => {
    const c = await seeded(freshDb());
    const [all] = await c.find({ $text: { $search: "espresso" } }, { projection: { score: { $meta: "textScore" } } }).toArray();
    expect(Object.keys(all)).toEqual(["_id", "title", "body", "score"]);
    const [some] = await c.find({ $text: { $search: "espresso" } }, { projection: { title: 1, score: { $meta: "textScore" } } }).toArray();
    expect(Object.keys(some)).toEqual(["_id", "title", "score"]);
    const [without] = await c.find({ $text: { $search: "espresso" } }, { projection: { body: 0, score: { $meta: "textScore" } } }).toArray();
    expect(Object.keys(without)).toEqual(["_id", "title", "score"]);
  });

  test("$text runs beside other conditions, in count, distinct, update and delete", async () => {
    const c = await seeded(freshDb());
    expect(ids(await c.find({ $text: { $search: "coffee" }, _id: { $gt: 2 } }).sort({ _id: 1 }).toArray())).toEqual([4, 5]);
    expect(ids(await c.find({ $and: [{ $text: { $search: "coffee" } }, { _id: { $lt: 3 } }] }).sort({ _id: 1 }).toArray())).toEqual([1, 2]);
    expect(await c.countDocuments({ $text: { $search: "coffee" } })).toBe(4);
    expect(await c.distinct("title", { $text: { $search: "espresso" } })).toEqual(["Cafés of Lisbon"]);
    expect((await c.updateMany({ $text: { $search: "tea" } }, { $set: { hot: true } })).modifiedCount).toBe(1);
    expect((await c.deleteMany({ $text: { $search: "bread" } })).deletedCount).toBe(1);
    expect(ids(await c.find({}).sort({ _id: 1 }).toArray())).toEqual([1, 2, 3, 5]);
  });

  test("an aggregation's first $match reads by the text index, and the score goes through later stages", async () => {
    const c = await seeded(freshDb());
    const found = await c.aggregate([
      { $match: { $text: { $search: "coffee" } } },
      { $addFields: { score: { $meta: "textScore" } } },
      { $project: { title: 1, score: 1, again: { $meta: "textScore" } } },
      { $sort: { score: -1 } },
      { $limit: 2 },
    ]).toArray();
    expect(ids(found)).toEqual([5, 1]);
    expect(found[0].again).toBe(found[0].score);
    const sorted = await c.aggregate([{ $match: { $text: { $search: "coffee" } } }, { $sort: { s: { $meta: "textScore" } } }, { $project: { _id: 1 } }]).toArray();
    expect(ids(sorted)).toEqual([5, 1, 2, 4]);
  });

  test("a wildcard text index takes every string; a document's language field and $language choose the stemming", async () => {
    const c = freshDb().collection<Document>("w");
    await c.insertMany([
      { _id: 1, meta: { notes: ["walking home"] } },
      { _id: 2, text: "walking", language: "none" },
      { _id: 3, n: 5 },
    ]);
    await c.createIndex({ "$**": "text" });
    expect(ids(await c.find({ $text: { $search: "walked" } }).toArray())).toEqual([1]);
    expect(ids(await c.find({ $text: { $search: "walking" } }).toArray())).toEqual([1]);
    expect(ids(await c.find({ $text: { $search: "walking", $language: "none" } }).toArray())).toEqual([2]);
  });

  test.each([
    { name: "$text without a text index", run: (db: Db) => db.collection("x").find({ $text: { $search: "a" } }).toArray(), code: 27 },
    { name: "$text in an aggregation without a text index", run: (db: Db) => db.collection("x").aggregate([{ $match: { $text: { $search: "a" } } }]).toArray(), code: 27 },
    { name: "$text after the first stage", run: (db: Db) => db.collection("a").aggregate([{ $limit: 1 }, { $match: { $text: { $search: "a" } } }]).toArray(), code: 17313 },
    { name: "$text inside $facet", run: (db: Db) => db.collection("a").aggregate([{ $facet: { x: [{ $match: { $text: { $search: "a" } } }] } }]).toArray(), code: 17313 },
    { name: "two $text", run: (db: Db) => db.collection("a").find({ $and: [{ $text: { $search: "a" } }, { $text: { $search: "b" } }] }).toArray(), code: 2 },
    { name: "$text under $nor", run: (db: Db) => db.collection("a").find({ $nor: [{ $text: { $search: "a" } }] }).toArray(), code: 2 },
    { name: "$text inside $elemMatch", run: (db: Db) => db.collection("a").find({ tags: { $elemMatch: { $text: { $search: "a" } } } }).toArray(), code: 2 },
    { name: "$search that is no string", run: (db: Db) => db.collection("a").find({ $text: { $search: 5 } }).toArray(), code: 2 },
    { name: "an unknown $language", run: (db: Db) => db.collection("a").find({ $text: { $search: "a", $language: "klingon" } }).toArray(), code: 2 },
    { name: "textScore without $text in find", run: (db: Db) => db.collection("a").find({}).sort({ s: { $meta: "textScore" } }).toArray(), code: 40218 },
    { name: "textScore without $text in aggregation", run: (db: Db) => db.collection("a").aggregate([{ $project: { s: { $meta: "textScore" } } }]).toArray(), code: 40218 },
    { name: "textScore after $group", run: (db: Db) => db.collection("a").aggregate([{ $match: { $text: { $search: "coffee" } } }, { $group: { _id: "$title" } }, { $project: { s: { $meta: "textScore" } } }]).toArray(), code: 40218 },
    { name: "a second text index", run: (db: Db) => db.collection("a").createIndex({ other: "text" }), code: 85 },
    { name: "a second text index on other keys", run: (db: Db) => db.collection("a").createIndex({ kind: 1, other: "text" }), code: 67 },
  ])("$name answers $code", async ({ run, code }) => {
    const db = freshDb();
    await seeded(db);
    expect((await serverError(run(db))).code).toBe(code);
  });
});
