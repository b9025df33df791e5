// Arithmetic that keeps the server's number kinds: int overflows to long, long stays exact, any double gives a
// double and any decimal an exact decimal.
import { Decimal128, Double, Int32, Long } from "bson";
import { isNumeric, toNumber } from "./values.js";

export type Num = number | Long | Double | Decimal128 | Int32;

const INT32_MIN = -2147483648;
const INT32_MAX = 2147483647;

enum Kind { Int, Long, Double, Decimal }

function kindOf(v: Num): Kind {
  if (v instanceof Decimal128) return Kind.Decimal;
  if (v instanceof Long) return Kind.Long;
  if (v instanceof Double) return Kind.Double;
  const n = toNumber(v);
  return Number.isInteger(n) && n >= INT32_MIN && n <= INT32_MAX ? Kind.Int : Kind.Double;
}

// An exact decimal as digits × 10^-scale; undefined for NaN and the infinities.
interface Fixed {
  digits: bigint;
  scale: number;
}

function toFixed(v: Num): Fixed | undefined {
  if (v instanceof Long) return { digits: BigInt(v.toString()), scale: 0 };
  const text = v instanceof Decimal128 ? v.toString() : String(toNumber(v));
  const m = /^(-?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(text);
  if (!m) return undefined;
  const [, sign, whole, frac = "", exp = "0"] = m;
  let digits = BigInt(`${sign}${whole || "0"}${frac}`);
  let scale = frac.length - Number(exp);
  if (scale < 0) {
    digits *= 10n ** BigInt(-scale);
    scale = 0;
  }
  return { digits, scale };
}

function fixedToDecimal(f: Fixed): Decimal128 {
  const negative = f.digits < 0n;
  let s = (negative ? -f.digits : f.digits).toString();
  if (f.scale > 0) {
    s = s.padStart(f.scale + 1, "0");
    s = `${s.slice(0, s.length - f.scale)}.${s.slice(s.length - f.scale)}`;
  }
  return Decimal128.fromString(`${negative ? "-" : ""}${s}`);
}

function align(a: Fixed, b: Fixed): [bigint, bigint, number] {
  const scale = Math.max(a.scale, b.scale);
  return [a.digits * 10n ** BigInt(scale - a.scale), b.digits * 10n ** BigInt(scale - b.scale), scale];
}

// A double that re-encodes as a double, whole-valued or not.
function asDouble(n: number): number | Double {
  return Number.isInteger(n) && n >= INT32_MIN && n <= INT32_MAX ? new Double(n) : n;
}

function combine(a: Num, b: Num, op: "add" | "multiply"): Num {
  const kind = Math.max(kindOf(a), kindOf(b));
  if (kind === Kind.Decimal) {
    const x = toFixed(a);
    const y = toFixed(b);
    if (!x || !y) return Decimal128.fromString(String(op === "add" ? toNumber(a) + toNumber(b) : toNumber(a) * toNumber(b)));
    if (op === "multiply") return fixedToDecimal({ digits: x.digits * y.digits, scale: x.scale + y.scale });
    const [p, q, scale] = align(x, y);
    return fixedToDecimal({ digits: p + q, scale });
  }
  if (kind === Kind.Double) return asDouble(op === "add" ? toNumber(a) + toNumber(b) : toNumber(a) * toNumber(b));
  const big = (v: Num) => (v instanceof Long ? BigInt(v.toString()) : BigInt(toNumber(v)));
  const r = op === "add" ? big(a) + big(b) : big(a) * big(b);
  if (kind === Kind.Int && r >= BigInt(INT32_MIN) && r <= BigInt(INT32_MAX)) return Number(r);
  return Long.fromBigInt(BigInt.asIntN(64, r));
}

export const add = (a: Num, b: Num): Num => combine(a, b, "add");
export const multiply = (a: Num, b: Num): Num => combine(a, b, "multiply");

export function zeroLike(v: Num): Num {
  return multiply(v, 0);
}

// The sum of the numbers among values, as $sum takes them; anything else is skipped.
export function sumOf(values: unknown[]): Num {
  let total: Num = 0;
  for (const v of values) if (isNumeric(v)) total = add(total, v);
  return total;
}

function isZero(v: Num): boolean {
  return toFixed(v)?.digits === 0n;
}

// The remainder of a / b with the server's kinds: any decimal gives an exact decimal, a double dividend or a divisor
// with a fraction part a double (fmod), a long a long, two ints an int; the sign is the dividend's. Undefined when b
// is zero.
export function modulo(a: Num, b: Num): Num | undefined {
  if (isZero(b)) return undefined;
  const ka = kindOf(a);
  const kb = kindOf(b);
  if (ka === Kind.Decimal || kb === Kind.Decimal) {
    const x = toFixed(a);
    const y = toFixed(b);
    if (!x || !y) return Decimal128.fromString(String(toNumber(a) % toNumber(b)));
    const [p, q, scale] = align(x, y);
    return fixedToDecimal({ digits: p % q, scale });
  }
  const divisor = toNumber(b);
  if (ka === Kind.Double || (kb === Kind.Double && !Number.isInteger(divisor))) return asDouble(toNumber(a) % divisor);
  const big = (v: Num) => (v instanceof Long ? v.toBigInt() : BigInt(toNumber(v)));
  const r = big(a) % big(b);
  return ka === Kind.Long || kb === Kind.Long ? Long.fromBigInt(r) : Number(r);
}

const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

// A number truncated toward zero to a 64-bit integer; undefined for NaN, the infinities and whatever lies outside.
export function truncateToInt64(v: Num): bigint | undefined {
  if (v instanceof Long) return v.toBigInt();
  let r: bigint;
  if (v instanceof Decimal128) {
    const f = toFixed(v);
    if (!f) return undefined;
    r = f.digits / 10n ** BigInt(f.scale);
  } else {
    const n = toNumber(v);
    if (!Number.isFinite(n)) return undefined;
    r = BigInt(Math.trunc(n));
  }
  return r >= INT64_MIN && r <= INT64_MAX ? r : undefined;
}

// An int or a long as a 64-bit integer, for the bitwise operators that take nothing else; undefined otherwise.
export function integerOperand(v: Num): { value: bigint; long: boolean } | undefined {
  if (v instanceof Long) return { value: v.toBigInt(), long: true };
  if (kindOf(v) !== Kind.Int) return undefined;
  return { value: BigInt(toNumber(v)), long: false };
}

// A whole number within the 64-bit range as itself; undefined for fractions, NaN, the infinities and the rest.
export function wholeInt64(v: Num): bigint | undefined {
  const t = truncateToInt64(v);
  if (t === undefined) return undefined;
  if (v instanceof Decimal128) {
    const f = toFixed(v)!;
    return f.digits % 10n ** BigInt(f.scale) === 0n ? t : undefined;
  }
  return v instanceof Long || Number.isInteger(toNumber(v)) ? t : undefined;
}
