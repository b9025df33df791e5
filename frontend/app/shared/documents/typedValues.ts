// Typed values on their way between the editor's text and the local backend: the reader of
// JSON or shell text, the marker conversion both ways, and the writer of editable shell text.
// Plain JSON cannot tell 5 from 5.0, a date from a text or 2^53 + 1 from 2^53, so numbers are
// read with their source text and typed values travel as markers or Extended JSON.
import { parse as parseLossless } from "lossless-json";
import { MARKERS, isStructuredMarker } from "./markers.ts";
import { parseMongoObjectLiteral } from "../shellParser/objectLiteral.ts";
import { newObjectIdHex } from "../shellParser/shellValues.ts";

export { MARKERS, isStructuredMarker, newObjectIdHex };

export const TYPED_VALUE_TEXTS = {
  emptyDocument: "Empty document",
  invalidDate: "Invalid date format",
  invalidDateText: (text: string) => `Invalid date format: ${text}`,
  invalidJson: (message: string) => `Invalid JSON format. ${message}`,
  invalidType: (type: string) => `Invalid ${type.toLowerCase()} format`,
} as const;

export type ParseMode = "standard" | "structured";
export type ParseResult = { success: true; data: unknown } | { success: false; error: string };

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date) && !(value instanceof SourceNumber);

/** A number as it was written, so converting it never rounds its digits away. */
export class SourceNumber {
  constructor(readonly text: string) {}
  valueOf(): number {
    return Number(this.text);
  }
  get integral(): boolean {
    return /^[+-]?\d+$/.test(this.text);
  }
}

class DateError extends Error {}

const EJSON_SINGLE = new Set(["$oid", "$date", "$numberInt", "$numberLong", "$numberDouble", "$numberDecimal", "$binary", "$timestamp", "$regularExpression", "$minKey", "$maxKey", "$code", "$uuid", "$symbol"]);

/** Whether an object is one Extended JSON value (which the marker conversion leaves alone). */
export function isExtendedJsonValue(value: unknown): boolean {
  if (!isObject(value)) return false;
  const keys = Object.keys(value);
  if (keys.length === 1) return EJSON_SINGLE.has(keys[0]!);
  if (keys.length === 2 && "$code" in value && "$scope" in value) return true;
  return "$ref" in value && "$id" in value && keys.every((key) => key === "$ref" || key === "$id" || key === "$db");
}

/** ISODate text as mongosh accepts it, completed to a full ISO-8601 instant. */
export function normaliseIsoText(text: string): string {
  let out = text.trim().replace(/([+-])(\d{2})(\d{2})$/, "$1$2:$3");
  if (/^\d{4}-\d{2}-\d{2}$/.test(out)) out += "T00:00:00.000Z";
  else if (/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/.test(out)) out += ":00.000Z";
  else if (/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$/.test(out)) out += ".000Z";
  else if (/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d+$/.test(out)) out += "Z";
  return out;
}

function readDate(argument: string | number | undefined, isoDate: boolean): Date {
  if (argument === undefined) return new Date();
  if (isoDate && typeof argument === "string") {
    const date = new Date(normaliseIsoText(argument));
    if (!Number.isNaN(date.getTime())) return date;
    const plain = new Date(argument);
    if (!Number.isNaN(plain.getTime())) return plain;
    throw new DateError(`${TYPED_VALUE_TEXTS.invalidDateText(argument)}. Invalid time value`);
  }
  const date = new Date(argument);
  if (Number.isNaN(date.getTime())) throw new DateError(TYPED_VALUE_TEXTS.invalidDate);
  return date;
}

function withPlainNumbers(value: unknown): unknown {
  if (value instanceof SourceNumber) return value.valueOf();
  if (Array.isArray(value)) return value.map(withPlainNumbers);
  if (isObject(value)) return Object.fromEntries(Object.keys(value).map((key) => [key, withPlainNumbers(value[key])]));
  return value;
}

/** The text as a value whose numbers are SourceNumbers; JSON first, then shell syntax. */
function readText(text: string): unknown {
  try {
    return parseLossless(text, null, (digits: string) => new SourceNumber(digits));
  } catch {
    // Not JSON: shell syntax below.
  }
  try {
    return parseMongoObjectLiteral(text, {
      bsonRegex: true,
      createObjectId: newObjectIdHex,
      number: (raw) => new SourceNumber(/^[+-]?(?:\d+\.?\d*(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?)$/.test(raw) ? raw : String(Number(raw))),
      date: readDate,
    });
  } catch (error) {
    if (error instanceof DateError) throw error;
    throw new Error(TYPED_VALUE_TEXTS.invalidJson((error as Error).message), { cause: error });
  }
}

export function parseDocumentText(text: string, mode: ParseMode = "standard"): ParseResult {
  if (text.trim() === "") return { success: false, error: TYPED_VALUE_TEXTS.emptyDocument };
  try {
    const value = readText(text);
    return { success: true, data: mode === "structured" ? toStructuredDocument(value) : withPlainNumbers(value) };
  } catch (error) {
    return { success: false, error: (error as Error).message };
  }
}

const marker = (key: string, wrapped: unknown) => ({ [key]: wrapped });

function numberMarker(value: number | SourceNumber): Json {
  if (value instanceof SourceNumber) return value.integral ? marker(MARKERS.integer, value.text.replace(/^\+/, "")) : marker(MARKERS.number, value.text);
  if (Number.isInteger(value) && !Object.is(value, -0)) return marker(MARKERS.integer, String(value));
  return marker(MARKERS.number, Object.is(value, -0) ? "-0.0" : String(value));
}

// List elements stay plain scalars, except numbers a plain JSON number would round.
function listElement(value: unknown): unknown {
  if (value instanceof SourceNumber) {
    const n = value.valueOf();
    return value.integral && !Number.isSafeInteger(n) ? numberMarker(value) : n;
  }
  return toStructuredDocument(value);
}

function structuredMember(value: unknown): unknown {
  if (value instanceof Date) return marker(MARKERS.date, value.toISOString());
  if (value instanceof SourceNumber || typeof value === "number") return numberMarker(value);
  if (typeof value === "boolean") return marker(MARKERS.boolean, String(value));
  if (value === null) return marker(MARKERS.null, null);
  if (Array.isArray(value)) return marker(MARKERS.array, value.map(listElement));
  if (isObject(value)) {
    const keys = Object.keys(value);
    if (keys.length === 1 && keys[0] === "$oid" && typeof value.$oid === "string") return marker(MARKERS.objectId, value.$oid);
    if (isExtendedJsonValue(value) || isStructuredMarker(value)) return withPlainNumbers(value);
    return marker(MARKERS.object, toStructuredDocument(value));
  }
  return value;
}

/** A document with every typed member wrapped in its marker, as writes send it. */
export function toStructuredDocument(value: unknown): unknown {
  if (value instanceof Date) return marker(MARKERS.date, value.toISOString());
  if (value instanceof SourceNumber) return value.valueOf();
  if (Array.isArray(value)) return value.map(listElement);
  if (!isObject(value)) return value;
  if (isExtendedJsonValue(value) || isStructuredMarker(value)) return withPlainNumbers(value);
  const out: Json = {};
  for (const key of Object.keys(value)) Object.defineProperty(out, key, { value: structuredMember(value[key]), enumerable: true, writable: true, configurable: true });
  return out;
}

const significantDigits = (text: string) => text.replace(/[eE].*$/, "").replace(/[^\d]/g, "").replace(/^0+/, "").length;

/**
 * The inverse of toStructuredDocument. Numbers a JavaScript number cannot hold exactly (64-bit
 * integers past 2^53, long decimals, NaN and the infinities) keep their markers, so the page
 * never shows a rounded value.
 */
export function fromStructuredDocument(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(fromStructuredDocument);
  if (!isObject(value)) return value;
  if (isStructuredMarker(value)) {
    const [key, inner] = Object.entries(value)[0]!;
    switch (key) {
      case MARKERS.date: {
        const date = new Date(String(inner));
        return Number.isNaN(date.getTime()) ? value : date;
      }
      case MARKERS.objectId:
        return { $oid: String(inner) };
      case MARKERS.number: {
        const n = Number(inner);
        return Number.isFinite(n) && significantDigits(String(inner)) <= 15 ? n : value;
      }
      case MARKERS.integer: {
        const n = parseInt(String(inner), 10);
        return Number.isSafeInteger(n) ? n : value;
      }
      case MARKERS.boolean:
        return inner === true || inner === "true";
      case MARKERS.null:
        return null;
      default:
        return fromStructuredDocument(inner);
    }
  }
  return Object.fromEntries(Object.keys(value).map((key) => [key, fromStructuredDocument(value[key])]));
}

const pad = (depth: number) => "  ".repeat(depth);

function reindent(json: string, depth: number): string {
  return json.split("\n").join("\n" + pad(depth));
}

function shellValue(value: unknown, depth: number): string {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? "null" : `ISODate(${JSON.stringify(value.toISOString())})`;
  if (Array.isArray(value)) {
    if (value.length === 0) return "[]";
    return "[\n" + value.map((item) => pad(depth + 1) + shellValue(item, depth + 1)).join(",\n") + "\n" + pad(depth) + "]";
  }
  if (!isObject(value)) return JSON.stringify(value) ?? "null";
  if (isStructuredMarker(value)) {
    const [key, inner] = Object.entries(value)[0]!;
    switch (key) {
      case MARKERS.number: {
        if (inner === null || inner === undefined || inner === "") return "null";
        const text = String(inner) === "-0" || Object.is(inner, -0) ? "-0.0" : String(inner);
        return shellValue({ $numberDouble: text }, depth);
      }
      case MARKERS.integer:
        return /^[+-]?\d+$/.test(String(inner)) ? String(inner).replace(/^\+/, "") : JSON.stringify(inner);
      case MARKERS.date:
        return `ISODate(${JSON.stringify(String(inner))})`;
      case MARKERS.objectId:
        return `ObjectId(${JSON.stringify(String(inner))})`;
      case MARKERS.boolean:
        return String(inner === true || inner === "true");
      case MARKERS.null:
        return "null";
      default:
        return shellValue(inner, depth);
    }
  }
  const keys = Object.keys(value);
  if (("$code" in value && keys.every((k) => k === "$code" || k === "$scope")) || ("$ref" in value && "$id" in value)) {
    return reindent(JSON.stringify(value, null, 2), depth);
  }
  if (keys.length === 1) {
    const inner = value[keys[0]!];
    switch (keys[0]) {
      case "$numberInt":
        if (/^[+-]?\d+$/.test(String(inner)) && Math.abs(Number(inner)) <= 2 ** 31) return String(Number(inner));
        break;
      case "$oid":
        return `ObjectId(${JSON.stringify(String(inner))})`;
      case "$numberLong":
        return `NumberLong(${JSON.stringify(String(inner))})`;
      case "$numberDecimal":
        return `NumberDecimal(${JSON.stringify(String(inner))})`;
      case "$date": {
        const long = isObject(inner) ? (inner as Json).$numberLong : undefined;
        const ms = typeof long === "string" ? Number(long) : inner;
        const date = new Date(ms as string | number);
        if (!Number.isNaN(date.getTime())) return `ISODate(${JSON.stringify(date.toISOString())})`;
        break;
      }
    }
  }
  if (keys.length === 0) return "{}";
  return "{\n" + keys.map((key) => `${pad(depth + 1)}${JSON.stringify(key)}: ${shellValue(value[key], depth + 1)}`).join(",\n") + "\n" + pad(depth) + "}";
}

/** The editable mongosh-style text of one document (two blanks per level). */
export function toEditableShellText(value: unknown): string {
  return shellValue(value, 0);
}

/** A document without its `_id`, for the editors that must not change it. */
export function withoutId(document: unknown): unknown {
  if (!isObject(document)) return document;
  const rest: Json = { ...document };
  delete rest._id;
  return rest;
}

/** The id of a document as the document endpoints take it: hex for object ids, else the text. */
export function documentIdText(id: unknown): string {
  if (typeof id === "string") return id;
  if (isObject(id)) {
    const inner = id.$oid ?? id[MARKERS.objectId] ?? id[MARKERS.integer] ?? id[MARKERS.number] ?? id.$numberLong ?? id.$numberInt;
    if (typeof inner === "string" || typeof inner === "number") return String(inner);
    return JSON.stringify(id);
  }
  return String(id);
}

const INT32 = /^[+-]?\d+$/;
const DECIMAL = /^[+-]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|Infinity|NaN)$/i;
const OBJECT_ID = /^(?:ObjectId\(\s*["']([0-9a-fA-F]{24})["']\s*\)|([0-9a-fA-F]{24}))$/;
const ISO_DATE_CALL = /^(?:ISODate|new Date)\(\s*["'](.*)["']\s*\)$/;

/** The BSON type a leaf stands for when no type description came with the results. */
export function markerBsonType(value: unknown): string | undefined {
  if (!isStructuredMarker(value)) return undefined;
  const key = Object.keys(value)[0];
  if (key === MARKERS.date) return "Date";
  if (key === MARKERS.objectId) return "ObjectId";
  if (key === MARKERS.integer) return "Int64";
  if (key === MARKERS.number) return "Double";
  if (key === MARKERS.boolean) return "Boolean";
  return undefined;
}

export type FieldReading = { ok: true; value: unknown } | { ok: false; error: string };

/**
 * Reads an inline edit as the leaf's BSON type and gives that type's Extended JSON, so an id,
 * a date or a 64-bit integer stays what it was; a text that does not read is refused.
 */
export function readFieldText(text: string, bsonType: string | undefined, nodeType: string): FieldReading {
  const bad = (type: string): FieldReading => ({ ok: false, error: TYPED_VALUE_TEXTS.invalidType(type) });
  const trimmed = text.trim();
  switch (bsonType) {
    case "Int32": {
      if (!INT32.test(trimmed)) return bad("Int32");
      const n = BigInt(trimmed);
      return n >= -(2n ** 31n) && n < 2n ** 31n ? { ok: true, value: { $numberInt: n.toString() } } : bad("Int32");
    }
    case "Int64": {
      if (!INT32.test(trimmed)) return bad("Int64");
      const n = BigInt(trimmed);
      return n >= -(2n ** 63n) && n < 2n ** 63n ? { ok: true, value: { $numberLong: n.toString() } } : bad("Int64");
    }
    case "Double":
      if (!DECIMAL.test(trimmed) && !/^[+-]?Infinity$/.test(trimmed)) return bad("Double");
      return { ok: true, value: { $numberDouble: /^nan$/i.test(trimmed) ? "NaN" : trimmed.replace(/^\+/, "") } };
    case "Decimal128":
      return DECIMAL.test(trimmed) ? { ok: true, value: { $numberDecimal: trimmed } } : bad("Decimal128");
    case "ObjectId": {
      const match = OBJECT_ID.exec(trimmed);
      return match ? { ok: true, value: { $oid: (match[1] ?? match[2])!.toLowerCase() } } : bad("ObjectId");
    }
    case "Date": {
      const inner = ISO_DATE_CALL.exec(trimmed)?.[1] ?? trimmed;
      const date = new Date(normaliseIsoText(inner));
      return inner !== "" && !Number.isNaN(date.getTime()) ? { ok: true, value: { $date: date.toISOString() } } : bad("Date");
    }
    case "Boolean":
      return { ok: true, value: trimmed.toLowerCase() === "true" };
    case "String":
      return { ok: true, value: text };
  }
  if (nodeType === "Array" || nodeType === "object") {
    try {
      const parsed = readText(text);
      const fits = nodeType === "Array" ? Array.isArray(parsed) : isObject(parsed);
      return fits ? { ok: true, value: toStructuredDocument(parsed) } : bad(nodeType);
    } catch {
      return bad(nodeType);
    }
  }
  if (nodeType === "number") {
    if (!DECIMAL.test(trimmed) || !Number.isFinite(Number(trimmed))) return bad("number");
    return { ok: true, value: Number(trimmed) };
  }
  if (nodeType === "boolean") return { ok: true, value: trimmed.toLowerCase() === "true" };
  return { ok: true, value: text };
}
