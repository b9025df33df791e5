// BSON values as the engine holds them, the server's type order and value-based number comparison.
//
// Documents are decoded without promotion and then narrowed: Int32 and doubles that would re-encode as the same
// kind become plain numbers (mingo works on those); Long, Decimal128 and whole-valued doubles keep their wrapper so
// that every value goes back out with the kind it came in.
import {
  Binary, BSONRegExp, BSONSymbol, Code, DBRef, Decimal128, Double, Int32, Long, MaxKey, MinKey, ObjectId, Timestamp,
  deserialize, serialize, type Document,
} from "bson";

const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;

function isInt32Range(n: number): boolean {
  return Number.isInteger(n) && n >= INT32_MIN && n <= INT32_MAX && !Object.is(n, -0);
}

export function narrow(value: unknown): unknown {
  if (value === null || typeof value !== "object") return value;
  if (value instanceof Int32) return value.value;
  if (value instanceof Double) return isInt32Range(value.value) ? value : value.value;
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) value[i] = narrow(value[i]);
    return value;
  }
  if (isPlainObject(value)) {
    const obj = value as Record<string, unknown>;
    for (const k of Object.keys(obj)) obj[k] = narrow(obj[k]);
    return obj;
  }
  return value;
}

export function isPlainObject(v: unknown): v is Record<string, unknown> {
  if (v === null || typeof v !== "object") return false;
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === null;
}

export function decodeDocument(buf: Uint8Array): Document {
  return narrow(deserialize(buf, { promoteValues: false, bsonRegExp: false })) as Document;
}

export function encodeDocument(doc: Document): Buffer {
  const bytes = serialize(doc, { ignoreUndefined: false });
  return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

export function isNumeric(v: unknown): v is number | Long | Double | Decimal128 | Int32 {
  return typeof v === "number" || v instanceof Long || v instanceof Double || v instanceof Decimal128 || v instanceof Int32;
}

// Number value as a JS number; exact for all but Long beyond 2^53 and most Decimal128 values.
export function toNumber(v: number | Long | Double | Decimal128 | Int32): number {
  if (typeof v === "number") return v;
  if (v instanceof Long) return v.toNumber();
  if (v instanceof Decimal128) return Number(v.toString());
  return v.value;
}

// Canonical order of BSON types, as the server sorts and compares across types.
export function typeRank(v: unknown): number {
  if (v === undefined || v === null) return 2;
  if (v instanceof MinKey) return 1;
  if (v instanceof MaxKey) return 100;
  if (isNumeric(v)) return 3;
  if (typeof v === "string" || v instanceof BSONSymbol) return 4;
  if (Array.isArray(v)) return 6;
  if (v instanceof Binary || v instanceof Uint8Array) return 7;
  if (v instanceof ObjectId) return 8;
  if (typeof v === "boolean") return 9;
  if (v instanceof Date) return 10;
  if (v instanceof Timestamp) return 11;
  if (v instanceof RegExp || v instanceof BSONRegExp) return 12;
  if (v instanceof DBRef) return 5;
  if (v instanceof Code) return 13;
  return 5;
}

// The type's name as the server's messages give it.
export function bsonTypeName(v: unknown): string {
  if (v === undefined) return "missing";
  if (v === null) return "null";
  if (typeof v === "number") return isInt32Range(v) ? "int" : "double";
  if (typeof v === "string") return "string";
  if (typeof v === "boolean") return "bool";
  if (Array.isArray(v)) return "array";
  if (isPlainObject(v)) return "object";
  const names: [new (...args: never[]) => unknown, string][] = [
    [Int32, "int"], [Double, "double"], [Long, "long"], [Decimal128, "decimal"], [Binary, "binData"], [ObjectId, "objectId"],
    [Date, "date"], [RegExp, "regex"], [BSONRegExp, "regex"], [Timestamp, "timestamp"], [Code, "javascript"],
    [BSONSymbol, "symbol"], [MinKey, "minKey"], [MaxKey, "maxKey"],
  ];
  return names.find(([type]) => v instanceof type)?.[1] ?? "object";
}

function cmp<T>(a: T, b: T): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

type Numeric = number | Long | Double | Decimal128 | Int32;

// A finite number as an exact fraction num / den (den > 0): doubles by their binary value, Decimal128 by its digits.
function exactFraction(v: Numeric): { num: bigint; den: bigint } {
  if (v instanceof Long) return { num: v.toBigInt(), den: 1n };
  if (v instanceof Decimal128) {
    const m = /^(-?)(\d+)(?:\.(\d+))?(?:E([+-]\d+))?$/i.exec(v.toString());
    if (m) {
      const frac = m[3] ?? "";
      const digits = BigInt(`${m[1]}${m[2]}${frac}`);
      const exp = Number(m[4] ?? 0) - frac.length;
      return exp >= 0 ? { num: digits * 10n ** BigInt(exp), den: 1n } : { num: digits, den: 10n ** BigInt(-exp) };
    }
  }
  // Doubling a double with a fraction part is exact, and it takes at most 1074 steps to a whole number.
  let d = toNumber(v);
  let den = 1n;
  while (!Number.isInteger(d)) {
    d *= 2;
    den *= 2n;
  }
  return { num: BigInt(d), den };
}

// False for NaN and the infinities; a Decimal128 too large for a double is finite all the same.
function isFiniteNumber(v: Numeric): boolean {
  return v instanceof Decimal128 ? /\d/.test(v.toString()) : Number.isFinite(toNumber(v));
}

// Numbers of any kind compare by their exact value, as the server does: a Long beyond 2^53 differs from its nearest
// double, and Decimal128 0.1 from the double 0.1.
function compareNumbers(a: Numeric, b: Numeric): number {
  const x = toNumber(a);
  const y = toNumber(b);
  if (Number.isNaN(x)) return Number.isNaN(y) ? 0 : -1;
  if (Number.isNaN(y)) return 1;
  // Rounding to a double keeps order, so doubles that differ already give the exact order.
  if (x !== y) return cmp(x, y);
  const finiteA = isFiniteNumber(a);
  const finiteB = isFiniteNumber(b);
  if (!finiteA || !finiteB) {
    if (finiteA === finiteB) return 0;
    // A huge decimal that rounds to an infinity lies on this side of it.
    return (finiteA ? -1 : 1) * Math.sign(x);
  }
  const p = exactFraction(a);
  const q = exactFraction(b);
  return cmp(p.num * q.den, q.num * p.den);
}

function gcd(a: bigint, b: bigint): bigint {
  while (b) [a, b] = [b, a % b];
  return a;
}

// Equal numbers, whatever their kind, have one key: their exact value as a reduced fraction. NaN has one key, and
// -0 is 0.
function numberKey(v: Numeric): string {
  if (v instanceof Long) return `n${v.toString()}`;
  const n = toNumber(v);
  if (!(v instanceof Decimal128) && Number.isSafeInteger(n)) return `n${n}`;
  if (!isFiniteNumber(v)) return `n${n}`;
  const { num, den } = exactFraction(v);
  if (num === 0n) return "n0";
  const g = gcd(num < 0n ? -num : num, den);
  return g === den ? `n${num / g}` : `n${num / g}/${den / g}`;
}

function bytesOf(v: Binary | Uint8Array): Uint8Array {
  return v instanceof Binary ? v.buffer : v;
}

// The server's comparison: type order first, then value; arrays and documents element by element.
export function compareValues(a: unknown, b: unknown): number {
  const ra = typeRank(a);
  const rb = typeRank(b);
  if (ra !== rb) return cmp(ra, rb);
  switch (ra) {
    case 1: case 2: case 100: return 0;
    case 3: return compareNumbers(a as number, b as number);
    case 4: return cmp(String(a instanceof BSONSymbol ? a.value : a), String(b instanceof BSONSymbol ? b.value : b));
    case 6: {
      const xs = a as unknown[];
      const ys = b as unknown[];
      for (let i = 0; i < Math.min(xs.length, ys.length); i++) {
        const c = compareValues(xs[i], ys[i]);
        if (c) return c;
      }
      return cmp(xs.length, ys.length);
    }
    case 7: {
      const x = bytesOf(a as Binary);
      const y = bytesOf(b as Binary);
      if (x.length !== y.length) return cmp(x.length, y.length);
      const st = cmp(a instanceof Binary ? a.sub_type : 0, b instanceof Binary ? b.sub_type : 0);
      if (st) return st;
      for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return cmp(x[i], y[i]);
      return 0;
    }
    case 8: return cmp((a as ObjectId).toHexString(), (b as ObjectId).toHexString());
    case 9: return cmp(a as boolean, b as boolean);
    case 10: return cmp((a as Date).getTime(), (b as Date).getTime());
    case 11: return (a as Timestamp).compare(b as Timestamp);
    case 12: return cmp(String(a), String(b));
    case 5: {
      const x = Object.entries(a as object);
      const y = Object.entries(b as object);
      for (let i = 0; i < Math.min(x.length, y.length); i++) {
        const t = cmp(typeRank(x[i][1]), typeRank(y[i][1]));
        if (t) return t;
        const k = cmp(x[i][0], y[i][0]);
        if (k) return k;
        const c = compareValues(x[i][1], y[i][1]);
        if (c) return c;
      }
      return cmp(x.length, y.length);
    }
    default: return cmp(String(a), String(b));
  }
}

export function valuesEqual(a: unknown, b: unknown): boolean {
  return compareValues(a, b) === 0 && typeRank(a) === typeRank(b);
}

// A string that is equal for exactly the values the server counts as equal (numbers by value across kinds).
export function canonicalKey(v: unknown): string {
  if (v === undefined || v === null) return "N";
  if (isNumeric(v)) return numberKey(v);
  // A symbol is a string to the server's comparison.
  if (typeof v === "string" || v instanceof BSONSymbol) return `s${JSON.stringify(String(v instanceof BSONSymbol ? v.value : v))}`;
  if (typeof v === "boolean") return v ? "T" : "F";
  if (v instanceof ObjectId) return `o${v.toHexString()}`;
  if (v instanceof Date) return `d${v.getTime()}`;
  if (Array.isArray(v)) return `[${v.map(canonicalKey).join(",")}]`;
  if (v instanceof Binary) return `x${v.sub_type}:${Buffer.from(v.buffer).toString("base64")}`;
  if (v instanceof Timestamp) return `t${v.toString()}`;
  if (v instanceof MinKey) return "-";
  if (v instanceof MaxKey) return "+";
  if (v instanceof RegExp) return `r${v.source}/${v.flags}`;
  if (isPlainObject(v)) return `{${Object.entries(v).map(([k, x]) => `${JSON.stringify(k)}:${canonicalKey(x)}`).join(",")}}`;
  return `?${(v as object).constructor?.name}:${String(v)}`;
}

// One of each set of values the server counts as equal, the first seen, in the order first seen.
export function distinctValues(values: Iterable<unknown>): unknown[] {
  const seen = new Map<string, unknown>();
  for (const v of values) {
    const key = canonicalKey(v);
    if (!seen.has(key)) seen.set(key, v);
  }
  return [...seen.values()];
}

// Items grouped by a value of theirs, equal values one group; each group keeps the first value seen.
export function groupByValue<T>(items: Iterable<T>, valueOf: (item: T) => unknown): { value: unknown; items: T[] }[] {
  const groups = new Map<string, { value: unknown; items: T[] }>();
  for (const item of items) {
    const value = valueOf(item);
    const key = canonicalKey(value);
    const group = groups.get(key);
    if (group) group.items.push(item);
    else groups.set(key, { value, items: [item] });
  }
  return [...groups.values()];
}

// Whether a number is kept as itself for mingo: a Long or Decimal128 that no double equals (a Long beyond 2^53,
// Decimal128 0.1). mingo's own comparison would see it through its nearest double, so the engine's comparison
// operators take these.
export function isBeyondDoubles(v: unknown): v is Long | Decimal128 {
  if (v instanceof Long) return !Number.isSafeInteger(v.toNumber()) && compareNumbers(v, v.toNumber()) !== 0;
  if (!(v instanceof Decimal128)) return false;
  return compareNumbers(v, toNumber(v)) !== 0;
}

// A copy in which numbers are plain JS numbers but for those that keep says stay themselves; each copy is cached.
function numbersCopy(v: unknown, keep: (n: Numeric) => boolean, cache: WeakMap<object, unknown>): unknown {
  if (v === null || typeof v !== "object") return v;
  if (isNumeric(v)) return keep(v) ? v : toNumber(v);
  const cached = cache.get(v);
  if (cached !== undefined) return cached;
  let out: unknown = v;
  if (Array.isArray(v)) {
    const mapped = v.map((x) => numbersCopy(x, keep, cache));
    out = mapped.some((x, i) => x !== v[i]) ? mapped : v;
  } else if (isPlainObject(v)) {
    let changed = false;
    const copy: Record<string, unknown> = {};
    for (const [k, x] of Object.entries(v)) {
      const c = numbersCopy(x, keep, cache);
      if (c !== x) changed = true;
      copy[k] = c;
    }
    out = changed ? copy : v;
  }
  cache.set(v, out);
  return out;
}

// A copy for mingo to compare, which knows plain numbers only; the numbers no double equals stay as they are.
const comparableCache = new WeakMap<object, unknown>();

export function comparable(v: unknown): unknown {
  return numbersCopy(v, isBeyondDoubles, comparableCache);
}

// A copy for mingo's arithmetic, which takes plain numbers only: a decimal within 2^53 is its nearest double there,
// and only Longs and decimals beyond 2^53 that no double equals stay exact.
const arithmeticCache = new WeakMap<object, unknown>();

export function arithmetical(v: unknown): unknown {
  const keep = (n: Numeric) => isBeyondDoubles(n) && Math.abs(toNumber(n)) >= 2 ** 53;
  return numbersCopy(v, keep, arithmeticCache);
}

// A copy of the documents and arrays in a value; BSON values themselves are shared, as nothing changes them.
// With unwrapDoubles, whole-valued doubles become plain numbers, for mingo's arithmetic to take them.
export function deepClone<T>(v: T, unwrapDoubles = false): T {
  if (Array.isArray(v)) return v.map((x) => deepClone(x, unwrapDoubles)) as T;
  if (isPlainObject(v)) {
    const out: Record<string, unknown> = {};
    for (const [k, x] of Object.entries(v)) out[k] = deepClone(x, unwrapDoubles);
    return out as T;
  }
  if (v instanceof Date) return new Date(v.getTime()) as T;
  if (unwrapDoubles && v instanceof Double) return v.value as T;
  return v;
}
