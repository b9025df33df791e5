// Number kinds and value comparison, where mingo alone knows only JavaScript numbers.
import { describe, expect, test } from "vitest";
import { Decimal128, Double, Long, ObjectId, type Document } from "bson";
import { compareValues } from "../src/bson/values.js";
import { add, multiply } from "../src/bson/numeric.js";
import { compileFilter, runPipeline } from "../src/engine/query.js";
import { applyUpdate } from "../src/engine/writes.js";

const kindAndText = (v: unknown) => [v !== null && typeof v === "object" ? v.constructor.name : typeof v, String(v)];

describe("comparison follows the server's BSON order", () => {
  // Each pair is [smaller, larger] in the order of MongoDB's comparison/sort specification.
  test.each([
    ["null before numbers", null, 0],
    ["int before a larger long", 5, Long.fromNumber(6)],
    ["long beyond 2^53 by its exact value", Long.fromString("9007199254740992"), Long.fromString("9007199254740993")],
    ["double between ints", 1, 1.5],
    ["decimal by value, not by text", Decimal128.fromString("9.5"), Decimal128.fromString("10")],
    ["numbers before strings", Decimal128.fromString("1e10"), "0"],
    ["strings before objects", "z", { a: 1 }],
    ["objects before arrays", { a: 1 }, [0]],
    ["arrays before ObjectId", [1], new ObjectId()],
    ["ObjectId before booleans", new ObjectId(), false],
    ["false before true", false, true],
    ["booleans before dates", true, new Date(0)],
  ])("%s", (_name, smaller, larger) => {
    expect(compareValues(smaller, larger)).toBe(-1);
    expect(compareValues(larger, smaller)).toBe(1);
  });

  test.each([
    ["int and double", 5, new Double(5)],
    ["int and long", 5, Long.fromNumber(5)],
    ["int and decimal with trailing zeros", 5, Decimal128.fromString("5.00")],
  ])("%s of equal value compare equal", (_name, a, b) => {
    expect(compareValues(a, b)).toBe(0);
  });

  test("filters compare across number kinds where mingo alone would not", () => {
    const docs: Document[] = [{ v: Long.fromNumber(7) }, { v: new Double(7) }, { v: Decimal128.fromString("7.0") }, { v: 6 }, { v: "7" }];
    expect(docs.filter(compileFilter({ v: 7 })).length).toBe(3);
    expect(docs.filter(compileFilter({ v: { $gte: Long.fromNumber(7) } })).length).toBe(3);
    expect(docs.filter(compileFilter({ v: { $in: [Decimal128.fromString("6")] } }))).toEqual([{ v: 6 }]);
  });

  test("$match and $sort stages use the same comparison", () => {
    const docs: Document[] = [{ v: "7" }, { v: Decimal128.fromString("7.5") }, { v: Long.fromNumber(7) }, { v: 6 }, { v: null }];
    const out = runPipeline(docs, [{ $match: { v: { $gte: 6 } } }, { $sort: { v: -1 } }], { resolve: () => [] });
    expect(out.map((d) => String(d.v))).toEqual(["7.5", "7", "6"]);
  });
});

describe("arithmetic keeps number kinds", () => {
  test.each([
    ["int + int overflows to long", 2147483647, 1, ["Long", "2147483648"]],
    ["long + int stays an exact long", Long.fromString("9007199254740993"), 2, ["Long", "9007199254740995"]],
    ["int + double is a double", 1, 0.5, ["number", "1.5"]],
    ["whole double stays a double", new Double(2), 1, ["Double", "3"]],
    ["decimal + double is an exact decimal", Decimal128.fromString("0.10"), 0.2, ["Decimal128", "0.30"]],
  ])("add: %s", (_name, a, b, expected) => {
    expect(kindAndText(add(a, b))).toEqual(expected);
  });

  test("multiply decimals exactly", () => {
    expect(kindAndText(multiply(Decimal128.fromString("74.91"), 3))).toEqual(["Decimal128", "224.73"]);
  });

  test("$inc and $mul through an update keep kinds and exactness", () => {
    const doc = { _id: 1, n: Long.fromString("9007199254740993"), price: Decimal128.fromString("19.99"), count: 2147483647 };
    const next = applyUpdate(doc, { q: {}, u: { $inc: { n: 1, count: 1, fresh: 5 }, $mul: { price: 2 } } }, false);
    expect(Object.fromEntries(Object.entries(next).map(([k, v]) => [k, kindAndText(v)]))).toEqual({
      _id: ["number", "1"], n: ["Long", "9007199254740994"], price: ["Decimal128", "39.98"], count: ["Long", "2147483648"], fresh: ["number", "5"],
    });
  });

  test("a whole-valued double takes part in pipeline arithmetic", () => {
    const [out] = runPipeline([{ price: new Double(10), qty: 3 }], [{ $project: { _id: 0, total: { $multiply: ["$price", "$qty"] } } }], { resolve: () => [] });
    expect(out).toEqual({ total: 30 });
  });

  test("a pipeline update leaves the kinds of the fields it does not touch", () => {
    const next = applyUpdate({ _id: 1, whole: new Double(4) }, { q: {}, u: [{ $set: { added: 1 } }] }, false);
    expect(kindAndText(next.whole)).toEqual(["Double", "4"]);
  });

  test("$sum, $avg, $min and $max in $group handle decimals and longs", () => {
    const docs = [{ t: Decimal128.fromString("0.10") }, { t: Decimal128.fromString("0.20") }, { t: Long.fromNumber(1) }, { t: "skip" }];
    const [out] = runPipeline(docs, [{ $group: { _id: null, sum: { $sum: "$t" }, min: { $min: "$t" }, max: { $max: "$t" }, n: { $sum: 1 } } }], { resolve: () => [] });
    // $max compares across types: the string sorts above all numbers.
    expect([kindAndText(out.sum), kindAndText(out.min), out.max, out.n]).toEqual([["Decimal128", "1.30"], ["Decimal128", "0.10"], "skip", 4]);
  });
});
