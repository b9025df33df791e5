// Values that compare equal are one key wherever the server keys by value: groups, distinct, sets, unique indexes,
// joins and buckets. Expected values follow MongoDB 7.0's comparison rules, through the official driver.
import { describe, expect, test } from "vitest";
import { Binary, Decimal128, Double, Int32, Long, type Db, type Document } from "mongodb";
import { serverError, serverForFile } from "./helpers.js";

const { freshDb } = serverForFile("equality");
const dec = (s: string) => Decimal128.fromString(s);
const long = (s: string) => Long.fromString(s);
const TWO_53 = "9007199254740992";
const TWO_53_PLUS_1 = "9007199254740993";

// A value as its BSON kind and text, so that a test sees which of the equal values a key kept.
function shown(v: unknown): unknown {
  if (Array.isArray(v)) return v.map(shown);
  if (v === null || typeof v !== "object") return v;
  const kind = (v as object).constructor.name;
  if (kind === "Object") return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, shown(x)]));
  return `${kind}(${String(v)})`;
}

async function withValues(values: unknown[]): Promise<Db> {
  const db = freshDb();
  await db.collection("t").insertMany(values.map((v, i) => (v === undefined ? { _id: i } : { _id: i, v })));
  return db;
}

// Values come back with their kinds, unless a test looks at an error's code.
async function aggregate(db: Db, pipeline: Document[], kinds = true): Promise<Document[]> {
  return db.collection("t").aggregate(pipeline, { promoteValues: !kinds }).toArray();
}

describe("$group keys by value across number kinds", () => {
  test.each([
    ["int, long, double and decimal 5 are one group that keeps the first kind",
      [new Int32(5), Long.fromNumber(5), new Double(5), dec("5"), dec("5.0")], [["Int32(5)", 5]]],
    ["the first value seen names the group", [Long.fromNumber(5), new Int32(5), dec("5.00")], [["Long(5)", 3]]],
    ["decimal 0.1 is not the double 0.1, but is decimal 0.10", [dec("0.1"), 0.1, dec("0.10")], [["Decimal128(0.1)", 2], ["Double(0.1)", 1]]],
    ["a decimal equal to a double's binary value joins it", [0.5, dec("0.500")], [["Double(0.5)", 2]]],
    ["NaN is one group, whichever kind", [NaN, dec("NaN")], [["Double(NaN)", 2]]],
    ["-0 is 0", [new Double(-0), new Int32(0), dec("-0.00")], [["Double(0)", 3]]],
    ["a long past 2^53 is not its nearest double", [long(TWO_53_PLUS_1), 9007199254740992, long(TWO_53)], [["Double(9007199254740992)", 2], [`Long(${TWO_53_PLUS_1})`, 1]]],
    ["a decimal past 2^53 joins the long of its value", [dec(TWO_53_PLUS_1), long(TWO_53_PLUS_1)], [[`Decimal128(${TWO_53_PLUS_1})`, 2]]],
    ["a decimal beyond the doubles is no infinity", [dec("1E+400"), Infinity, dec("Infinity")], [["Decimal128(1E+400)", 1], ["Double(Infinity)", 2]]],
    ["documents holding equal numbers are one group", [{ a: new Int32(1), b: [Long.fromNumber(2)] }, { a: new Double(1), b: [dec("2.0")] }],
      [[{ a: "Int32(1)", b: ["Long(2)"] }, 2]]],
    ["field order still tells documents apart", [{ a: 1, b: 2 }, { b: 2, a: 1 }], [[{ a: "Int32(1)", b: "Int32(2)" }, 1], [{ b: "Int32(2)", a: "Int32(1)" }, 1]]],
    ["null and a missing value are one group", [null, undefined], [[null, 2]]],
  ])("%s", async (_name, values, expected) => {
    const db = await withValues(values);
    const out = await aggregate(db, [{ $group: { _id: "$v", n: { $sum: 1 } } }]);
    const groups = out.map((g) => [shown(g._id), Number(g.n)]);
    expect(groups.sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)))).toEqual(expected);
  });

  test("$sortByCount counts equal values as one", async () => {
    const db = await withValues([new Int32(7), Long.fromNumber(7), new Double(7), 8]);
    const out = await aggregate(db, [{ $sortByCount: "$v" }]);
    expect(out.map((d) => [shown(d._id), Number(d.count)])).toEqual([["Int32(7)", 3], ["Int32(8)", 1]]);
  });

  test("accumulators see every document of the merged group", async () => {
    const db = freshDb();
    await db.collection("t").insertMany([{ k: new Int32(1), x: 1 }, { k: Long.fromNumber(1), x: 2 }, { k: dec("1"), x: 3 }]);
    const out = await aggregate(db, [{ $group: { _id: "$k", xs: { $push: "$x" }, total: { $sum: "$x" } } }]);
    expect(out.map((d) => [shown(d._id), shown(d.xs), shown(d.total)])).toEqual([["Int32(1)", ["Int32(1)", "Int32(2)", "Int32(3)"], "Int32(6)"]]);
  });
});

describe("distinct and the set operators key by value", () => {
  test("distinct gives one value for equal numbers", async () => {
    const db = await withValues([new Int32(5), Long.fromNumber(5), dec("5.0"), [new Double(5), 0.1], dec("0.1"), NaN, dec("NaN")]);
    const values = await db.command({ distinct: "t", key: "v" }, { promoteValues: false });
    expect(shown(values.values)).toEqual(["Double(NaN)", "Decimal128(0.1)", "Double(0.1)", "Int32(5)"]);
  });

  test.each([
    ["$addToSet", { $addToSet: "$v" }, [new Int32(3), Long.fromNumber(3), dec("3.00"), 0.1, dec("0.1")], ["Int32(3)", "Double(0.1)", "Decimal128(0.1)"]],
  ])("%s in $group", async (_name, accumulator, values, expected) => {
    const db = await withValues(values);
    const [out] = await aggregate(db, [{ $group: { _id: null, set: accumulator } }]);
    expect(shown(out.set)).toEqual(expected);
  });

  test.each([
    ["$setUnion", { $setUnion: [[new Int32(1), Long.fromNumber(2)], [new Double(1), dec("2"), dec("0.1")]] }, ["Int32(1)", "Long(2)", "Decimal128(0.1)"]],
    ["$setUnion of one operand", { $setUnion: [[Long.fromNumber(4), new Int32(4)]] }, ["Long(4)"]],
    ["$setIntersection", { $setIntersection: [[new Int32(1), 0.1, long(TWO_53_PLUS_1)], [Long.fromNumber(1), dec("0.1"), dec(TWO_53_PLUS_1)]] },
      ["Int32(1)", `Long(${TWO_53_PLUS_1})`]],
    ["$setDifference", { $setDifference: [[new Int32(1), new Int32(2), 0.1], [dec("1.0"), dec("0.1")]] }, ["Int32(2)", "Double(0.1)"]],
    ["$setEquals", { $setEquals: [[new Int32(1), Long.fromNumber(2)], [dec("2"), new Double(1), new Int32(1)]] }, true],
    ["$setEquals tells 0.1 kinds apart", { $setEquals: [[0.1], [dec("0.1")]] }, false],
    ["$setIsSubset", { $setIsSubset: [[Long.fromNumber(5), dec("NaN")], [new Int32(5), NaN]] }, true],
    ["$setUnion with a null operand", { $setUnion: [[new Int32(1)], null] }, null],
    ["$in", { $in: [Long.fromNumber(9), [new Double(9)]] }, true],
    ["$in tells 0.1 kinds apart", { $in: [dec("0.1"), [0.1]] }, false],
    ["$indexOfArray", { $indexOfArray: [[0.1, new Int32(7), Long.fromNumber(7)], dec("7.0")] }, "Int32(1)"],
    ["$indexOfArray from a start", { $indexOfArray: [[new Int32(7), 0.1, Long.fromNumber(7)], dec("7.0"), 1] }, "Int32(2)"],
    ["$indexOfArray of a null array", { $indexOfArray: [null, 1] }, null],
  ])("%s", async (_name, expression, expected) => {
    const db = await withValues([0]);
    const [out] = await aggregate(db, [{ $project: { _id: 0, r: expression } }]);
    expect(shown(out.r)).toEqual(expected);
  });
});

describe("filters compare decimals exactly also within the doubles' range", () => {
  test.each([
    ["equality", { v: dec("0.1") }, ["dec0.1", "dec0.10"]],
    ["equality with the double", { v: 0.1 }, ["double0.1"]],
    ["a whole decimal equals the int", { v: dec("5.0") }, ["int5", "long5"]],
    ["$in", { v: { $in: [dec("0.10"), new Int32(5)] } }, ["dec0.1", "dec0.10", "int5", "long5"]],
    ["$nin", { v: { $nin: [0.1, Long.fromNumber(5)] } }, ["dec0.1", "dec0.10"]],
    ["$all", { v: { $all: [dec("0.1")] } }, ["dec0.1", "dec0.10"]],
    ["decimal 0.1 lies below the double 0.1", { v: { $gt: 0, $lt: 0.1 } }, ["dec0.1", "dec0.10"]],
    ["$expr arithmetic still takes decimals", { $expr: { $lt: [{ $multiply: ["$v", 10] }, 2] } }, ["dec0.1", "dec0.10", "double0.1"]],
  ])("%s", async (_name, filter, expected) => {
    const db = freshDb();
    await db.collection("t").insertMany([
      { _id: "double0.1", v: 0.1 }, { _id: "dec0.1", v: dec("0.1") }, { _id: "dec0.10", v: dec("0.10") },
      { _id: "int5", v: 5 }, { _id: "long5", v: Long.fromNumber(5) },
    ]);
    expect((await db.collection("t").find(filter).toArray()).map((d) => d._id).sort()).toEqual(expected);
  });
});

test("a decimal too large for a double sorts between the largest double and infinity", async () => {
  const db = await withValues([Infinity, dec("1E+400"), 1e308, dec("-1E+400"), -Infinity]);
  const sorted = await db.collection("t").find({}, { promoteValues: false }).sort({ v: 1 }).toArray();
  expect(sorted.map((d) => shown(d.v))).toEqual(["Double(-Infinity)", "Decimal128(-1E+400)", "Double(1e+308)", "Decimal128(1E+400)", "Double(Infinity)"]);
});

describe("unique indexes refuse values equal to one they hold", () => {
  test.each([
    ["a long equal to an int", new Int32(5), Long.fromNumber(5), true],
    ["a double equal to an int", new Int32(5), new Double(5), true],
    ["a decimal with trailing zeros", new Int32(5), dec("5.000"), true],
    ["decimal 0.1 beside the double 0.1", 0.1, dec("0.1"), false],
    ["a long past 2^53 beside its nearest double", 9007199254740992, long(TWO_53_PLUS_1), false],
    ["decimal NaN beside the double NaN", NaN, dec("NaN"), true],
  ])("%s", async (_name, first, second, refused) => {
    const db = freshDb();
    await db.collection("t").createIndex({ k: 1 }, { unique: true });
    await db.collection("t").insertOne({ k: first });
    const second_ = db.collection("t").insertOne({ k: second });
    if (refused) expect((await serverError(second_)).code).toBe(11000);
    else await expect(second_).resolves.toMatchObject({ acknowledged: true });
  });

  test("_id keys the same way", async () => {
    const db = freshDb();
    await db.collection("t").insertOne({ _id: new Int32(5) } as Document);
    expect(await serverError(db.collection("t").insertOne({ _id: Long.fromNumber(5) } as Document))).toMatchObject({ code: 11000 });
    await db.collection("t").insertOne({ _id: dec("0.1") } as Document);
    await db.collection("t").insertOne({ _id: 0.1 } as Document);
    expect(await db.collection("t").countDocuments()).toBe(3);
  });
});

describe("$lookup and $bucket compare by value", () => {
  test("$lookup joins equal numbers of any kind, and arrays by their elements", async () => {
    const db = freshDb();
    await db.collection("orders").insertMany([
      { _id: "int", item: new Int32(1) }, { _id: "decimal", item: dec("0.1") }, { _id: "list", item: [Long.fromNumber(2), 9] }, { _id: "none" },
    ]);
    await db.collection("items").insertMany([
      { _id: "long1", sku: Long.fromNumber(1) }, { _id: "double1", sku: new Double(1) }, { _id: "double0.1", sku: 0.1 },
      { _id: "dec2", sku: [dec("2.0")] }, { _id: "nosku" },
    ]);
    const out = await db.collection("orders").aggregate([{ $lookup: { from: "items", localField: "item", foreignField: "sku", as: "hits" } }]).toArray();
    expect(Object.fromEntries(out.map((o) => [o._id, o.hits.map((h: Document) => h._id)]))).toEqual({
      int: ["long1", "double1"], decimal: [], list: ["dec2"], none: ["nosku"],
    });
  });

  test("$lookup with a pipeline runs it over the matched documents only", async () => {
    const db = freshDb();
    await db.collection("orders").insertOne({ _id: 1, item: Long.fromNumber(7) });
    await db.collection("items").insertMany([{ _id: "a", sku: 7, qty: 1 }, { _id: "b", sku: dec("7"), qty: 5 }, { _id: "c", sku: 8, qty: 5 }]);
    const [out] = await db.collection("orders").aggregate([
      { $lookup: { from: "items", localField: "item", foreignField: "sku", pipeline: [{ $match: { qty: { $gt: 2 } } }], as: "hits" } },
    ]).toArray();
    expect(out.hits.map((h: Document) => h._id)).toEqual(["b"]);
  });

  test.each([
    ["without a limit", {}, [["a", 0], ["b", 1], ["c", 2]]],
    ["to maxDepth", { maxDepth: 1 }, [["a", 0], ["b", 1]]],
  ])("$graphLookup follows equal numbers of any kind %s", async (_name, limit, expected) => {
    const db = freshDb();
    await db.collection("nodes").insertMany([
      { _id: "a", n: new Int32(1), next: Long.fromNumber(2) }, { _id: "b", n: dec("2.0"), next: new Double(3) },
      { _id: "c", n: Long.fromNumber(3), next: 0.1 }, { _id: "d", n: dec("0.1"), next: new Int32(1) },
    ] as never);
    await db.collection("t").insertOne({ start: Long.fromNumber(1) });
    const [out] = await db.collection("t").aggregate([
      { $graphLookup: { from: "nodes", startWith: "$start", connectFromField: "next", connectToField: "n", as: "chain", depthField: "depth", ...limit } },
    ]).toArray();
    expect(out.chain.map((d: Document) => [d._id, d.depth]).sort()).toEqual(expected);
  });

  test("$bucket places each number by value between boundaries of mixed kinds", async () => {
    const db = await withValues([new Int32(0), Long.fromNumber(10), dec("9.99"), new Double(19.5), dec("20"), "text", null]);
    const out = await aggregate(db, [{ $bucket: { groupBy: "$v", boundaries: [new Int32(0), Long.fromNumber(10), dec("20")], default: "other" } }]);
    expect(out.map((b) => [shown(b._id), Number(b.count)])).toEqual([["Int32(0)", 2], ["Long(10)", 2], ["other", 3]]);
  });

  test.each([
    ["boundaries out of order", { groupBy: "$v", boundaries: [new Int32(5), Long.fromNumber(5)] }, 40194],
    ["a default inside the boundaries", { groupBy: "$v", boundaries: [0, 10], default: dec("5") }, 40199],
    ["a value outside and no default", { groupBy: "$v", boundaries: [0, 1] }, 40066],
  ])("$bucket refuses %s", async (_name, spec, code) => {
    const db = await withValues([dec("3")]);
    expect((await serverError(aggregate(db, [{ $bucket: spec }], false))).code).toBe(code);
  });
});

describe("$mod and the bit operators are exact on 64-bit integers", () => {
  const big = long("4611686018427387905"); // 2^62 + 1
  const values: [string, unknown][] = [
    ["big", big], ["bigEven", long("4611686018427387904")], ["int7", 7], ["frac7.9", 7.9], ["neg7", -7], ["dec7.5", dec("7.5")],
    ["nan", NaN], ["text", "7"], ["huge", 1e300], ["bin", new Binary(Buffer.from([0b101]))],
  ];

  async function matching(filter: Document): Promise<string[]> {
    const db = freshDb();
    await db.collection("t").insertMany(values.map(([_id, v]) => ({ _id, v })) as never);
    return (await db.collection("t").find(filter).toArray()).map((d) => d._id as unknown as string).sort();
  }

  test.each([
    ["$mod on a long past 2^53", { v: { $mod: [2, 1] } }, ["big", "dec7.5", "frac7.9", "int7"]],
    ["$mod keeps the dividend's sign", { v: { $mod: [4, -3] } }, ["neg7"]],
    ["$mod truncates a fractional divisor and remainder", { v: { $mod: [2.9, 1.5] } }, ["big", "dec7.5", "frac7.9", "int7"]],
    ["$mod by a long divisor", { v: { $mod: [long("4611686018427387904"), 1] } }, ["big"]],
    ["$bitsAllSet at bit 62", { v: { $bitsAllSet: [62, 0] } }, ["big", "neg7"]],
    ["$bitsAllSet with a long mask", { v: { $bitsAllSet: long("4611686018427387904") } }, ["big", "bigEven", "neg7"]],
    ["$bitsAnySet reads a negative number's sign past bit 63", { v: { $bitsAnySet: [100] } }, ["neg7"]],
    ["$bitsAllClear passes over fractions", { v: { $bitsAllClear: [3] } }, ["big", "bigEven", "bin", "int7"]],
    ["$bitsAnyClear", { v: { $bitsAnyClear: [0, 1, 2] } }, ["big", "bigEven", "bin", "neg7"]],
    ["a BinData mask", { v: { $bitsAllSet: new Binary(Buffer.from([0b101])) } }, ["bin", "int7"]],
  ])("%s", async (_name, filter, expected) => {
    expect(await matching(filter)).toEqual(expected);
  });

  test.each([
    ["a zero divisor", { $mod: [0, 1] }, "divisor cannot be 0"],
    ["a NaN divisor", { $mod: [NaN, 1] }, "malformed mod, divisor value is invalid :: caused by :: Unable to coerce NaN/Inf to integral type"],
    ["one element", { $mod: [2] }, "malformed mod, not enough elements"],
    ["a negative bit position", { $bitsAllSet: [-1] }, "Expected a positive number in: 0: -1"],
    ["a string mask", { $bitsAnySet: "x" }, "$bitsAnySet takes an Array, a number, or a BinData but received: $bitsAnySet: \"x\""],
  ])("the filter is refused for %s", async (_name, condition, message) => {
    const db = freshDb();
    await db.collection("t").insertOne({ v: 1 });
    const err = db.collection("t").find({ v: condition }).toArray();
    await expect(err).rejects.toMatchObject({ code: 2, message });
  });

  test.each([
    ["$mod of longs past 2^53", { $mod: [long("9007199254740995"), Long.fromNumber(10)] }, "Long(5)"],
    ["$mod of ints", { $mod: [new Int32(-7), new Int32(3)] }, "Int32(-1)"],
    ["$mod of a double", { $mod: [7.5, 2] }, "Double(1.5)"],
    ["$mod by a fractional double", { $mod: [new Int32(7), 2.5] }, "Double(2)"],
    ["$mod of a decimal, exactly", { $mod: [dec("7.3"), dec("0.2")] }, "Decimal128(0.1)"],
    ["$mod with a null", { $mod: [null, 2] }, null],
    ["$bitAnd of a long and an int", { $bitAnd: [long("9007199254740993"), new Int32(3)] }, "Long(1)"],
    ["$bitOr past 2^53", { $bitOr: [long("9007199254740992"), new Int32(1)] }, `Long(${TWO_53_PLUS_1})`],
    ["$bitXor of ints stays an int", { $bitXor: [new Int32(6), new Int32(3)] }, "Int32(5)"],
    ["$bitNot of a long", { $bitNot: long("9007199254740993") }, "Long(-9007199254740994)"],
  ])("%s", async (_name, expression, expected) => {
    const db = await withValues([0]);
    const [out] = await aggregate(db, [{ $project: { _id: 0, r: expression } }]);
    expect(shown(out.r)).toEqual(expected);
  });

  test.each([
    ["$mod by zero", { $mod: [Long.fromNumber(5), 0] }, 16610],
    ["$mod of a string", { $mod: ["7", 2] }, 16611],
    ["$bitAnd of a fractional double", { $bitAnd: [1, 2.5] }, 14],
  ])("the pipeline fails for %s", async (_name, expression, code) => {
    const db = await withValues([0]);
    expect((await serverError(aggregate(db, [{ $project: { r: expression } }], false))).code).toBe(code);
  });
});

test("an update that changes only a value's kind is a change", async () => {
  const db = freshDb();
  await db.collection("t").insertOne({ _id: 1, v: new Int32(5) } as Document);
  const res = await db.collection("t").updateOne({ _id: 1 } as Document, { $set: { v: Long.fromNumber(5) } });
  const same = await db.collection("t").updateOne({ _id: 1 } as Document, { $set: { v: Long.fromNumber(5) } });
  const stored = await db.collection("t").findOne({ _id: 1 } as Document, { promoteValues: false });
  expect([res.modifiedCount, same.modifiedCount, shown(stored!.v)]).toEqual([1, 0, "Long(5)"]);
});

describe("update operators on arrays compare by value", () => {
  test.each([
    ["$addToSet leaves out a value equal to one held", [new Int32(5)], { $addToSet: { a: Long.fromNumber(5) } }, [0, ["Int32(5)"]]],
    ["$addToSet with $each adds each new value once", [new Int32(5)], { $addToSet: { a: { $each: [new Double(5), dec("0.1"), dec("0.10"), 0.1] } } },
      [1, ["Int32(5)", "Decimal128(0.1)", "Double(0.1)"]]],
    ["$addToSet starts a missing array", undefined, { $addToSet: { a: { $each: [Long.fromNumber(1), new Int32(1)] } } }, [1, ["Long(1)"]]],
    ["$pull takes every equal value", [new Int32(5), dec("5.0"), 0.1, new Int32(6)], { $pull: { a: Long.fromNumber(5) } }, [1, ["Double(0.1)", "Int32(6)"]]],
    ["$pullAll tells 0.1 kinds apart", [0.1, dec("0.10")], { $pullAll: { a: [dec("0.1")] } }, [1, ["Double(0.1)"]]],
  ])("%s", async (_name, start, update, expected) => {
    const db = freshDb();
    await db.collection("t").insertOne((start === undefined ? { _id: 1 } : { _id: 1, a: start }) as Document);
    const res = await db.collection("t").updateOne({ _id: 1 } as Document, update);
    const stored = await db.collection("t").findOne({ _id: 1 } as Document, { promoteValues: false });
    expect([res.modifiedCount, shown(stored!.a)]).toEqual(expected);
  });
});
