// $mod and the bitwise operators on 64-bit integers, exact for Longs beyond 2^53, where mingo's work on JavaScript
// numbers (and, for the bitwise ones, on 32 bits).
import { Binary, Long } from "bson";
import { evalExpr } from "mingo/core";
import { integerOperand, modulo, truncateToInt64, wholeInt64, type Num } from "../bson/numeric.js";
import { bsonTypeName, isNumeric, toNumber } from "../bson/values.js";
import { ErrorCodes, MongoError } from "../errors.js";
import { formatValue } from "./format_value.js";
import { fieldMatcher, type QueryOperator } from "./comparison.js";

const badValue = (message: string) => new MongoError(ErrorCodes.BadValue, message);

function modOperand(role: "divisor" | "remainder", v: unknown): bigint {
  if (!isNumeric(v)) throw badValue(`malformed mod, ${role} not a number`);
  const n = truncateToInt64(v);
  if (n === undefined) {
    const reason = Number.isFinite(toNumber(v)) ? "Out of bounds coercing to integral value" : "Unable to coerce NaN/Inf to integral type";
    throw badValue(`malformed mod, ${role} value is invalid :: caused by :: ${reason}`);
  }
  return n;
}

// { $mod: [divisor, remainder] }: both truncated to integers, and so is each number the field holds.
const $mod: QueryOperator = (selector, value) => {
  if (!Array.isArray(value)) throw badValue("malformed mod, needs to be an array");
  if (value.length < 2) throw badValue("malformed mod, not enough elements");
  if (value.length > 2) throw badValue("malformed mod, too many elements");
  const divisor = modOperand("divisor", value[0]);
  const remainder = modOperand("remainder", value[1]);
  if (divisor === 0n) throw badValue("divisor cannot be 0");
  return fieldMatcher(selector, (v) => {
    const dividend = isNumeric(v) ? truncateToInt64(v) : undefined;
    return dividend !== undefined && dividend % divisor === remainder;
  });
};

function nonNegativeInteger(v: unknown, shown: string): bigint {
  if (!isNumeric(v)) throw badValue(`Expected a number in: ${shown}`);
  const n = wholeInt64(v);
  if (n === undefined) throw badValue(`Expected an integer: ${shown}`);
  if (n < 0n) throw badValue(`Expected a positive number in: ${shown}`);
  return n;
}

function setBitsOf(bytes: Uint8Array): bigint[] {
  const out: bigint[] = [];
  bytes.forEach((byte, i) => {
    for (let bit = 0; bit < 8; bit++) if (byte & (1 << bit)) out.push(BigInt(i * 8 + bit));
  });
  return out;
}

// The bit positions a mask names: a list of positions, a number's set bits or a BinData's set bits.
function bitPositions(op: string, mask: unknown): bigint[] {
  if (Array.isArray(mask)) return mask.map((p, i) => nonNegativeInteger(p, `${i}: ${formatValue(p)}`));
  if (isNumeric(mask)) {
    const n = nonNegativeInteger(mask, `${op}: ${formatValue(mask)}`);
    return setBitsOf(Uint8Array.from({ length: 8 }, (_, i) => Number((n >> BigInt(i * 8)) & 0xffn)));
  }
  if (mask instanceof Binary) return setBitsOf(mask.buffer);
  throw badValue(`${op} takes an Array, a number, or a BinData but received: ${op}: ${formatValue(mask)}`);
}

// Whether a bit is set in a field's value; undefined when the value takes no bit test (not a whole number within
// 64 bits, nor a BinData). Past bit 63 a number reads as its sign, past its end a BinData as clear.
function bitReader(v: unknown): ((position: bigint) => boolean) | undefined {
  if (v instanceof Binary) {
    const bytes = v.buffer;
    return (p) => p < BigInt(bytes.length * 8) && ((bytes[Number(p >> 3n)] >> Number(p & 7n)) & 1) === 1;
  }
  const n = isNumeric(v) ? wholeInt64(v) : undefined;
  return n === undefined ? undefined : (p) => ((n >> p) & 1n) === 1n;
}

function bitTest(op: string, accept: (positions: bigint[], isSet: (p: bigint) => boolean) => boolean): QueryOperator {
  return (selector, value) => {
    const positions = bitPositions(op, value);
    return fieldMatcher(selector, (v) => {
      const isSet = bitReader(v);
      return isSet !== undefined && accept(positions, isSet);
    });
  };
}

export const integerQueryOperators = {
  $mod,
  $bitsAllSet: bitTest("$bitsAllSet", (ps, isSet) => ps.every(isSet)),
  $bitsAllClear: bitTest("$bitsAllClear", (ps, isSet) => ps.every((p) => !isSet(p))),
  $bitsAnySet: bitTest("$bitsAnySet", (ps, isSet) => ps.some(isSet)),
  $bitsAnyClear: bitTest("$bitsAnyClear", (ps, isSet) => ps.some((p) => !isSet(p))),
};

type Expression = (obj: unknown, expr: unknown, options: unknown) => unknown;

const isNullish = (v: unknown) => v === null || v === undefined;

const $modExpression: Expression = (obj, expr, options) => {
  const args = evalExpr(obj, expr, options as never);
  if (!Array.isArray(args) || args.length !== 2) {
    throw new MongoError(16020, `Expression $mod takes exactly 2 arguments. ${Array.isArray(args) ? args.length : 1} were passed in.`);
  }
  const [a, b] = args;
  if (isNullish(a) || isNullish(b)) return null;
  if (!isNumeric(a) || !isNumeric(b)) throw new MongoError(16611, `$mod only supports numeric types, not ${bsonTypeName(a)} and ${bsonTypeName(b)}`);
  const r = modulo(a, b);
  if (r === undefined) throw new MongoError(16610, "can't $mod by zero");
  return r;
};

// $bitAnd, $bitOr, $bitXor: ints and longs only; a long among them makes the result a long.
function bitwise(op: string, identity: bigint, fold: (a: bigint, b: bigint) => bigint): Expression {
  return (obj, expr, options) => {
    const args = evalExpr(obj, expr, options as never);
    const values = Array.isArray(args) ? args : [args];
    if (values.some(isNullish)) return null;
    let result = identity;
    let long = false;
    for (const v of values) {
      const n = isNumeric(v) ? integerOperand(v as Num) : undefined;
      if (!n) throw new MongoError(ErrorCodes.TypeMismatch, `${op} only supports int and long operands.`);
      result = fold(result, n.value);
      long ||= n.long;
    }
    return long ? Long.fromBigInt(BigInt.asIntN(64, result)) : Number(BigInt.asIntN(32, result));
  };
}

const $bitNot: Expression = (obj, expr, options) => {
  const arg = evalExpr(obj, expr, options as never);
  const v = Array.isArray(arg) && arg.length === 1 ? arg[0] : arg;
  if (isNullish(v)) return null;
  const n = isNumeric(v) ? integerOperand(v) : undefined;
  if (!n) throw new MongoError(ErrorCodes.TypeMismatch, "$bitNot only supports int and long operands.");
  return n.long ? Long.fromBigInt(~n.value) : ~Number(n.value);
};

export const integerExpressionOperators = {
  $mod: $modExpression,
  $bitAnd: bitwise("$bitAnd", -1n, (a, b) => a & b),
  $bitOr: bitwise("$bitOr", 0n, (a, b) => a | b),
  $bitXor: bitwise("$bitXor", 0n, (a, b) => a ^ b),
  $bitNot,
};
