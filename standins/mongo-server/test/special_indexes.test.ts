// Geospatial queries over a 2dsphere index, as a 7.0 server answers them (distances in meters), and text indexes.
import { describe, expect, test } from "vitest";
import type { Db } from "mongodb";
import { serverError, serverForFile } from "./helpers.js";

const { freshDb } = serverForFile("geo");

// Oslo's centre and places at known great-circle distances from it.
const OSLO = { type: "Point", coordinates: [10.7522, 59.9139] };
const places = [
  { _id: "oslo", kind: "city", loc: OSLO },
  { _id: "bergen", kind: "city", loc: { type: "Point", coordinates: [5.3221, 60.3913] } },
  { _id: "drammen", kind: "town", loc: { type: "Point", coordinates: [10.2045, 59.7441] } },
  { _id: "road", kind: "road", loc: { type: "LineString", coordinates: [[10.0, 59.0], [10.5, 59.5]] } },
];

async function seeded(db: Db) {
  await db.collection("p").insertMany(places as never[]);
  await db.collection("p").createIndex({ loc: "2dsphere" });
  return db.collection("p");
}

interface Case {
  name: string;
  run: (db: Db) => Promise<unknown>;
  expected: unknown;
}

const cases: Case[] = [
  {
    name: "$geoNear orders by distance, sets it and keeps to maxDistance and query",
    run: async (db) => (await (await seeded(db)).aggregate([
      { $geoNear: { near: OSLO, distanceField: "dist.m", maxDistance: 100000, query: { kind: { $ne: "road" } }, spherical: true, includeLocs: "at" } },
      { $project: { km: { $round: [{ $divide: ["$dist.m", 1000] }, 0] }, at: "$at.type" } },
    ]).toArray()),
    expected: [{ _id: "oslo", km: 0, at: "Point" }, { _id: "drammen", km: 36, at: "Point" }],
  },
  {
    name: "$near with $maxDistance answers nearest first",
    run: async (db) => (await (await seeded(db)).find({ loc: { $near: { $geometry: OSLO, $maxDistance: 400000 } } }).toArray()).map((d) => d._id),
    expected: ["oslo", "drammen", "road", "bergen"],
  },
  {
    name: "$nearSphere with $minDistance leaves out the near ones",
    run: async (db) => (await (await seeded(db)).find({ loc: { $nearSphere: { $geometry: OSLO, $minDistance: 40000 } } }).toArray()).map((d) => d._id),
    expected: ["road", "bergen"],
  },
  {
    name: "$geoWithin a polygon and a $centerSphere",
    run: async (db) => {
      const p = await seeded(db);
      const box = { type: "Polygon", coordinates: [[[9, 59], [11, 59], [11, 60.5], [9, 60.5], [9, 59]]] };
      return [
        (await p.find({ loc: { $geoWithin: { $geometry: box } } }).toArray()).map((d) => d._id),
        (await p.find({ loc: { $geoWithin: { $centerSphere: [[10.7522, 59.9139], 50 / 6378.1] } } }).toArray()).map((d) => d._id),
      ];
    },
    expected: [["oslo", "drammen", "road"], ["oslo", "drammen"]],
  },
  {
    name: "$geoIntersects a polygon",
    run: async (db) => (await (await seeded(db)).find({ loc: { $geoIntersects: { $geometry: { type: "Polygon", coordinates: [[[10.4, 59.4], [10.6, 59.4], [10.6, 59.6], [10.4, 59.6], [10.4, 59.4]]] } } } }).toArray()).map((d) => d._id),
    expected: ["road"],
  },
];

describe("geospatial queries", () => {
  test.each(cases)("$name", async ({ run, expected }) => {
    expect(await run(freshDb())).toEqual(expected);
  });

  test.each([
    { name: "$geoNear without a geo index", run: (db: Db) => db.collection("x").aggregate([{ $geoNear: { near: OSLO, distanceField: "d" } }]).toArray(), code: 27 },
    { name: "$near without a geo index", run: (db: Db) => db.collection("x").find({ loc: { $near: { $geometry: OSLO } } }).toArray(), code: 291 },
    { name: "$geoNear after the first stage", run: (db: Db) => db.collection("x").aggregate([{ $match: {} }, { $geoNear: { near: OSLO, distanceField: "d" } }]).toArray(), code: 40602 },
    { name: "$near in a count", run: (db: Db) => db.collection("x").countDocuments({ loc: { $near: { $geometry: OSLO } } }), code: 2 },
  ])("$name answers $code", async ({ run, code }) => {
    const db = freshDb();
    await db.collection("x").insertOne({ _id: 1, loc: OSLO });
    expect((await serverError(run(db))).code).toBe(code);
  });
});

describe("text indexes", () => {
  test("list as the server keeps them, with their weights, and survive a second creation", async () => {
    const db = freshDb();
    const t = db.collection("t");
    expect(await t.createIndex({ title: "text", body: "text" }, { weights: { title: 5 } })).toBe("title_text_body_text");
    expect(await t.createIndex({ title: "text", body: "text" }, { weights: { title: 5 } })).toBe("title_text_body_text");
    const text = (await t.listIndexes().toArray()).find((i) => i.name === "title_text_body_text");
    expect(text).toEqual({
      v: 2, key: { _fts: "text", _ftsx: 1 }, name: "title_text_body_text", weights: { title: 5, body: 1 },
      default_language: "english", language_override: "language", textIndexVersion: 3,
    });
  });
});
