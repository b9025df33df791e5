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
