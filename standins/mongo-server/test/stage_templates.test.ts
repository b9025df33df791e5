// Every stage template of the pipeline editor, filled in for the sample data, runs on the sample: the window
// and densify stages over the 12,000 orders once ran past the server's time limit or were refused. Each runs
// here under a limit five times the server's default, since two busy cores stretched a plain $group (2.5 s
// on a quiet machine) past the default's 60 s.
const TEMPLATE_LIMIT_MS = 300_000;
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Document, MongoClient } from "mongodb";
import { AGGREGATION_STAGE_TEMPLATES } from "../../../frontend/app/features/aggregation/aggregationView/stageTemplates.js";
import { startMongoServer, type RunningMongoServer } from "../src/index.js";
import { client } from "./helpers.js";

// Each template's stage with its placeholders filled, and the collection it runs on (orders unless named).
const filled: Record<string, { stage: Document; on?: string }> = {
  "match-basic": { stage: { $match: { status: "paid" } } },
  "match-comparison": { stage: { $match: { orderDate: { $gt: new Date("2023-06-01"), $lt: new Date("2023-07-01") } } } },
  "match-logical": { stage: { $match: { $or: [{ status: "paid" }, { "shipping.method": "express" }] } } },
  "match-regex": { stage: { $match: { status: { $regex: "^ship", $options: "i" } } } },
  "group-basic": { stage: { $group: { _id: "$status", count: { $sum: 1 } } } },
  "group-multiple": { stage: { $group: { _id: "$status", total: { $sum: "$total" }, average: { $avg: "$total" }, maximum: { $max: "$total" } } } },
  "group-compound": { stage: { $group: { _id: { status: "$status", method: "$shipping.method" }, count: { $sum: 1 } } } },
  "group-push": { stage: { $group: { _id: "$status", items: { $push: "$number" } } } },
  "project-include": { stage: { $project: { status: 1, total: 1 } } },
  "project-exclude": { stage: { $project: { items: 0, shipping: 0 } } },
  "project-rename": { stage: { $project: { state: "$status", _id: 0 } } },
  "project-computed": { stage: { $project: { label: { $concat: ["$status", " ", "$shipping.method"] } } } },
  "sort-single": { stage: { $sort: { total: -1 } } },
  "sort-multiple": { stage: { $sort: { status: 1, orderDate: -1 } } },
  "limit-basic": { stage: { $limit: 10 } },
  "skip-basic": { stage: { $skip: 10 } },
  "unwind-basic": { stage: { $unwind: "$items" } },
  "unwind-options": { stage: { $unwind: { path: "$items", includeArrayIndex: "line", preserveNullAndEmptyArrays: true } } },
  "lookup-equality": { stage: { $lookup: { from: "customers", localField: "customerId", foreignField: "_id", as: "customer" } } },
  "lookup-correlated": { stage: { $lookup: { from: "customers", let: { id: "$customerId" }, pipeline: [{ $match: { $expr: { $eq: ["$_id", "$$id"] } } }], as: "customer" } } },
  "lookup-uncorrelated": { stage: { $lookup: { from: "products", pipeline: [{ $match: { category: "books" } }], as: "books" } }, on: "customers" },
  "lookup-concise": { stage: { $lookup: { from: "customers", localField: "customerId", foreignField: "_id", pipeline: [{ $match: { "loyalty.tier": "gold" } }], as: "gold" } } },
  "addfields-basic": { stage: { $addFields: { reviewed: false } } },
  "addfields-computed": { stage: { $addFields: { size: { $add: ["$dimensions.w", "$dimensions.h"] } } }, on: "products" },
  "addfields-conditional": { stage: { $addFields: { big: { $cond: { if: { $gte: ["$total", 1000] }, then: "yes", else: "no" } } } } },
  "count-basic": { stage: { $count: "orders" } },
  "replaceroot-field": { stage: { $replaceRoot: { newRoot: "$shipping" } } },
  "replaceroot-merge": { stage: { $replaceRoot: { newRoot: { $mergeObjects: ["$shipping", "$$ROOT"] } } } },
  "merge-basic": { stage: { $merge: { into: "merged", whenMatched: "merge", whenNotMatched: "insert" } } },
  "merge-compound": { stage: { $merge: { into: { db: "shop", coll: "merged_by_number" }, on: ["_id", "number"], whenMatched: "replace", whenNotMatched: "insert" } } },
  "out-basic": { stage: { $out: "copied" } },
  "out-database": { stage: { $out: { db: "shop", coll: "copied_too" } } },
  "facet-basic": { stage: { $facet: { paid: [{ $match: { status: "paid" } }], byStatus: [{ $group: { _id: "$status", count: { $sum: 1 } } }] } } },
  "facet-pagination": { stage: { $facet: { metadata: [{ $count: "total" }], data: [{ $skip: 20 }, { $limit: 10 }] } } },
  "bucket-basic": { stage: { $bucket: { groupBy: "$total", boundaries: [0, 100, 1000], default: "more", output: { count: { $sum: 1 } } } } },
  "bucketauto-basic": { stage: { $bucketAuto: { groupBy: "$total", buckets: 5 } } },
  "sortbycount-basic": { stage: { $sortByCount: "$status" } },
  "unionwith-basic": { stage: { $unionWith: { coll: "customers" } } },
  "unionwith-pipeline": { stage: { $unionWith: { coll: "customers", pipeline: [{ $match: { "loyalty.tier": "gold" } }] } } },
  "set-basic": { stage: { $set: { reviewed: true } } },
  "unset-single": { stage: { $unset: "items" } },
  "unset-multiple": { stage: { $unset: ["items", "shipping"] } },
  "redact-basic": { stage: { $redact: { $cond: { if: { $eq: ["$status", "paid"] }, then: "$$DESCEND", else: "$$PRUNE" } } } },
  "sample-basic": { stage: { $sample: { size: 5 } } },
  "geonear-basic": { stage: { $geoNear: { near: { type: "Point", coordinates: [10.75, 59.91] }, distanceField: "distance", maxDistance: 2000000, spherical: true } }, on: "customers" },
  "graphlookup-basic": { stage: { $graphLookup: { from: "customers", startWith: "$customerId", connectFromField: "_id", connectToField: "_id", as: "chain" } } },
  "densify-basic": { stage: { $densify: { field: "total", range: { step: 100, bounds: "full" } } } },
  "fill-basic": { stage: { $fill: { sortBy: { orderDate: 1 }, output: { total: { method: "linear" } } } } },
  "setwindowfields-basic": { stage: { $setWindowFields: { partitionBy: "$status", sortBy: { orderDate: 1 }, output: { running: { $sum: "$total", window: { documents: ["unbounded", "current"] } } } } } },
};

let server: RunningMongoServer | undefined;
let mongo: MongoClient | undefined;

beforeAll(async () => {
  server = await startMongoServer({ port: 0, sample: true });
  mongo = client(server.uri);
  await mongo.connect();
});

afterAll(async () => {
  await mongo?.close();
  await server?.stop();
});

const templates = Object.values(AGGREGATION_STAGE_TEMPLATES).flat();

describe("the pipeline editor's stage templates over the sample", () => {
  test("every template has a filled-in form here", () => {
    expect(Object.keys(filled).sort()).toEqual(templates.map((t) => t.id).sort());
  });

  test.each(templates.map((t) => ({ id: t.id, name: t.name })))("$id ($name) runs", { timeout: TEMPLATE_LIMIT_MS + 60_000 }, async ({ id }) => {
    const { stage, on = "orders" } = filled[id];
    const results = await mongo!.db("shop").collection(on).aggregate([stage], { maxTimeMS: TEMPLATE_LIMIT_MS }).toArray();
    const writes = "$out" in stage || "$merge" in stage;
    expect(writes ? results : results.length).toEqual(writes ? [] : expect.any(Number));
    if (!writes && !("$match" in stage) && !("$redact" in stage)) expect(results.length).toBeGreaterThan(0);
  });
});
