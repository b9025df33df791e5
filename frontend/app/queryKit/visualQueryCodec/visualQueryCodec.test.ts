import { describe, expect, test } from "vitest";
import { MongoQueryValidator } from "../../shared/codeEditor/queryValidator.ts";
import {
  CODEC_TEXTS,
  coerceConditionValue,
  convertValueOnTypeChange,
  detectValueType,
  guessTypeFromFieldName,
  localDateTimeText,
  newItemId,
  textToVisual,
  toShellObjectText,
  visualToText,
  type Condition,
  type VisualQuery,
} from "./visualQueryCodec.ts";

// Ids are random; the shape is what matters.
function withoutIds(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(withoutIds);
  if (value && typeof value === "object") return Object.fromEntries(Object.entries(value).filter(([k]) => k !== "id").map(([k, v]) => [k, withoutIds(v)]));
  return value;
}

const condition = (change: Partial<Condition>): Condition => ({ id: newItemId(), field: "n", operator: "eq", value: "", fieldType: "string", ...change });
const visualOf = (conditions: Condition[], extra: Partial<VisualQuery> = {}): VisualQuery => ({
  match: { id: "root", optr: "AND", conditions },
  sort: [],
  projection: [],
  limit: "",
  skip: "",
  ...extra,
});

function roundTrip(query: string) {
  const visual = textToVisual(query, "", "", "", "");
  if (!visual.ok) throw new Error(visual.error);
  const text = visualToText(visual.value);
  if (!text.ok) throw new Error(text.error);
  return { visual: visual.value, text: text.value };
}

describe("coerceConditionValue", () => {
  test.each([
    ["string", " a ", "", { ok: true, value: " a " }],
    ["null", "anything", "", { ok: true, value: null }],
    ["regex", "a.b", "gi", { ok: true, value: { __mongodb_type: true, type: "regex", value: "a.b", extraParam: "gi" } }],
    ["regex", "a", "ii", { ok: false, error: CODEC_TEXTS.regexFlags }],
    ["regex", "a", "x", { ok: false, error: CODEC_TEXTS.regexFlags }],
    ["binary", "AAE=", "", { ok: true, value: { __mongodb_type: true, type: "binary", value: "AAE=" } }],
    ["number", "  ", "", { ok: false, error: "Enter a Number value." }],
    ["number", "-1.5e3", "", { ok: true, value: -1500 }],
    ["number", ".5", "", { ok: true, value: 0.5 }],
    ["number", "0x10", "", { ok: false, error: CODEC_TEXTS.finiteNumber }],
    ["number", "1e400", "", { ok: false, error: CODEC_TEXTS.finiteNumber }],
    ["number", "9007199254740993", "", { ok: false, error: CODEC_TEXTS.useInteger }],
    ["integer", "+42", "", { ok: true, value: { __mongodb_type: true, type: "integer", value: "42", extraParam: false } }],
    ["integer", "3000000000", "", { ok: true, value: { __mongodb_type: true, type: "integer", value: "3000000000", extraParam: true } }],
    ["integer", "1.0", "", { ok: false, error: CODEC_TEXTS.wholeInteger }],
    ["integer", "9223372036854775808", "", { ok: false, error: CODEC_TEXTS.integerRange }],
    ["integer", "-9223372036854775808", "", { ok: true, value: { __mongodb_type: true, type: "integer", value: "-9223372036854775808", extraParam: true } }],
    ["boolean", "true", "", { ok: true, value: true }],
    ["boolean", "True", "", { ok: false, error: CODEC_TEXTS.boolean }],
    ["date", "2024-01-02", "", { ok: true, value: { __mongodb_type: true, type: "date", value: "2024-01-02T00:00:00.000Z" } }],
    ["date", "2025-02-30T00:00:00Z", "", { ok: false, error: CODEC_TEXTS.date }],
    ["date", "2024-02-29T00:00:00Z", "", { ok: true, value: { __mongodb_type: true, type: "date", value: "2024-02-29T00:00:00.000Z" } }],
    ["date", "2025-13-01", "", { ok: false, error: CODEC_TEXTS.date }],
    ["date", "yesterday", "", { ok: false, error: CODEC_TEXTS.date }],
    ["objectId", "65a1b2c3d4e5f6a7b8c9d0e1", "", { ok: true, value: { __mongodb_type: true, type: "objectId", value: "65a1b2c3d4e5f6a7b8c9d0e1" } }],
    ["objectId", "65a1b2c3d4e5f6a7b8c9d0e", "", { ok: false, error: CODEC_TEXTS.objectId }],
    ["decimal128", "-infinity", "", { ok: true, value: { __mongodb_type: true, type: "decimal128", value: "-infinity" } }],
    ["decimal128", "1,5", "", { ok: false, error: CODEC_TEXTS.decimal }],
    ["timestamp", "4294967295", "", { ok: true, value: { __mongodb_type: true, type: "timestamp", value: "4294967295" } }],
    ["timestamp", "4294967296", "", { ok: false, error: CODEC_TEXTS.timestamp }],
    ["timestamp", "-1", "", { ok: false, error: CODEC_TEXTS.timestamp }],
  ])("%s %j (flags %j)", (type, text, flags, expected) => {
    expect(coerceConditionValue(text, type, flags)).toEqual(expected);
  });
});

describe("textToVisual and visualToText", () => {
  test("$gt and $lt on one field are two conditions, written back as an $and list; different fields merge", () => {
    const { visual, text } = roundTrip("{n: {$gt: 1, $lt: 9}}");
    expect(withoutIds(visual.match.conditions)).toEqual([
      { field: "n", operator: "gt", value: "1", fieldType: "number" },
      { field: "n", operator: "lt", value: "9", fieldType: "number" },
    ]);
    expect(text.query).toBe('{"$and": [{"n": {"$gt": 1}}, {"n": {"$lt": 9}}]}');
    expect(roundTrip('{a: 1, b: "x"}').text.query).toBe('{"a": 1, "b": "x"}');
  });

  test.each([
    ["{$expr: {$gt: ['$a', 1]}}", "The $expr condition needs to be edited in the query text above."],
    ["{tags: {$elemMatch: {a: 1}}}", "The condition on “tags” needs to be edited in the query text above."],
    ["{$or: []}", CODEC_TEXTS.logicalGroup],
    ["{$and: [{}]}", CODEC_TEXTS.logicalGroup],
    ["{'': 1}", "The empty field condition needs to be edited in the query text above."],
    ["{a: {b: 1}}", "The condition on “a” needs to be edited in the query text above."],
    ["{a: {$in: [{b: 1}]}}", "The condition on “a” needs to be edited in the query text above."],
    ["{a: {$regex: '('}}", "The regular expression on “a” needs to be edited in the query text above."],
    ["{a: ", CODEC_TEXTS.unreadableText],
  ])("%s is refused with its message", (query, message) => {
    const errors: string[] = [];
    expect(textToVisual(query, "", "", "", "", (m) => errors.push(m))).toEqual({ ok: false, error: message });
    expect(errors).toEqual([message]);
  });

  test.each([
    ["{a: 1, b: 0}", "", CODEC_TEXTS.projectionMix],
    ["{a: 2}", "", CODEC_TEXTS.projectionOrSort],
    ["", "{a: 'sideways'}", CODEC_TEXTS.projectionOrSort],
  ])("projection %s / sort %s is refused", (projection, sort, message) => {
    expect(textToVisual("{}", projection, sort, "", "")).toEqual({ ok: false, error: message });
  });

  test("limit and skip must be whole numbers and come back canonical", () => {
    expect(textToVisual("{}", "", "", "5x", "")).toEqual({ ok: false, error: "Enter Limit as a non-negative whole number." });
    expect(textToVisual("{}", "", "", "", "99999999999999999")).toEqual({ ok: false, error: "Enter Skip as a non-negative whole number." });
    const read = textToVisual("{}", "{_id: 0, a: 1}", "{at: 'desc'}", "010", "2");
    expect(read.ok && withoutIds({ p: read.value.projection, s: read.value.sort, l: read.value.limit })).toEqual({
      p: [{ field: "_id", include: false }, { field: "a", include: true }],
      s: [{ field: "at", direction: "descending" }],
      l: "10",
    });
  });

  test("an integer keeps its width: 3000000000 is a NumberLong, 3 a NumberInt, and a NumberInt refuses a long value", () => {
    const write = (value: string) => visualToText(visualOf([condition({ fieldType: "integer", value })]));
    expect(write("3000000000")).toMatchObject({ ok: true, value: { query: '{"n": NumberLong("3000000000")}' } });
    expect(write("3")).toMatchObject({ ok: true, value: { query: '{"n": NumberInt("3")}' } });

    const { visual } = roundTrip('{n: NumberInt("3")}');
    const read = visual.match.conditions[0] as Condition;
    expect(read).toMatchObject({ fieldType: "integer", value: "3", bsonIntegerKind: "$numberInt" });
    expect(visualToText(visualOf([{ ...read, value: "3000000000" }]))).toEqual({ ok: false, error: CODEC_TEXTS.originalRange });
    expect(visualToText(visualOf([{ ...read, bsonIntegerKind: "$numberShort" as never }]))).toEqual({ ok: false, error: CODEC_TEXTS.integerKind });
    expect(roundTrip('{n: NumberLong("5")}').text.query).toBe('{"n": NumberLong("5")}');
  });

  test("typed values read back as the same query", () => {
    const query =
      '{"_id": ObjectId("65a1b2c3d4e5f6a7b8c9d0e1"), "at": {"$gte": ISODate("2024-01-02T00:00:00.000Z")}, "name": {"$regex": "a.b", "$options": "i"}, ' +
      '"price": NumberDecimal("1.10"), "v": null, "ok": true, "tags": {"$in": ["a", 2]}}';
    const { visual, text } = roundTrip(query);
    expect(withoutIds(visual.match.conditions)).toEqual([
      { field: "_id", operator: "eq", value: "65a1b2c3d4e5f6a7b8c9d0e1", fieldType: "objectId" },
      { field: "at", operator: "gte", value: "2024-01-02T00:00:00.000Z", fieldType: "date" },
      { field: "name", operator: "eq", value: "a.b", fieldType: "regex", regexFlags: "i" },
      { field: "price", operator: "eq", value: "1.10", fieldType: "decimal128" },
      { field: "v", operator: "eq", value: "", fieldType: "null" },
      { field: "ok", operator: "eq", value: "true", fieldType: "boolean" },
      { field: "tags", operator: "in", value: '["a",2]', fieldType: "string" },
    ]);
    expect(text.query).toBe(query);
  });

  test("an $or element of several members stays one conjunction", () => {
    const { text } = roundTrip("{$or: [{a: 1}, {b: 2, c: 3}], $comment: 'why'}");
    expect(text.query).toBe('{"$or": [{"a": 1}, {"$and": [{"b": 2}, {"c": 3}]}], "$comment": "why"}');
    expect(MongoQueryValidator.validateQuery(text.query)).toEqual({ $or: [{ a: 1 }, { $and: [{ b: 2 }, { c: 3 }] }], $comment: "why" });
  });

  test("a text that reads like a constructor stays a text", () => {
    const { visual, text } = roundTrip('{ref: "ObjectId(\\"65a1b2c3d4e5f6a7b8c9d0e1\\")"}');
    expect(visual.match.conditions[0]).toMatchObject({ fieldType: "string", value: 'ObjectId("65a1b2c3d4e5f6a7b8c9d0e1")' });
    expect(MongoQueryValidator.validateQuery(text.query)).toEqual({ ref: 'ObjectId("65a1b2c3d4e5f6a7b8c9d0e1")' });
  });

  test("binary and timestamp conditions are written as text the query fields read, and read back", () => {
    const written = visualToText(visualOf([condition({ field: "b", fieldType: "binary", value: "AAE=" }), condition({ field: "t", operator: "gt", fieldType: "timestamp", value: "7" })]));
    expect(written.ok).toBe(true);
    if (!written.ok) return;
    expect(MongoQueryValidator.validateQuery(written.value.query)).toEqual({ b: { $binary: { base64: "AAE=", subType: "00" } }, t: { $gt: { $timestamp: { t: 7, i: 1 } } } });
    expect(roundTrip(written.value.query).text.query).toBe(written.value.query);
  });

  test.each([
    [condition({ field: "" }), CODEC_TEXTS.fieldAndOperator],
    [condition({ field: "$where" }), CODEC_TEXTS.fieldAndOperator],
    [condition({ operator: "regex" as never }), CODEC_TEXTS.fieldAndOperator],
    [condition({ operator: "in", value: "a, b" }), CODEC_TEXTS.jsonList],
    [condition({ operator: "nin", value: "[9007199254740993]" }), CODEC_TEXTS.jsonList],
    [condition({ fieldType: "date", value: "2025-02-30T00:00:00Z" }), CODEC_TEXTS.date],
  ])("an incomplete condition is refused (%#)", (item, message) => {
    expect(visualToText(visualOf([item]))).toEqual({ ok: false, error: message });
  });

  test("groups: empty ones disappear, OR at the top, repeated groups under $and; mixed projection is refused", () => {
    const visual = visualOf([
      { id: "g1", optr: "OR", conditions: [condition({ field: "a", value: "x" }), { id: "g0", optr: "AND", conditions: [] }] } as never,
      { id: "g2", optr: "OR", conditions: [condition({ field: "b", value: "y" })] } as never,
    ]);
    expect(visualToText(visual)).toMatchObject({ ok: true, value: { query: '{"$and": [{"$or": [{"a": "x"}]}, {"$or": [{"b": "y"}]}]}' } });
    expect(visualToText({ ...visualOf([condition({ value: "1" }), condition({ field: "m", value: "2" })]), match: { id: "r", optr: "OR", conditions: [condition({ value: "1" })] } })).toMatchObject({
      ok: true,
      value: { query: '{"$or": [{"n": "1"}]}' },
    });
    const mixed = visualOf([], { projection: [{ id: "1", field: "a", include: true }, { id: "2", field: "b", include: false }] });
    expect(visualToText(mixed)).toEqual({ ok: false, error: CODEC_TEXTS.projectionMix });
    const withId = visualOf([], { projection: [{ id: "1", field: "_id", include: false }, { id: "2", field: "b", include: true }], sort: [{ id: "3", field: "at", direction: "descending" }], limit: "7" });
    expect(visualToText(withId)).toEqual({ ok: true, value: { query: "{}", projection: '{"_id": 0, "b": 1}', sort: '{"at": -1}', pageSize: "7", skip: "" } });
  });
});

describe("type helpers", () => {
  test("changing string to regex escapes a dot so the pattern matches the dot itself", () => {
    const pattern = convertValueOnTypeChange("a.b", "string", "regex");
    expect(pattern).toBe("a\\.b");
    expect(new RegExp(pattern).test("a.b")).toBe(true);
    expect(new RegExp(pattern).test("axb")).toBe(false);
    expect(convertValueOnTypeChange("2024-01-02", "string", "date")).toBe("2024-01-02T00:00:00.000Z");
    expect(convertValueOnTypeChange("abc", "string", "number")).toBe("abc");
    expect(convertValueOnTypeChange("abc", "string", "null")).toBe("");
  });

  test.each([
    [null, "null"],
    [{ $oid: "x" }, "objectId"],
    [{ $numberLong: "1" }, "integer"],
    [{ $binary: {} }, "binary"],
    ['ObjectId("65a1b2c3d4e5f6a7b8c9d0e1")', "objectId"],
    ["65a1b2c3d4e5f6a7b8c9d0e1", "objectId"],
    ["2024-01-02", "date"],
    ["/a/i", "regex"],
    ["Timestamp(1, 2)", "timestamp"],
    ["-12", "integer"],
    ["1.5", "number"],
    ["false", "boolean"],
    ["hello", "string"],
    [7, "integer"],
    [7.5, "number"],
    [[1], "string"],
  ])("detectValueType(%j) is %s", (value, type) => {
    expect(detectValueType(value)).toBe(type);
  });

  test.each([
    ["_id", "objectId"],
    ["user_id", "objectId"],
    ["createdAt", "date"],
    ["updated_on", "date"],
    ["birthDate", "date"],
    ["is_admin", "boolean"],
    ["emailVerified", "boolean"],
    ["itemCount", "number"],
    ["name", "string"],
    ["button", "string"],
  ])("guessTypeFromFieldName(%s) is %s", (name, type) => {
    expect(guessTypeFromFieldName(name)).toBe(type);
  });

  test("toShellObjectText writes the constructors the fields read and keeps an empty object short", () => {
    expect(toShellObjectText({})).toBe("{}");
    const text = toShellObjectText({ a: { $oid: "65a1b2c3d4e5f6a7b8c9d0e1" }, b: { $in: [{ $date: "2024-01-02T00:00:00.000Z" }] }, c: new Date(0), "d e": { $numberLong: "9223372036854775807" } });
    expect(text).toBe('{"a": ObjectId("65a1b2c3d4e5f6a7b8c9d0e1"), "b": {"$in": [ISODate("2024-01-02T00:00:00.000Z")]}, "c": ISODate("1970-01-01T00:00:00.000Z"), "d e": NumberLong("9223372036854775807")}');
    expect(MongoQueryValidator.validateQuery(text)).toMatchObject({ "d e": { $numberLong: "9223372036854775807" } });
  });

  test("localDateTimeText is local and empty for a bad date", () => {
    const date = new Date(2024, 0, 2, 3, 4, 5, 6);
    expect(localDateTimeText(date.toISOString())).toBe("2024-01-02T03:04:05.006");
    expect(localDateTimeText("nope")).toBe("");
  });
});
