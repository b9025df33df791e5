// Query comparison operators with the server's own comparison. mingo compares numbers only as plain JS numbers, so
// a Long beyond 2^53 (kept as a Long in a filter's comparable copy) would meet its nearest double as an equal.
import { Decimal128, Long } from "bson";
import * as mingoQueryOperators from "mingo/operators/query";
import { evalExpr } from "mingo/core";
import { ensureArray, flatten, resolve } from "mingo/util";
import { ErrorCodes, MongoError } from "../errors.js";
import { arithmetical, compareValues, isPlainObject, typeRank, valuesEqual } from "../bson/values.js";

type Predicate = (lhs: unknown, rhs: unknown, depth: number) => boolean;
export type FieldMatcher = (doc: Record<string, unknown>) => boolean;
export type QueryOperator = (selector: string, value: unknown, options: object) => FieldMatcher;

function fieldOperator(predicate: Predicate, needsArray = false): QueryOperator {
  return (selector, value) => {
    // An error here, while the filter compiles, reaches the client as the command's error.
    if (needsArray && !Array.isArray(value)) throw new MongoError(ErrorCodes.BadValue, "$in needs an array");
    const depth = selector.split(".").length - 1;
    return (doc) => predicate(resolve(doc, selector, { unwrapArray: true }), value, depth);
  };
}

// The values a field offers a comparison: itself and, for an array, its elements (nested ones under a dotted path).
function candidates(value: unknown, depth: number): unknown[] {
  return Array.isArray(value) ? [value, ...flatten(value, depth)] : [value];
}

// A field matches when one of the values it offers passes the test.
export function fieldMatcher(selector: string, test: (v: unknown) => boolean): FieldMatcher {
  const depth = selector.split(".").length - 1;
  return (doc) => candidates(resolve(doc, selector, { unwrapArray: true }), depth).some(test);
}

const eq: Predicate = (a, b, depth) => candidates(a, depth).some((v) => valuesEqual(v, b));

const isIn: Predicate = (a, b, depth) => {
  const values = candidates(a, depth);
  return (b as unknown[]).some((x) => (x instanceof RegExp ? values.some((v) => typeof v === "string" && x.test(v)) : values.some((v) => valuesEqual(v, x))));
};

// Ranges compare only within one type bracket: { $gt: 5 } never matches a string.
function range(accept: (order: number) => boolean): Predicate {
  return (a, b, depth) => candidates(a, depth).some((v) => typeRank(v) === typeRank(b) && accept(compareValues(v, b)));
}

// $type for the numbers that stay Long or Decimal128 in the comparable copy; mingo knows plain numbers only.
const WRAPPED_TYPE_NAMES = new Map<unknown, (v: unknown) => boolean>([
  ["number", (v) => v instanceof Long || v instanceof Decimal128],
  ["long", (v) => v instanceof Long],
  [18, (v) => v instanceof Long],
  ["decimal", (v) => v instanceof Decimal128],
  [19, (v) => v instanceof Decimal128],
]);

const $type: QueryOperator = (selector, value, options) => {
  const plain = mingoQueryOperators.$type(selector, value, options as never) as FieldMatcher;
  const tests = ensureArray(value).flatMap((t) => WRAPPED_TYPE_NAMES.get(t) ?? []);
  return (doc) => plain(doc) || (tests.length > 0 && ensureArray(resolve(doc, selector, { unwrapArray: true })).some((v) => tests.some((t) => t(v))));
};

// { $all: [...] } is an equality match for each value; $elemMatch among them is mingo's.
const $all: QueryOperator = (selector, value, options) => {
  if (!Array.isArray(value)) throw new MongoError(ErrorCodes.BadValue, "$all needs an array");
  if (value.some((x) => isPlainObject(x) && "$elemMatch" in x)) return mingoQueryOperators.$all(selector, value, options as never) as FieldMatcher;
  const depth = selector.split(".").length - 1;
  return (doc) => {
    const values = candidates(resolve(doc, selector, { unwrapArray: true }), depth);
    return value.length > 0 && value.every((x) => (x instanceof RegExp ? values.some((v) => typeof v === "string" && x.test(v)) : values.some((v) => valuesEqual(v, x))));
  };
};

// $expr evaluates with mingo's arithmetic, which takes plain numbers only, so decimals within 2^53 meet it as their
// nearest doubles; its comparisons are the engine's.
const $expr: QueryOperator = (selector, value, options) => {
  const plain = mingoQueryOperators.$expr(selector, arithmetical(value), options as never) as FieldMatcher;
  return (doc) => plain(arithmetical(doc) as Record<string, unknown>);
};

const not = (p: Predicate): Predicate => (a, b, depth) => !p(a, b, depth);

export const comparisonQueryOperators = {
  $eq: fieldOperator(eq),
  $ne: fieldOperator(not(eq)),
  $in: fieldOperator(isIn, true),
  $nin: fieldOperator(not(isIn), true),
  $gt: fieldOperator(range((c) => c > 0)),
  $gte: fieldOperator(range((c) => c >= 0)),
  $lt: fieldOperator(range((c) => c < 0)),
  $lte: fieldOperator(range((c) => c <= 0)),
  $type,
  $all,
  $expr,
};

// The same comparison for aggregation expressions, where mingo's would order a Long by its type name; there the
// server compares whole values across types.
function expressionComparison(name: string, result: (order: number) => unknown) {
  return (obj: unknown, expr: unknown, options: unknown) => {
    if (!Array.isArray(expr) || expr.length !== 2) {
      throw new MongoError(16020, `Expression ${name} takes exactly 2 arguments. ${Array.isArray(expr) ? expr.length : 1} were passed in.`);
    }
    const [a, b] = evalExpr(obj, expr, options as never) as unknown[];
    return result(compareValues(a, b));
  };
}

export const comparisonExpressionOperators = {
  $eq: expressionComparison("$eq", (c) => c === 0),
  $ne: expressionComparison("$ne", (c) => c !== 0),
  $gt: expressionComparison("$gt", (c) => c > 0),
  $gte: expressionComparison("$gte", (c) => c >= 0),
  $lt: expressionComparison("$lt", (c) => c < 0),
  $lte: expressionComparison("$lte", (c) => c <= 0),
  $cmp: expressionComparison("$cmp", (c) => c),
};
