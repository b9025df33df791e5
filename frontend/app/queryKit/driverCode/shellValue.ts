// Shell text read as typed BSON values, by the shell parser's value rules: nothing
// is run, members keep their order, and numbers keep their source's kind.
import { parseMongoLiteral } from "../../shared/shellParser/index.ts";

export type BsonValue =
  | { kind: "string"; value: string }
  | { kind: "int"; value: number }
  | { kind: "double"; value: number }
  | { kind: "bool"; value: boolean }
  | { kind: "null" }
  | { kind: "array"; items: BsonValue[] }
  | { kind: "document"; entries: [string, BsonValue][] }
  | { kind: "objectId"; hex: string }
  | { kind: "date"; date: Date }
  | { kind: "int32"; value: string }
  | { kind: "int64"; value: string }
  | { kind: "decimal"; value: string }
  | { kind: "regex"; pattern: string; options: string }
  | { kind: "binary"; base64: string; subType: number }
  | { kind: "timestamp"; t: number; i: number }
  | { kind: "minKey" }
  | { kind: "maxKey" };

export type BsonDocument = Extract<BsonValue, { kind: "document" }>;

class NumberToken {
  constructor(readonly raw: string, readonly value: number) {}
}
class Members {
  constructor(readonly members: [string, unknown][]) {}
}

const INT32_MAX = 2147483647;
export const fitsInt32 = (value: number | string) => Number(value) >= -INT32_MAX - 1 && Number(value) <= INT32_MAX;

function isNumberToken(value: unknown): value is NumberToken {
  return value instanceof NumberToken;
}

function numberOf(token: NumberToken): BsonValue {
  const fractionOrExponent = /[.eE]/.test(token.raw) && !/^-?0x/i.test(token.raw);
  if (!fractionOrExponent && Number.isSafeInteger(token.value)) return { kind: "int", value: token.value === 0 ? 0 : token.value };
  return { kind: "double", value: token.value };
}

function membersOf(value: unknown): [string, unknown][] | null {
  if (value instanceof Members) return value.members;
  if (typeof value !== "object" || value === null || Array.isArray(value) || value instanceof Date || isNumberToken(value)) return null;
  return Object.entries(value);
}

const plainNumber = (value: unknown): number | null =>
  isNumberToken(value) ? value.value : typeof value === "number" ? value : null;

// The codec table's Extended JSON shapes: a member list that is exactly one of them is that type.
function typedOf(members: [string, unknown][]): BsonValue | null {
  const keys = members.map(([key]) => key);
  const only = (...wanted: string[]) => keys.length === wanted.length && wanted.every((key) => keys.includes(key));
  const get = (key: string) => members.find(([k]) => k === key)?.[1];
  const text = (key: string) => (typeof get(key) === "string" ? (get(key) as string) : null);
  if (only("$oid") && /^[0-9a-fA-F]{24}$/.test(text("$oid") ?? "")) return { kind: "objectId", hex: text("$oid")!.toLowerCase() };
  if (only("$date")) {
    const inner = get("$date");
    const innerMembers = membersOf(inner);
    const long = innerMembers?.length === 1 && innerMembers[0]![0] === "$numberLong" ? Number(innerMembers[0]![1]) : null;
    const source = typeof inner === "string" ? inner : plainNumber(inner) ?? long;
    if (source !== null) {
      const date = new Date(source);
      if (!Number.isNaN(date.getTime())) return { kind: "date", date };
    }
  }
  for (const [key, kind, pattern] of [
    ["$numberInt", "int32", /^-?\d+$/],
    ["$numberLong", "int64", /^-?\d+$/],
    ["$numberDecimal", "decimal", /^[+-]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|Infinity|NaN|-Infinity)$/],
  ] as const) {
    if (only(key) && pattern.test(text(key) ?? "")) return { kind, value: text(key)! };
  }
  const regularExpression = only("$regularExpression") ? membersOf(get("$regularExpression")) : null;
  if (regularExpression) {
    const inner = regularExpression;
    const pattern = inner.find(([k]) => k === "pattern")?.[1];
    const options = inner.find(([k]) => k === "options")?.[1] ?? "";
    if (typeof pattern === "string" && typeof options === "string") return { kind: "regex", pattern, options };
  }
  if ((only("$regex") || only("$regex", "$options")) && typeof get("$regex") === "string" && typeof (get("$options") ?? "") === "string") {
    return { kind: "regex", pattern: text("$regex")!, options: (get("$options") as string | undefined) ?? "" };
  }
  const binary = only("$binary") ? membersOf(get("$binary")) : null;
  if (binary) {
    const inner = binary;
    const base64 = inner.find(([k]) => k === "base64")?.[1];
    const subType = inner.find(([k]) => k === "subType")?.[1] ?? "00";
    if (typeof base64 === "string" && typeof subType === "string" && /^[0-9a-fA-F]{1,2}$/.test(subType)) {
      return { kind: "binary", base64, subType: parseInt(subType, 16) };
    }
  }
  const timestamp = only("$timestamp") ? membersOf(get("$timestamp")) : null;
  if (timestamp) {
    const inner = timestamp;
    const t = plainNumber(inner.find(([k]) => k === "t")?.[1]);
    const i = plainNumber(inner.find(([k]) => k === "i")?.[1]);
    if (inner.length === 2 && t !== null && i !== null) return { kind: "timestamp", t, i };
  }
  if (only("$minKey") && plainNumber(get("$minKey")) === 1) return { kind: "minKey" };
  if (only("$maxKey") && plainNumber(get("$maxKey")) === 1) return { kind: "maxKey" };
  return null;
}

function toBson(value: unknown): BsonValue {
  if (value === null) return { kind: "null" };
  if (typeof value === "string") return { kind: "string", value };
  if (typeof value === "boolean") return { kind: "bool", value };
  if (isNumberToken(value)) return numberOf(value);
  if (typeof value === "number") return numberOf(new NumberToken(String(value), value));
  if (value instanceof Date) return { kind: "date", date: value };
  if (Array.isArray(value)) return { kind: "array", items: value.map(toBson) };
  // The reader's own constructors give plain objects; written members come in order.
  const members = membersOf(value) ?? [];
  return typedOf(members) ?? { kind: "document", entries: members.map(([key, member]) => [key, toBson(member)]) };
}

/** Reads one shell value; a failure throws the reader's own message. */
export function readShellValue(text: string): BsonValue {
  const value = parseMongoLiteral(text, {
    bsonRegex: true,
    number: (raw, number) => new NumberToken(raw, number),
    members: (members) => new Members(members),
    parseDate: (date) => date,
  });
  return toBson(value);
}

export const isDocument = (value: BsonValue): value is BsonDocument => value.kind === "document";
