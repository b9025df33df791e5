// Shell value codecs: the mongosh constructors as Extended JSON makers, and the
// writer of values in shell syntax.

export const INVALID_DATE_FOR_QUERY = "Cannot serialize an invalid Date for a MongoDB query.";

type Json = Record<string, unknown>;

const isPlainObject = (value: unknown): value is Json =>
  typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date) && !(value instanceof RegExp);

const DATE_TIME_PREFIX = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}/;

function randomHex(digits: number): string {
  const bytes = new Uint8Array(Math.ceil(digits / 2));
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("").slice(0, digits);
}

export function newObjectIdHex(): string {
  return (Math.floor(Date.now() / 1000).toString(16) + randomHex(16)).slice(0, 24);
}

export function isoDateValue(x?: unknown): { $date: string } {
  if (x === undefined) return { $date: new Date().toISOString() };
  if (typeof x === "string" && DATE_TIME_PREFIX.test(x)) return { $date: x };
  const date = x instanceof Date ? x : new Date(x as string | number);
  return { $date: date.toISOString() };
}

export interface ShellConstructors {
  ISODate: (x?: unknown) => Json;
  ObjectId: (x?: unknown) => Json;
  NumberInt: (x: unknown) => Json;
  NumberLong: (x: unknown) => Json;
  NumberDecimal: (x: unknown) => Json;
  BinData: (t: unknown, b: unknown) => Json;
  Timestamp: (t: unknown, i: unknown) => Json;
  MinKey: () => Json;
  MaxKey: () => Json;
  UUID: (x: unknown) => Json;
  Code: (code: unknown, scope?: unknown) => Json;
  DBRef: (ref: unknown, id: unknown, db?: unknown) => Json;
  RegExp: (p: unknown, o?: unknown) => Json;
  BSONRegExp: (p: unknown, o?: unknown) => Json;
}

const regularExpression = (p: unknown, o?: unknown) => ({
  $regularExpression: { pattern: String(p), options: o === undefined || o === null ? "" : String(o) },
});

export function shellConstructors(): ShellConstructors {
  return {
    ISODate: isoDateValue,
    ObjectId: (x) => ({ $oid: x === undefined ? newObjectIdHex() : String(x) }),
    NumberInt: (x) => ({ $numberInt: String(x) }),
    NumberLong: (x) => ({ $numberLong: String(x) }),
    NumberDecimal: (x) => ({ $numberDecimal: String(x) }),
    BinData: (t, b) => ({ $binary: { base64: String(b), subType: Number(t).toString(16).padStart(2, "0").toLowerCase() } }),
    Timestamp: (t, i) => ({ $timestamp: { t, i } }),
    MinKey: () => ({ $minKey: 1 }),
    MaxKey: () => ({ $maxKey: 1 }),
    UUID: (x) => ({ $uuid: x }),
    Code: (code, scope) => (scope === undefined ? { $code: code } : { $code: code, $scope: scope }),
    DBRef: (ref, id, db) => (db === undefined ? { $ref: ref, $id: id } : { $ref: ref, $id: id, $db: db }),
    RegExp: regularExpression,
    BSONRegExp: regularExpression,
  };
}

// A value "is" a type when its keys are exactly the required ones plus, at most, the optional ones.
function hasShape(value: Json, required: string[], optional: string[] = []): boolean {
  const keys = Object.keys(value);
  return required.every((k) => Object.hasOwn(value, k)) && keys.every((k) => required.includes(k) || optional.includes(k));
}

const quoted = (text: unknown) => JSON.stringify(String(text));
const PLAIN_IDENTIFIER = /^[A-Za-z_$][A-Za-z0-9_$]*$/;

function dateText(inner: unknown): string | null {
  if (typeof inner === "string") return inner;
  if (typeof inner === "number") return new Date(inner).toISOString();
  if (isPlainObject(inner) && hasShape(inner, ["$numberLong"])) return new Date(Number(inner.$numberLong)).toISOString();
  return null;
}

function regexParts(value: Json): { pattern: string; options: string } | null {
  if (hasShape(value, ["$regularExpression"])) {
    const inner = value.$regularExpression;
    if (isPlainObject(inner) && hasShape(inner, ["pattern", "options"]) && typeof inner.pattern === "string" && typeof inner.options === "string") {
      return { pattern: inner.pattern, options: inner.options };
    }
    return null;
  }
  if (hasShape(value, ["$regex"], ["$options"]) && typeof value.$regex === "string") {
    if (value.$options !== undefined && typeof value.$options !== "string") return null;
    return { pattern: value.$regex, options: (value.$options as string | undefined) ?? "" };
  }
  return null;
}

// The codecs in table order; the first that recognises a value writes it.
function writeTyped(value: Json, bsonRegExp: boolean): string | null {
  if (hasShape(value, ["$oid"])) return `ObjectId(${quoted(value.$oid)})`;
  if (hasShape(value, ["$date"])) {
    const text = dateText(value.$date);
    if (text !== null) return `ISODate(${quoted(text)})`;
  }
  if (hasShape(value, ["$numberInt"])) return `NumberInt(${quoted(value.$numberInt)})`;
  if (hasShape(value, ["$numberLong"])) return `NumberLong(${quoted(value.$numberLong)})`;
  if (hasShape(value, ["$numberDecimal"])) return `NumberDecimal(${quoted(value.$numberDecimal)})`;
  if (hasShape(value, ["$binary"])) {
    const inner = value.$binary;
    if (typeof inner === "string") return `BinData(0, ${quoted(inner)})`;
    if (isPlainObject(inner) && hasShape(inner, ["base64"], ["subType", "sub_type"])) {
      const subtype = String(inner.subType ?? inner.sub_type ?? "00");
      return `BinData(${parseInt(subtype, 16) || 0}, ${quoted(inner.base64)})`;
    }
  }
  if (hasShape(value, ["$timestamp"]) && isPlainObject(value.$timestamp) && hasShape(value.$timestamp, ["t", "i"])) {
    return `Timestamp(${String(value.$timestamp.t)}, ${String(value.$timestamp.i)})`;
  }
  if (hasShape(value, ["$minKey"]) && value.$minKey === 1) return "MinKey()";
  if (hasShape(value, ["$maxKey"]) && value.$maxKey === 1) return "MaxKey()";
  const regex = regexParts(value);
  if (regex) {
    return bsonRegExp
      ? `BSONRegExp(${quoted(regex.pattern)}, ${quoted(regex.options)})`
      : JSON.stringify({ $regularExpression: regex });
  }
  if (hasShape(value, ["$uuid"])) return `UUID(${quoted(value.$uuid)})`;
  if (hasShape(value, ["$code"], ["$scope"])) {
    return value.$scope === undefined
      ? `Code(${quoted(value.$code)})`
      : `Code(${quoted(value.$code)}, ${toShellText(value.$scope, bsonRegExp)})`;
  }
  if (hasShape(value, ["$ref", "$id"], ["$db"])) {
    const db = value.$db === undefined ? "" : `, ${quoted(value.$db)}`;
    return `DBRef(${quoted(value.$ref)}, ${toShellText(value.$id, bsonRegExp)}${db})`;
  }
  return null;
}

export function toShellText(value: unknown, bsonRegExp = false): string {
  if (value === null) return "null";
  if (value instanceof Date) {
    if (Number.isNaN(value.getTime())) throw new Error(INVALID_DATE_FOR_QUERY);
    return `ISODate(${quoted(value.toISOString())})`;
  }
  if (value instanceof RegExp) {
    return toShellText({ $regularExpression: { pattern: value.source, options: value.flags } }, bsonRegExp);
  }
  if (Array.isArray(value)) return "[" + value.map((item) => toShellText(item, bsonRegExp)).join(", ") + "]";
  if (typeof value === "object") {
    const object = value as Json;
    const typed = writeTyped(object, bsonRegExp);
    if (typed !== null) return typed;
    const members = Object.keys(object).map((key) => {
      const name = PLAIN_IDENTIFIER.test(key) ? key : JSON.stringify(key);
      return `${name}: ${toShellText(object[key], bsonRegExp)}`;
    });
    return "{" + members.join(", ") + "}";
  }
  return JSON.stringify(value) ?? "undefined";
}
