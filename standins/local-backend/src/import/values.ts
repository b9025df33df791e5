import { Double, EJSON, Int32, Long, ObjectId } from "bson";
import type { Json } from "../document-format.js";

// Type inference for text cells (CSV, and text cells of a workbook):
// - "true" / "false" in any case give booleans;
// - whole numbers give Int32, and Int64 beyond Int32's range (long digits stay exact), but a
//   number with a leading zero ("007", a postal code) stays text;
// - decimals and exponents give doubles;
// - 24 hexadecimal digits give an ObjectId;
// - an ISO 8601 date ("2024-05-01", "2024-05-01T10:00:00Z") gives a Date;
// - anything else, the empty text included, stays text.
const INTEGER = /^-?(0|[1-9]\d*)$/;
const DECIMAL = /^-?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?$/;
const OBJECT_ID = /^[0-9a-fA-F]{24}$/;
const ISO_DATE = /^\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?$/;
const INT32_MIN = -(2 ** 31);
const INT32_MAX = 2 ** 31 - 1;
const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

function tagOf(value: unknown): string | undefined {
  return typeof value === "object" && value !== null ? (value as { _bsontype?: string })._bsontype : undefined;
}

/** An integer's text as Int32 or Int64; null when it does not fit in 64 bits. */
export function integerOf(text: string): Int32 | Long | null {
  const big = BigInt(text);
  if (big >= BigInt(INT32_MIN) && big <= BigInt(INT32_MAX)) return new Int32(Number(big));
  if (big >= INT64_MIN && big <= INT64_MAX) return Long.fromBigInt(big);
  return null;
}

function dateOf(text: string): Date | null {
  const date = new Date(text.includes("T") || text.length === 10 ? text : text.replace(" ", "T"));
  return Number.isNaN(date.getTime()) ? null : date;
}

export function inferText(text: string): unknown {
  const lower = text.toLowerCase();
  if (lower === "true") return true;
  if (lower === "false") return false;
  if (INTEGER.test(text)) return integerOf(text) ?? new Double(Number(text));
  if (DECIMAL.test(text)) return new Double(Number(text));
  if (OBJECT_ID.test(text)) return new ObjectId(text);
  if (ISO_DATE.test(text)) return dateOf(text) ?? text;
  return text;
}

/** The plan's type name of a value. */
export function typeOf(value: unknown): string {
  if (value === null || value === undefined) return "null";
  if (typeof value === "string") return "string";
  if (typeof value === "boolean") return "boolean";
  if (typeof value === "number") return Number.isInteger(value) ? "integer" : "number";
  if (value instanceof Date) return "date";
  if (Array.isArray(value)) return "array";
  switch (tagOf(value)) {
    case "Int32":
      return "integer";
    case "Long":
      return "long";
    case "Double":
      return "number";
    case "Decimal128":
      return "decimal";
    case "ObjectId":
      return "ObjectId";
    case "Binary":
      return "binData";
    case "Timestamp":
      return "timestamp";
    case "BSONRegExp":
      return "regex";
    case undefined:
      return "object";
    default:
      return (tagOf(value) as string).toLowerCase();
  }
}

const NUMERIC = new Set(["integer", "long", "number"]);

/** One type for a field from the types of its values: nulls aside, numbers widen, else "mixed". */
export function fieldType(types: ReadonlySet<string>): string {
  const known = [...types].filter((type) => type !== "null");
  if (known.length === 0) return "null";
  if (known.length === 1) return known[0] as string;
  if (known.every((type) => NUMERIC.has(type))) return known.includes("number") ? "number" : "long";
  return "mixed";
}

/** A value as the plan shows it: relaxed Extended JSON, Int64 kept exact as $numberLong. */
export function previewValue(value: unknown): Json {
  if (value === undefined) return null;
  if (tagOf(value) === "Long") return { $numberLong: String(value) };
  if (Array.isArray(value)) return value.map(previewValue);
  if (typeof value === "object" && value !== null && tagOf(value) === undefined && !(value instanceof Date)) {
    return Object.fromEntries(Object.entries(value).map(([key, member]) => [key, previewValue(member)]));
  }
  return EJSON.serialize({ value }, { relaxed: true }).value as Json;
}

export const FORCED_TYPES = ["string", "integer", "number", "boolean", "date", "ObjectId"] as const;
export type ForcedType = (typeof FORCED_TYPES)[number];

export const isForcedType = (type: string): type is ForcedType => (FORCED_TYPES as readonly string[]).includes(type);

function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (value instanceof Date) return value.toISOString();
  const tag = tagOf(value);
  if (tag === "ObjectId") return (value as ObjectId).toHexString();
  if (tag === "Int32" || tag === "Double") return String((value as Int32 | Double).value);
  if (typeof value === "object" && value !== null && tag !== "Long" && tag !== "Decimal128") return EJSON.stringify(value as object);
  return String(value);
}

const TRUE_WORDS = new Set(["true", "1", "yes"]);
const FALSE_WORDS = new Set(["false", "0", "no"]);

export type Converted = { ok: true; value: unknown } | { ok: false };

/** A value in its forced type; null and missing values stay as they are. */
export function convert(value: unknown, type: ForcedType): Converted {
  if (value === null || value === undefined) return { ok: true, value };
  const text = textOf(value).trim();
  switch (type) {
    case "string":
      return { ok: true, value: textOf(value) };
    case "integer": {
      if (typeof value === "boolean") return { ok: false };
      const exact = /^-?\d+$/.test(text) ? integerOf(text) : /^-?\d+\.0*$/.test(text) ? integerOf(text.split(".")[0] as string) : null;
      return exact ? { ok: true, value: exact } : { ok: false };
    }
    case "number":
      return typeof value !== "boolean" && DECIMAL.test(text.replace(/^(-?)0+(?=\d)/, "$1"))
        ? { ok: true, value: new Double(Number(text)) }
        : { ok: false };
    case "boolean": {
      const word = text.toLowerCase();
      if (TRUE_WORDS.has(word)) return { ok: true, value: true };
      if (FALSE_WORDS.has(word)) return { ok: true, value: false };
      return { ok: false };
    }
    case "date": {
      if (value instanceof Date) return { ok: true, value };
      if (typeof value === "string" && ISO_DATE.test(text)) {
        const date = dateOf(text);
        return date ? { ok: true, value: date } : { ok: false };
      }
      // numbers are milliseconds since 1970
      if (/^-?\d+$/.test(text) && typeof value !== "string") return { ok: true, value: new Date(Number(text)) };
      return { ok: false };
    }
    case "ObjectId":
      return OBJECT_ID.test(text) ? { ok: true, value: new ObjectId(text) } : { ok: false };
  }
}

/** How a value is named in a conversion failure. */
export function describe(value: unknown): string {
  return JSON.stringify(textOf(value));
}
