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

describe("numbers beyond 2^53 compare by their exact value", () => {
  const long = (s: string) => Long.fromString(s);
  const TWO_53 = "9007199254740992";
  const TWO_53_PLUS_1 = "9007199254740993";
  const docs: Document[] = [
    { _id: 1, v: long(TWO_53) },
    { _id: 2, v: long(TWO_53_PLUS_1) },
    { _id: 3, v: 9007199254740992 },
    { _id: 4, v: long("9007199254740994") },
    { _id: 5, v: long("-9007199254740993") },
    { _id: 6, v: -9007199254740992 },
    { _id: 7, v: Decimal128.fromString(TWO_53_PLUS_1) },
    { _id: 8, v: 5 },
    { _id: 9, v: long("9223372036854775807") },
    { _id: 10, v: ["arr", long(TWO_53_PLUS_1)] },
  ];
  const idsOf = (filter: Document) => docs.filter(compileFilter(filter)).map((d) => d._id);

  test.each([
    ["a Long past 2^53 is not its nearest double", { v: long(TWO_53_PLUS_1) }, [2, 7, 10]],
    ["a Long at 2^53 equals the double 2^53", { v: long(TWO_53) }, [1, 3]],
    ["the double 2^53 equals the Long 2^53 only", { v: 9007199254740992 }, [1, 3]],
    ["a Decimal128 equals the Long of its value", { v: { $eq: Decimal128.fromString(TWO_53_PLUS_1) } }, [2, 7, 10]],
    ["$ne", { v: { $ne: long(TWO_53_PLUS_1) } }, [1, 3, 4, 5, 6, 8, 9]],
    ["$gt a double", { v: { $gt: 9007199254740992 } }, [2, 4, 7, 9, 10]],
    ["$gte a Long", { v: { $gte: long(TWO_53_PLUS_1) } }, [2, 4, 7, 9, 10]],
    ["$lt a Long", { v: { $lt: long(TWO_53_PLUS_1) } }, [1, 3, 5, 6, 8]],
    ["$lte a negative Long", { v: { $lte: long("-9007199254740993") } }, [5]],
    ["$lt a negative double", { v: { $lt: -9007199254740992 } }, [5]],
    ["$gt and $lt around one Long", { v: { $gt: long(TWO_53), $lt: long("9007199254740994") } }, [2, 7, 10]],
    ["$in", { v: { $in: [long(TWO_53_PLUS_1), 5] } }, [2, 7, 8, 10]],
    ["$nin", { v: { $nin: [long(TWO_53), long(TWO_53_PLUS_1)] } }, [4, 5, 6, 8, 9]],
    ["a string range passes over numbers", { v: { $gt: "a" } }, [10]],
  ])("%s", (_name, filter, expected) => {
    expect(idsOf(filter)).toEqual(expected);
  });

  test("$type still sees the Longs the comparison keeps exact", () => {
    expect(idsOf({ v: { $type: "long" } })).toEqual(expect.arrayContaining([1, 2, 4, 5, 9, 10]));
    expect(idsOf({ v: { $type: "decimal" } })).toContain(7);
  });

  test("$in without an array is the server's error", () => {
    expect(() => compileFilter({ v: { $in: long(TWO_53) } })).toThrow("$in needs an array");
  });

  test.each([
    ["ascending", 1, [5, 6, 8, 1, 3, 2, 7, 10, 4, 9]],
    // Descending, the array sorts by its largest element, the string.
    ["descending", -1, [10, 9, 4, 2, 7, 1, 3, 8, 6, 5]],
  ])("a %s sort orders them exactly", (_name, dir, expected) => {
    expect(runPipeline(docs, [{ $sort: { v: dir } }], { resolve: () => [] }).map((d) => d._id)).toEqual(expected);
  });

  test.each([
    ["$expr in a filter", [{ $match: { $expr: { $gt: ["$v", 9007199254740992] } } }], [2, 4, 7, 9, 10]],
    ["$expr against a small number", [{ $match: { $expr: { $lt: ["$v", 6] } } }], [5, 6, 8]],
    ["an expression in $project", [{ $project: { big: { $gte: ["$v", long(TWO_53_PLUS_1)] } } }, { $match: { big: true } }], [2, 4, 7, 9, 10]],
    ["$cmp", [{ $project: { c: { $cmp: ["$v", long(TWO_53)] } } }, { $match: { c: 0 } }], [1, 3]],
  ])("aggregation expressions compare exactly: %s", (_name, pipeline, expected) => {
    expect(runPipeline(docs, pipeline as Document[], { resolve: () => [] }).map((d) => d._id)).toEqual(expected);
  });

  test("$match in a pipeline keeps the exact comparison", () => {
    const out = runPipeline(docs, [{ $match: { v: long(TWO_53_PLUS_1) } }], { resolve: () => [] });
    expect(out.map((d) => d._id)).toEqual([2, 7, 10]);
  });
});
