import { readFileSync } from "node:fs";
import { describe, expect, it, vi } from "vitest";
import {
  fromStructuredDocument,
  newObjectIdHex,
  parseDocumentText,
  readFieldText,
  toEditableShellText,
  toStructuredDocument,
} from "./typedValues.ts";

const fixture: { documents: Array<{ name: string; editing_document: Record<string, unknown> }>; writes: Array<{ name: string; sent: unknown }> } = JSON.parse(
  readFileSync(new URL("../../../../standins/local-backend/fixtures/document-format.json", import.meta.url), "utf8"),
);

const structured = (text: string) => {
  const result = parseDocumentText(text, "structured");
  if (!result.success) throw new Error(result.error);
  return result.data as Record<string, unknown>;
};

describe("parseDocumentText in structured mode", () => {
  it.each([
    ['{"a": 5}', { _ZAD_TWCK_INTEGER_FIELD: "5" }],
    ['{"a": 1.5}', { _ZAD_TWCK_NUMBER_FIELD: "1.5" }],
    ['{"a": 5.0}', { _ZAD_TWCK_NUMBER_FIELD: "5.0" }],
    ['{"a": 9007199254740993}', { _ZAD_TWCK_INTEGER_FIELD: "9007199254740993" }],
    ["{a: 9007199254740993}", { _ZAD_TWCK_INTEGER_FIELD: "9007199254740993" }],
    ["{a: -3}", { _ZAD_TWCK_INTEGER_FIELD: "-3" }],
    ['{a: ISODate("2024-01-02")}', { _ZAD_TWCK_DATE_FIELD: "2024-01-02T00:00:00.000Z" }],
    ['{a: ISODate("2024-01-02T10:20")}', { _ZAD_TWCK_DATE_FIELD: "2024-01-02T10:20:00.000Z" }],
    ['{a: ISODate("2024-01-02T10:20:30")}', { _ZAD_TWCK_DATE_FIELD: "2024-01-02T10:20:30.000Z" }],
    ['{a: ISODate("2024-01-02T10:20:30.5")}', { _ZAD_TWCK_DATE_FIELD: "2024-01-02T10:20:30.500Z" }],
    ['{a: ISODate("2024-01-02T10:20:30+0130")}', { _ZAD_TWCK_DATE_FIELD: "2024-01-02T08:50:30.000Z" }],
    ["{a: new Date(0)}", { _ZAD_TWCK_DATE_FIELD: "1970-01-01T00:00:00.000Z" }],
    ['{a: NumberLong("9223372036854775807")}', { $numberLong: "9223372036854775807" }],
    ['{a: ObjectId("65a1b2c3d4e5f60718293a4b")}', { _ZAD_TWCK_OBJECTID_FIELD: "65a1b2c3d4e5f60718293a4b" }],
    ['{"a": {"$oid": "65a1b2c3d4e5f60718293a4b"}}', { _ZAD_TWCK_OBJECTID_FIELD: "65a1b2c3d4e5f60718293a4b" }],
    ['{"a": {"$binary": {"base64": "AQID", "subType": "00"}}}', { $binary: { base64: "AQID", subType: "00" } }],
    ['{"a": {"$timestamp": {"t": 1, "i": 2}}}', { $timestamp: { t: 1, i: 2 } }],
    ['{"a": {"$numberDouble": "-0.0"}}', { $numberDouble: "-0.0" }],
    ['{"a": true}', { _ZAD_TWCK_BOOLEAN_FIELD: "true" }],
    ['{"a": null}', { _ZAD_TWCK_NULL_FIELD: null }],
    ['{"a": "text"}', "text"],
    ['{"a": [1, 2.5, {"b": 3}]}', { _ZAD_TWCK_ARRAY_FIELD: [1, 2.5, { b: { _ZAD_TWCK_INTEGER_FIELD: "3" } }] }],
    ['{"a": [9007199254740993]}', { _ZAD_TWCK_ARRAY_FIELD: [{ _ZAD_TWCK_INTEGER_FIELD: "9007199254740993" }] }],
    ['{"a": {"b": 2}}', { _ZAD_TWCK_OBJECT_FIELD: { b: { _ZAD_TWCK_INTEGER_FIELD: "2" } } }],
    ["{a: /x.y/i}", { $regularExpression: { pattern: "x.y", options: "i" } }],
  ])("%s sends a as %j", (text, expected) => {
    expect(structured(text).a).toEqual(expected);
  });

  it("gives ObjectId() a fresh id that starts with the current time", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2024-05-06T07:08:09Z"));
    try {
      const id = (structured("{a: ObjectId()}").a as Record<string, string>)._ZAD_TWCK_OBJECTID_FIELD!;
      expect(id).toMatch(/^[0-9a-f]{24}$/);
      expect(id.slice(0, 8)).toBe(Math.floor(Date.parse("2024-05-06T07:08:09Z") / 1000).toString(16));
      expect(newObjectIdHex()).not.toBe(newObjectIdHex());
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("parseDocumentText errors", () => {
  it.each([
    ["   ", "Empty document"],
    ['{a: ISODate("yesterday")}', "Invalid date format: yesterday. Invalid time value"],
    ['{a: new Date("nope")}', "Invalid date format"],
    ["{a: }", "Invalid JSON format. Invalid MongoDB object syntax"],
    ["{a: 1,, b: 2}", "Invalid JSON format. Object properties cannot be empty"],
    ['{a: ObjectId("xyz")}', "Invalid JSON format. ObjectId expects a string of 24 hexadecimal characters"],
  ])("%j fails with %s", (text, error) => {
    expect(parseDocumentText(text)).toEqual({ success: false, error });
  });

  it("reads standard mode as plain values", () => {
    expect(parseDocumentText('{a: 5, d: ISODate("2024-01-02")}')).toEqual({ success: true, data: { a: 5, d: new Date("2024-01-02T00:00:00.000Z") } });
  });
});

describe("toEditableShellText", () => {
  it.each([
    [{ a: { _ZAD_TWCK_NUMBER_FIELD: "5.0" } }, '{\n  "a": {\n    "$numberDouble": "5.0"\n  }\n}'],
    [{ a: { _ZAD_TWCK_NUMBER_FIELD: "-0" } }, '{\n  "a": {\n    "$numberDouble": "-0.0"\n  }\n}'],
    [{ a: { _ZAD_TWCK_NUMBER_FIELD: "" } }, '{\n  "a": null\n}'],
    [{ a: { $numberLong: "9007199254740993" } }, '{\n  "a": NumberLong("9007199254740993")\n}'],
    [{ a: { $numberInt: "7" } }, '{\n  "a": 7\n}'],
    [{ a: { $date: "2024-01-02T00:00:00Z" } }, '{\n  "a": ISODate("2024-01-02T00:00:00.000Z")\n}'],
    [{ a: { $oid: "65a1b2c3d4e5f60718293a4b" } }, '{\n  "a": ObjectId("65a1b2c3d4e5f60718293a4b")\n}'],
    [{ a: [], b: {} }, '{\n  "a": [],\n  "b": {}\n}'],
    [{ a: [1, "x"] }, '{\n  "a": [\n    1,\n    "x"\n  ]\n}'],
  ])("writes %j", (value, text) => expect(toEditableShellText(value)).toBe(text));

  it.each(fixture.documents.map((entry) => ({ name: entry.name, entry })))("reads back $name with its types", ({ entry }) => {
    const text = toEditableShellText(entry.editing_document);
    const again = structured(text);
    const direct = toStructuredDocument(entry.editing_document) as Record<string, unknown>;
    // A date may come back as the date marker where it went in as {"$date"}, a double as
    // {"$numberDouble"} where it went in as the number marker: the same values.
    const sameDate = (value: unknown): unknown => {
      if (Array.isArray(value)) return value.map(sameDate);
      if (!value || typeof value !== "object") return value;
      const record = value as Record<string, unknown>;
      if ("$date" in record) {
        const inner = record.$date as { $numberLong?: string } | string;
        return { date: new Date(typeof inner === "string" ? inner : Number(inner.$numberLong)).toISOString() };
      }
      if ("_ZAD_TWCK_DATE_FIELD" in record) return { date: record._ZAD_TWCK_DATE_FIELD };
      if ("_ZAD_TWCK_NUMBER_FIELD" in record) return { double: record._ZAD_TWCK_NUMBER_FIELD };
      if ("$numberDouble" in record) return { double: record.$numberDouble };
      return Object.fromEntries(Object.entries(record).map(([k, v]) => [k, sameDate(v)]));
    };
    const members = sameDate;
    expect(members(again)).toEqual(members(direct));
  });

  it("keeps NumberLong through the editor as $numberLong", () => {
    const text = toEditableShellText({ n: { $numberLong: "42" } });
    expect(text).toContain('NumberLong("42")');
    expect(structured(text).n).toEqual({ $numberLong: "42" });
  });
});

describe("fromStructuredDocument", () => {
  it("undoes the conversion, keeping values a number would round", () => {
    const document = { d: { _ZAD_TWCK_DATE_FIELD: "2024-01-02T00:00:00.000Z" }, i: { _ZAD_TWCK_INTEGER_FIELD: "5" }, big: { _ZAD_TWCK_INTEGER_FIELD: "9007199254740993" }, o: { _ZAD_TWCK_OBJECTID_FIELD: "65a1b2c3d4e5f60718293a4b" }, b: { _ZAD_TWCK_BOOLEAN_FIELD: "false" }, l: { _ZAD_TWCK_ARRAY_FIELD: [{ _ZAD_TWCK_NULL_FIELD: null }] } };
    expect(fromStructuredDocument(document)).toEqual({ d: new Date("2024-01-02T00:00:00.000Z"), i: 5, big: { _ZAD_TWCK_INTEGER_FIELD: "9007199254740993" }, o: { $oid: "65a1b2c3d4e5f60718293a4b" }, b: false, l: [null] });
  });
});

describe("readFieldText (inline edit by the leaf's type)", () => {
  it.each([
    ["2024-01-02", "Date", "string", { ok: true, value: { $date: "2024-01-02T00:00:00.000Z" } }],
    ['ISODate("2024-01-02T10:00:00Z")', "Date", "string", { ok: true, value: { $date: "2024-01-02T10:00:00.000Z" } }],
    ["soon", "Date", "string", { ok: false, error: "Invalid date format" }],
    ['ObjectId("65A1B2C3D4E5F60718293A4B")', "ObjectId", "string", { ok: true, value: { $oid: "65a1b2c3d4e5f60718293a4b" } }],
    ["65a1", "ObjectId", "string", { ok: false, error: "Invalid objectid format" }],
    ["9223372036854775807", "Int64", "string", { ok: true, value: { $numberLong: "9223372036854775807" } }],
    ["9223372036854775808", "Int64", "string", { ok: false, error: "Invalid int64 format" }],
    ["12", "Int32", "number", { ok: true, value: { $numberInt: "12" } }],
    ["1.5", "Int32", "number", { ok: false, error: "Invalid int32 format" }],
    ["2", "Double", "number", { ok: true, value: { $numberDouble: "2" } }],
    ["abc", undefined, "number", { ok: false, error: "Invalid number format" }],
    ["TRUE", undefined, "boolean", { ok: true, value: true }],
    ["[1, 2]", undefined, "Array", { ok: true, value: [1, 2] }],
    ['{"a": 1}', undefined, "Array", { ok: false, error: "Invalid array format" }],
    ["hello", "String", "string", { ok: true, value: "hello" }],
  ])("%j as %s", (text, bsonType, nodeType, expected) => expect(readFieldText(text, bsonType, nodeType)).toEqual(expected));
});
