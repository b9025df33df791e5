import {
  Binary,
  BSONRegExp,
  BSONSymbol,
  Code,
  DBRef,
  Decimal128,
  Double,
  EJSON,
  Int32,
  Long,
  MaxKey,
  MinKey,
  ObjectId,
  Timestamp,

} from "bson";
import { badRequest } from "./errors.js";

// How documents travel between this service and the page (fixtures/document-format.json shows
// every form; the front-end's tests read the same file):
// - results: plain JSON; ObjectId and Date as the page's typed markers, Int64 and Decimal128 as
//   the integer and number markers with their exact decimal text (a JS number would round them),
//   other BSON values as canonical Extended JSON;
// - clipboard_data: canonical Extended JSON of each document;
// - result_types / result_type_schemas: the BSON type of every value, for the result viewer;
// - editing_document: relaxed Extended JSON, with Int64 kept as $numberLong and doubles as number
//   markers, so the editor can tell 5.0 from 5 and NumberLong from a plain number;
// - writes: markers and Extended JSON are decoded wherever they stand, operators such as $set too.
export const MARKER = {
  date: "_ZAD_TWCK_DATE_FIELD",
  objectId: "_ZAD_TWCK_OBJECTID_FIELD",
  number: "_ZAD_TWCK_NUMBER_FIELD",
  integer: "_ZAD_TWCK_INTEGER_FIELD",
  boolean: "_ZAD_TWCK_BOOLEAN_FIELD",
  array: "_ZAD_TWCK_ARRAY_FIELD",
  object: "_ZAD_TWCK_OBJECT_FIELD",
  null: "_ZAD_TWCK_NULL_FIELD",
} as const;

const MARKER_KEYS = new Set<string>(Object.values(MARKER));

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
type Document = Record<string, unknown>;

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value) && Object.getPrototypeOf(value) === Object.prototype;

function canonical(value: unknown): Json {
  return EJSON.serialize({ value }, { relaxed: false }).value as Json;
}

function dateMarker(value: Date): Json {
  // Dates beyond what an ISO text can hold keep their canonical form.
  return Number.isNaN(value.getTime()) || Math.abs(value.getTime()) > 8.64e15
    ? canonical(value)
    : { [MARKER.date]: value.toISOString() };
}

// The canonical decimal text of a double: "5.0", "-0.0", "1.5", "Infinity".
function doubleText(value: number): string {
  return (canonical(new Double(value)) as { $numberDouble: string }).$numberDouble;
}

/** A value as results carry it. */
export function toResultValue(value: unknown): Json {
  if (value === null || value === undefined) return null;
  if (typeof value === "string" || typeof value === "boolean") return value;
  if (typeof value === "number") return Number.isFinite(value) ? value : { [MARKER.number]: doubleText(value) };
  if (value instanceof Double) return toResultValue(value.value);
  if (value instanceof Int32) return value.value;
  // Timestamp is a Long underneath; it keeps its own form.
  if (value instanceof Long && !(value instanceof Timestamp)) return { [MARKER.integer]: value.toString() };
  if (value instanceof Decimal128) return { [MARKER.number]: value.toString() };
  if (value instanceof ObjectId) return { [MARKER.objectId]: value.toHexString() };
  if (value instanceof Date) return dateMarker(value);
  if (Array.isArray(value)) return value.map(toResultValue);
  if (isPlainObject(value)) return Object.fromEntries(Object.entries(value).map(([key, member]) => [key, toResultValue(member)]));
  return canonical(value);
}

/** A value as the document editor receives it. */
export function toEditingValue(value: unknown): Json {
  if (value === null || value === undefined) return null;
  if (typeof value === "number") return { [MARKER.number]: doubleText(value) };
  if (value instanceof Double) return { [MARKER.number]: doubleText(value.value) };
  if (value instanceof Long && !(value instanceof Timestamp)) return { $numberLong: value.toString() };
  if (Array.isArray(value)) return value.map(toEditingValue);
  if (isPlainObject(value)) return Object.fromEntries(Object.entries(value).map(([key, member]) => [key, toEditingValue(member)]));
  return EJSON.serialize({ value }, { relaxed: true }).value as Json;
}

export function bsonTypeName(value: unknown): string {
  if (value === null || value === undefined) return "Null";
  if (typeof value === "boolean") return "Boolean";
  if (typeof value === "string" || value instanceof BSONSymbol) return "String";
  if (typeof value === "number" || value instanceof Double) return "Double";
  if (value instanceof Int32) return "Int32";
  if (value instanceof Timestamp) return "Timestamp";
  if (value instanceof Long) return "Int64";
  if (value instanceof Decimal128) return "Decimal128";
  if (value instanceof ObjectId) return "ObjectId";
  if (value instanceof Date) return "Date";
  if (value instanceof Binary) return value.sub_type === Binary.SUBTYPE_UUID ? "UUID" : "Binary";
  if (value instanceof BSONRegExp || value instanceof RegExp) return "Regex";
  if (value instanceof DBRef) return "DBRef";
  if (value instanceof Code) return "Code";
  if (value instanceof MinKey) return "MinKey";
  if (value instanceof MaxKey) return "MaxKey";
  return "Object";
}

export type TypeSchema = string | { [member: string]: TypeSchema };

/** The schema of one value: a BSON type name, members for a document, "$items" for a list. */
export function typeSchema(value: unknown): TypeSchema {
  if (Array.isArray(value)) {
    if (value.length === 0) return {};
    return { $items: value.map(typeSchema).reduce(mergeSchemas) };
  }
  if (isPlainObject(value)) return Object.fromEntries(Object.entries(value).map(([key, member]) => [key, typeSchema(member)]));
  return bsonTypeName(value);
}

// A list holds one schema for all its elements: documents merge member by member, and values of
// different types leave no type name to show.
function mergeSchemas(a: TypeSchema, b: TypeSchema): TypeSchema {
  if (JSON.stringify(a) === JSON.stringify(b)) return a;
  if (typeof a === "object" && typeof b === "object") {
    const merged: Record<string, TypeSchema> = { ...a };
    for (const [key, schema] of Object.entries(b)) merged[key] = key in merged ? mergeSchemas(merged[key], schema) : schema;
    return merged;
  }
  return "Mixed";
}

export interface EncodedDocuments {
  documents: Json[];
  clipboard_data: Json[];
  result_types: string[];
  result_type_schemas: Record<string, TypeSchema>;
}

/** A page of documents with everything the result viewer reads beside them. */
export function encodeDocuments(documents: Document[]): EncodedDocuments {
  const keys = new Map<string, string>();
  const schemas: Record<string, TypeSchema> = {};
  const types = documents.map((document) => {
    const schema = typeSchema(document);
    const text = JSON.stringify(schema);
    let key = keys.get(text);
    if (!key) {
      key = `t${keys.size}`;
      keys.set(text, key);
      schemas[key] = schema;
    }
    return key;
  });
  return {
    documents: documents.map(toResultValue),
    clipboard_data: documents.map(canonical),
    result_types: types,
    result_type_schemas: schemas,
  };
}

export interface PageMarker {
  _metadata: { hasNext: boolean; nextSkip: number; [extra: string]: unknown };
}

/** A paged list: the items, then one marker element that says whether more follow. */
export function pagedList<T>(items: T[], skip: number, hasNext: boolean, extra: Record<string, unknown> = {}): Array<T | PageMarker> {
  return [...items, { _metadata: { hasNext, nextSkip: skip + items.length, ...extra } }];
}

// Extended JSON values that stand for one BSON value; an operator document such as {"$gt": 5}
// or {"$regex", "$options"} is not one of them and is decoded member by member instead.
const EJSON_SINGLE_KEYS = new Set([
  "$oid", "$date", "$numberInt", "$numberLong", "$numberDouble", "$numberDecimal", "$binary", "$uuid",
  "$timestamp", "$regularExpression", "$minKey", "$maxKey", "$symbol", "$code",
]);

function isExtendedJsonValue(value: Record<string, unknown>): boolean {
  const keys = Object.keys(value);
  if (keys.length === 1) return EJSON_SINGLE_KEYS.has(keys[0]);
  if (keys.length === 2 && "$code" in value && "$scope" in value) return true;
  return "$ref" in value && "$id" in value && keys.every((key) => ["$ref", "$id", "$db"].includes(key));
}

function invalid(kind: string, value: unknown): never {
  throw badRequest(`Invalid ${kind} value: ${JSON.stringify(value)}`, "INVALID_TYPED_VALUE");
}

const INT32_MIN = -(2n ** 31n);
const INT32_MAX = 2n ** 31n - 1n;
const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

function decodeMarker(key: string, wrapped: unknown): unknown {
  switch (key) {
    case MARKER.date: {
      const date = new Date(String(wrapped));
      return typeof wrapped === "string" && !Number.isNaN(date.getTime()) ? date : invalid("date", wrapped);
    }
    case MARKER.objectId:
      return typeof wrapped === "string" && /^[0-9a-fA-F]{24}$/.test(wrapped) ? new ObjectId(wrapped) : invalid("ObjectId", wrapped);
    case MARKER.number: {
      const number = typeof wrapped === "number" ? wrapped : Number(String(wrapped).trim());
      return String(wrapped).trim() !== "" && !Number.isNaN(number) || /^[+-]?nan$/i.test(String(wrapped))
        ? new Double(number)
        : invalid("number", wrapped);
    }
    case MARKER.integer: {
      const text = String(wrapped).trim();
      if (!/^[+-]?\d+$/.test(text)) return invalid("integer", wrapped);
      const integer = BigInt(text);
      if (integer >= INT32_MIN && integer <= INT32_MAX) return new Int32(Number(integer));
      if (integer >= INT64_MIN && integer <= INT64_MAX) return Long.fromBigInt(integer);
      return invalid("integer", wrapped);
    }
    case MARKER.boolean:
      if (wrapped === true || wrapped === "true") return true;
      if (wrapped === false || wrapped === "false") return false;
      return invalid("boolean", wrapped);
    case MARKER.array:
      return Array.isArray(wrapped) ? wrapped.map(decodeWriteValue) : invalid("list", wrapped);
    case MARKER.object:
      return isPlainObject(wrapped) ? decodeWriteValue(wrapped) : invalid("object", wrapped);
    default:
      return null;
  }
}

/** A value of a write (document, update, filter) with its markers and Extended JSON made BSON. */
export function decodeWriteValue(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(decodeWriteValue);
  if (!isPlainObject(value)) return value;
  const keys = Object.keys(value);
  if (keys.length === 1 && MARKER_KEYS.has(keys[0])) return decodeMarker(keys[0], value[keys[0]]);
  if (isExtendedJsonValue(value)) {
    try {
      return EJSON.deserialize({ value }, { relaxed: false }).value;
    } catch (error) {
      return invalid("Extended JSON", value);
    }
  }
  return Object.fromEntries(keys.map((key) => [key, decodeWriteValue(value[key])]));
}


export interface QueryReply {
  result: Array<Json | PageMarker>;
  result_types: string[];
  result_type_schemas: Record<string, TypeSchema>;
}

/** One page of query results as the query endpoints answer it. Read documents with promoteValues off, so Int32, Int64 and doubles stay apart. */
export function queryReply(documents: Document[], skip: number, hasNext: boolean): QueryReply {
  const encoded = encodeDocuments(documents);
  return {
    result: pagedList(encoded.documents, skip, hasNext, { clipboard_data: encoded.clipboard_data }),
    result_types: encoded.result_types,
    result_type_schemas: encoded.result_type_schemas,
  };
}
