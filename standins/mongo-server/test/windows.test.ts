// $setWindowFields (the stand-in's own one-pass windows, and mingo's for the other shapes) and $densify over
// decimals, through the driver on a small fixture.
import { describe, expect, test } from "vitest";
import { Decimal128, type Document } from "mongodb";
import { serverForFile } from "./helpers.js";

const { freshDb } = serverForFile("windows");

const d = (s: string) => Decimal128.fromString(s);

// Two shops, days 1-4 in a, 1-2 in b; a's day 2 and 3 sold the same.
const sales = [
  { _id: 1, shop: "a", day: 1, sold: 5, price: d("0.10") },
  { _id: 2, shop: "a", day: 2, sold: 7, price: d("0.20") },
  { _id: 3, shop: "a", day: 3, sold: 7, price: d("0.30") },
  { _id: 4, shop: "a", day: 4, sold: 1, price: d("0.40") },
  { _id: 5, shop: "b", day: 1, sold: 2, price: d("1.00") },
  { _id: 6, shop: "b", day: 2, sold: 3, price: d("2.50") },
];

interface Case {
  name: string;
  output: Document;
  sortBy?: Document;
  // The output field of _id 1 to 6.
  expected: unknown[];
}

const cases: Case[] = [
  { name: "a running sum of decimals stays exact", output: { $sum: "$price", window: { documents: ["unbounded", "current"] } }, expected: [d("0.10"), d("0.30"), d("0.60"), d("1.00"), d("1.00"), d("3.50")] },
  { name: "a sliding average over the neighbours", output: { $avg: "$sold", window: { documents: [-1, 1] } }, expected: [6, 19 / 3, 5, 4, 2.5, 2.5] },
  { name: "a sum to the partition's end", output: { $sum: "$sold", window: { documents: ["current", "unbounded"] } }, expected: [20, 15, 8, 1, 5, 3] },
  { name: "the next two only", output: { $sum: "$sold", window: { documents: [1, 2] } }, expected: [14, 8, 1, 0, 3, 0] },
  { name: "the whole partition's maximum", output: { $max: "$sold" }, expected: [7, 7, 7, 7, 3, 3] },
  { name: "a count of the window", output: { $count: {}, window: { documents: ["unbounded", "current"] } }, expected: [1, 2, 3, 4, 1, 2] },
  { name: "the values of the window collected", output: { $push: "$day", window: { documents: [-1, 0] } }, expected: [[1], [1, 2], [2, 3], [3, 4], [1], [1, 2]] },
  { name: "the minimum so far", output: { $min: "$sold", window: { documents: ["unbounded", "current"] } }, expected: [5, 5, 5, 1, 2, 2] },
  { name: "the document's number", output: { $documentNumber: {} }, expected: [1, 2, 3, 4, 1, 2] },
  { name: "rank with ties", output: { $rank: {} }, sortBy: { sold: -1 }, expected: [3, 1, 1, 4, 2, 1] },
  { name: "dense rank with ties", output: { $denseRank: {} }, sortBy: { sold: -1 }, expected: [2, 1, 1, 3, 2, 1] },
  { name: "the previous day's sales, with a default", output: { $shift: { output: "$sold", by: -1, default: 0 } }, expected: [0, 5, 7, 7, 0, 2] },
  { name: "a range window, left to mingo", output: { $sum: "$sold", window: { range: [-1, 0] } }, sortBy: { day: 1 }, expected: [5, 12, 14, 8, 2, 5] },
];

describe("$setWindowFields", () => {
  test.each(cases)("$name", async ({ output, sortBy = { day: 1 }, expected }) => {
    const c = freshDb().collection<Document>("s");
    await c.insertMany(sales);
    const out = await c.aggregate([{ $setWindowFields: { partitionBy: "$shop", sortBy, output: { "w.v": output } } }]).toArray();
    // Partitions come in their key's order, each in its sort order.
    if (sortBy.day === 1) expect(out.map((x) => x._id)).toEqual([1, 2, 3, 4, 5, 6]);
    const byId = new Map(out.map((x) => [x._id, x.w.v]));
    expect(sales.map((s) => byId.get(s._id))).toEqual(expected);
  });

  test("a running total over one large partition answers in time", async () => {
    const c = freshDb().collection<Document>("big");
    await c.insertMany(Array.from({ length: 5000 }, (_, i) => ({ _id: i, n: 1 })));
    const out = await c.aggregate([{ $setWindowFields: { sortBy: { _id: 1 }, output: { total: { $sum: "$n", window: { documents: ["unbounded", "current"] } } } } }], { maxTimeMS: 20000 }).toArray();
    expect(out.at(-1)).toEqual({ _id: 4999, n: 1, total: 5000 });
  });
});

describe("$densify", () => {
  test.each([
    { name: "a decimal field with a whole step", range: { step: 1, bounds: "full" }, expected: ["0.50", "1.50", "2.50", "3.25"] },
    { name: "a decimal step within bounds", range: { step: d("0.25"), bounds: [d("0.50"), d("1.50")] }, expected: ["0.50", "0.75", "1.00", "1.25", "3.25"] },
  ])("$name", async ({ range, expected }) => {
    const c = freshDb().collection<Document>("p");
    await c.insertMany([{ _id: 1, price: d("0.50") }, { _id: 2, price: d("3.25") }]);
    const out = await c.aggregate([{ $densify: { field: "price", range } }, { $project: { _id: 0, price: 1 } }]).toArray();
    expect(out.map((x) => x.price)).toEqual(expected.map(d));
  });
});
