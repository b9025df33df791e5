// Stages and operators that key values for equality. mingo keys by its own hash, which tells an int 5 from a Long 5
// and a Decimal128 5.0; the server counts values that compare equal as one, so these key by canonicalKey.
import { Long, type Document } from "bson";
import { evalExpr } from "mingo/core";
import { Lazy, type Iterator } from "mingo/lazy";
import * as accumulatorOperators from "mingo/operators/accumulator";
import * as expressionOperators from "mingo/operators/expression";
import * as pipelineOperators from "mingo/operators/pipeline";
import {
  canonicalKey, compareValues, deepClone, distinctValues, groupByValue, isNumeric, isPlainObject, toNumber, typeRank, valuesEqual,
} from "../bson/values.js";
import { MongoError } from "../errors.js";
import { pathValues } from "./paths.js";
import { sortDocuments } from "./sorting.js";

// The engine's filter and pipeline runner, which the joins call back into. The engine that registers these stages
// hands them in, so this module does not import it.
export interface JoinEngine {
  compileFilter(filter: Document | undefined): (doc: Document) => boolean;
  runPipeline(docs: Document[], pipeline: Document[], sources: { resolve(name: string): Document[] }, variables?: Document): Document[];
}

interface StageOptions {
  collectionResolver?: (name: string) => Document[];
  variables?: Document;
}
type Stage = (coll: Iterator, expr: Document, options: StageOptions) => Iterator;
type Expression = (obj: unknown, expr: unknown, options: never) => unknown;

interface ComputeOptions {
  update(locals: { root: null; groupId: unknown }): ComputeOptions;
}

// A group's output document: its _id the group's value as first seen, each field its accumulator over the group's
// items. mingo hands each stage its ComputeOptions, whose class makes the copy whose locals a stage sets, as mingo's
// own $group does.
function groupOutput(value: unknown, items: unknown[], fields: Document, options: StageOptions): Document {
  const copts = (options.constructor as unknown as { init(o: unknown): ComputeOptions }).init(options).update({ root: null, groupId: value });
  const out: Document = { _id: value };
  for (const [name, accumulator] of Object.entries(fields)) out[name] = evalExpr(items, accumulator, copts as never);
  return out;
}

const $group: Stage = (coll, expr, options) => {
  if (!isPlainObject(expr) || !("_id" in expr)) return pipelineOperators.$group(coll, expr as never, options as never);
  const { _id: idExpr, ...fields } = expr;
  return coll.transform((items) => {
    const groups = groupByValue(items, (item) => evalExpr(item, idExpr, options as never) ?? null);
    return Lazy(groups.map((g) => groupOutput(g.value, g.items, fields, options)));
  });
};

const $sortByCount: Stage = (coll, expr, options) =>
  $group(coll, { _id: expr, count: { $sum: 1 } }, options).transform((items) => Lazy(sortDocuments(items as Document[], { count: -1 })));

function bucketError(code: number, message: string): MongoError {
  return new MongoError(code, message);
}

function checkBoundaries(boundaries: unknown, defaultValue: unknown): unknown[] {
  if (!Array.isArray(boundaries)) throw bucketError(40201, "The $bucket 'boundaries' field must be an array of values.");
  if (boundaries.length < 2) {
    throw bucketError(40192, `The $bucket 'boundaries' field must have at least 2 values, but found ${boundaries.length} value(s).`);
  }
  for (let i = 1; i < boundaries.length; i++) {
    if (typeRank(boundaries[i]) !== typeRank(boundaries[i - 1])) {
      throw bucketError(40193, "All values in the the 'boundaries' option to $bucket must have the same type.");
    }
    if (compareValues(boundaries[i - 1], boundaries[i]) >= 0) {
      throw bucketError(40194, `The 'boundaries' option to $bucket must be sorted in ascending order, but elements ${i - 1} and ${i} are not in ascending order.`);
    }
  }
  const lowest = boundaries[0];
  const highest = boundaries[boundaries.length - 1];
  if (defaultValue !== undefined && typeRank(defaultValue) === typeRank(lowest)
    && compareValues(defaultValue, lowest) >= 0 && compareValues(defaultValue, highest) < 0) {
    throw bucketError(40199, "The $bucket 'default' field must be less than the lowest boundary or greater than or equal to the highest boundary.");
  }
  return boundaries;
}

// A value falls in [boundaries[i], boundaries[i + 1]) by the server's comparison, across number kinds.
function bucketOf(boundaries: unknown[], v: unknown): unknown | undefined {
  if (compareValues(v, boundaries[0]) < 0 || compareValues(v, boundaries[boundaries.length - 1]) >= 0) return undefined;
  let lo = 0;
  let hi = boundaries.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (compareValues(v, boundaries[mid]) >= 0) lo = mid;
    else hi = mid;
  }
  return boundaries[lo];
}

const $bucket: Stage = (coll, expr, options) => {
  if (!isPlainObject(expr) || expr.groupBy === undefined || expr.boundaries === undefined) {
    throw bucketError(40198, "$bucket requires 'groupBy' and 'boundaries' to be specified.");
  }
  const boundaries = checkBoundaries(expr.boundaries, expr.default);
  const fields = (expr.output as Document | undefined) ?? { count: { $sum: 1 } };
  return coll.transform((items) => {
    const groups = groupByValue(items, (item) => {
      const bucket = bucketOf(boundaries, evalExpr(item, expr.groupBy, options as never) ?? null);
      if (bucket !== undefined) return bucket;
      if (expr.default === undefined) throw bucketError(40066, "$switch could not find a matching branch for an input, and no default was specified.");
      return expr.default;
    });
    return Lazy(sortDocuments(groups.map((g) => groupOutput(g.value, g.items, fields, options)), { _id: 1 }));
  });
};

// The values a document offers a join under a field: an array's elements and, on the foreign side, the array itself;
// a missing field is null.
function joinValues(doc: unknown, field: string, withArrays: boolean): unknown[] {
  const found = pathValues(doc, field.split("."));
  if (found.length === 0) return [null];
  return found.flatMap((v) => (Array.isArray(v) ? (withArrays ? [v, ...v] : v) : [v]));
}

// The positions of documents under each key of the values they offer a join under a field.
function indexByValue(docs: Document[], field: string): Map<string, number[]> {
  const byKey = new Map<string, number[]>();
  docs.forEach((doc, i) => {
    for (const key of new Set(joinValues(doc, field, true).map(canonicalKey))) {
      const at = byKey.get(key);
      if (at) at.push(i);
      else byKey.set(key, [i]);
    }
  });
  return byKey;
}

// localField/foreignField equality: the foreign documents, in their own order, that hold a value equal to one of the
// local ones; a pipeline then runs over those alone.
const lookupStage = ({ runPipeline }: JoinEngine): Stage => (coll, expr, options) => {
  const { from, localField, foreignField, as } = expr ?? {};
  if (typeof from !== "string" || typeof localField !== "string" || typeof foreignField !== "string" || typeof as !== "string" || !options.collectionResolver) {
    return pipelineOperators.$lookup(coll, expr as never, options as never);
  }
  const foreign = options.collectionResolver(from);
  const byKey = indexByValue(foreign, foreignField);
  return coll.map((obj) => {
    const hits = new Set<number>();
    for (const v of joinValues(obj, localField, false)) for (const i of byKey.get(canonicalKey(v)) ?? []) hits.add(i);
    const matched = [...hits].sort((a, b) => a - b).map((i) => foreign[i]);
    if (expr.pipeline === undefined) return { ...(obj as Document), [as]: matched };
    // mingo's stage would run the pipeline over the whole foreign collection, not over the matched documents.
    const local: Document = {};
    if (isPlainObject(expr.let)) for (const [name, e] of Object.entries(expr.let)) local[name] = evalExpr(obj, e, options as never);
    const sources = { resolve: (name: string) => options.collectionResolver!(name) as Document[] };
    return { ...(obj as Document), [as]: runPipeline(matched, expr.pipeline as Document[], sources, { ...options.variables, ...local }) };
  });
};

// A breadth-first search from startWith's values, each step matching connectToField by value; a document found again
// keeps its first, smallest depth.
const graphLookupStage = ({ compileFilter }: JoinEngine): Stage => (coll, expr, options) => {
  const { from, connectFromField, connectToField, as, depthField, maxDepth, restrictSearchWithMatch } = expr ?? {};
  if (typeof from !== "string" || typeof connectFromField !== "string" || typeof connectToField !== "string" || typeof as !== "string"
    || expr.startWith === undefined || !options.collectionResolver) {
    return pipelineOperators.$graphLookup(coll, expr as never, options as never);
  }
  const restrict = compileFilter(restrictSearchWithMatch as Document | undefined);
  const foreign = options.collectionResolver(from).filter((d) => restrict(d));
  const byKey = indexByValue(foreign, connectToField);
  const deepest = isNumeric(maxDepth) ? toNumber(maxDepth) : Infinity;
  return coll.map((obj) => {
    const depthOf = new Map<number, number>();
    const start = evalExpr(obj, expr.startWith, options as never) ?? null;
    let frontier = Array.isArray(start) ? start : [start];
    for (let depth = 0; depth <= deepest && frontier.length > 0; depth++) {
      const found: number[] = [];
      for (const key of new Set(frontier.map(canonicalKey))) {
        for (const i of byKey.get(key) ?? []) {
          if (depthOf.has(i)) continue;
          depthOf.set(i, depth);
          found.push(i);
        }
      }
      frontier = found.flatMap((i) => pathValues(foreign[i], connectFromField.split(".")).flatMap((v) => (Array.isArray(v) ? v : [v])));
    }
    const result = [...depthOf].map(([i, depth]) => (typeof depthField === "string" ? { ...foreign[i], [depthField]: Long.fromNumber(depth) } : foreign[i]));
    return { ...(obj as Document), [as]: result };
  });
};

export function equalityPipelineOperators(engine: JoinEngine) {
  return { $group, $sortByCount, $bucket, $lookup: lookupStage(engine), $graphLookup: graphLookupStage(engine) };
}

export const equalityAccumulatorOperators = {
  $addToSet: (coll: Document[], expr: unknown, options: never) => distinctValues(accumulatorOperators.$push(coll, expr, options)),
};

// The arrays a set expression takes (a single operand stands for a list of one); null where a null operand makes the
// answer null; undefined when mingo is to answer: an operand that is no array, or the wrong number of them.
function arrayArgs(obj: unknown, expr: unknown, options: never, arity?: number, nullable = false): unknown[][] | null | undefined {
  const operands = Array.isArray(expr) ? expr : [expr];
  if (arity !== undefined && operands.length !== arity) return undefined;
  const args = evalExpr(obj, operands, options) as unknown[];
  if (nullable && args.some((a) => a === null || a === undefined)) return null;
  return args.every(Array.isArray) ? (args as unknown[][]) : undefined;
}

const keysOf = (values: unknown[]) => new Set(values.map(canonicalKey));

// Each set expression leaves its errors to mingo's own.
function setExpression(name: keyof typeof expressionOperators, answer: (args: unknown[][]) => unknown, arity?: number, nullable = false): Expression {
  const mingo = expressionOperators[name] as Expression;
  return (obj, expr, options) => {
    const args = arrayArgs(obj, expr, options, arity, nullable);
    return args === null ? null : args ? answer(args) : mingo(obj, expr, options);
  };
}

const $setUnion = setExpression("$setUnion", (args) => distinctValues(args.flat(1)), undefined, true);

const $setIntersection = setExpression("$setIntersection", (args) => {
  if (args.length === 0) return [];
  const others = args.slice(1).map(keysOf);
  return distinctValues(args[0]).filter((v) => others.every((keys) => keys.has(canonicalKey(v))));
}, undefined, true);

const $setDifference = setExpression("$setDifference", ([values, removed]) => {
  const keys = keysOf(removed);
  return distinctValues(values).filter((v) => !keys.has(canonicalKey(v)));
}, 2, true);

const sameKeys = (a: Set<string>, b: Set<string>) => a.size === b.size && [...a].every((k) => b.has(k));

const $setEquals = setExpression("$setEquals", ([first, ...rest]) => {
  const keys = keysOf(first ?? []);
  return rest.every((arr) => sameKeys(keys, keysOf(arr)));
});

const $setIsSubset = setExpression("$setIsSubset", ([subset, superset]) => {
  const keys = keysOf(superset);
  return subset.every((v) => keys.has(canonicalKey(v)));
}, 2);

const $in: Expression = (obj, expr, options) => {
  const args = Array.isArray(expr) && expr.length === 2 ? (evalExpr(obj, expr, options) as unknown[]) : undefined;
  if (!args || !Array.isArray(args[1])) return (expressionOperators.$in as Expression)(obj, expr, options);
  return args[1].some((v) => valuesEqual(v, args[0]));
};

// [array, value, start?, end?]: mingo answers where the arguments are not what the search needs.
const $indexOfArray: Expression = (obj, expr, options) => {
  const args = Array.isArray(expr) && expr.length >= 2 && expr.length <= 4 ? (evalExpr(obj, expr, options) as unknown[]) : undefined;
  const [array, search, start = 0, end] = args ?? [];
  const whole = (v: unknown) => typeof v === "number" && Number.isInteger(v) && v >= 0;
  if (!Array.isArray(array) || !whole(start) || (end !== undefined && !whole(end))) {
    return (expressionOperators.$indexOfArray as Expression)(obj, expr, options);
  }
  const stop = Math.min(end === undefined ? array.length : (end as number), array.length);
  for (let i = start as number; i < stop; i++) if (valuesEqual(array[i], search)) return i;
  return -1;
};

export const equalityExpressionOperators = { $setUnion, $setIntersection, $setDifference, $setEquals, $setIsSubset, $in, $indexOfArray };
