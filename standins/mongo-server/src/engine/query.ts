// Query, sort, projection and aggregation over the engine's documents, with mingo doing the evaluation.
import { Context } from "mingo";
import { evalExpr } from "mingo/core";
import { Aggregator } from "mingo/aggregator";
import { Query } from "mingo/query";
import * as accumulatorOperators from "mingo/operators/accumulator";
import * as expressionOperators from "mingo/operators/expression";
import * as pipelineOperators from "mingo/operators/pipeline";
import * as projectionOperators from "mingo/operators/projection";
import * as queryOperators from "mingo/operators/query";
import * as windowOperators from "mingo/operators/window";
import type { Document } from "bson";
import { comparable, compareValues, deepClone, isPlainObject, typeRank } from "../bson/values.js";
import { asMongoError, fail, MongoError } from "../errors.js";
import { hasText } from "./text.js";
import { setWindowFields } from "./windows.js";
import { densify } from "./densify.js";
import { activeBudget } from "./budget.js";
import { compileSchema } from "./json_schema.js";
import { checkPipeline } from "./checks.js";
import { geoQueryOperators } from "./geo.js";
import "./regex_guard.js";
import { Lazy, type Iterator } from "mingo/lazy";
import { Decimal128 } from "bson";
import { isNumeric, toNumber } from "../bson/values.js";
import { sumOf } from "../bson/numeric.js";
import { comparisonExpressionOperators, comparisonQueryOperators } from "./comparison.js";
import { isTextScoreMeta, sortDocuments, textScore, type ScoreOf } from "./sorting.js";
import { equalityAccumulatorOperators, equalityExpressionOperators, equalityPipelineOperators } from "./equality_operators.js";
import { integerExpressionOperators, integerQueryOperators } from "./integer_operators.js";

export type Matcher = (doc: Document) => boolean;

const matchAll: Matcher = () => true;

// $jsonSchema is given mingo's copy of a document; it checks the stored one, which keeps every number's kind.
const storedFormOf = new WeakMap<object, Document>();

function jsonSchemaValidator(schema: Document): (doc: Document) => boolean {
  const check = compileSchema(schema);
  return (doc) => check(storedFormOf.get(doc) ?? doc);
}

// mingo compares plain numbers only, so both sides are seen through their all-numbers copy; the comparison
// operators are the engine's own, exact for the Longs beyond doubles that the copy keeps.
// Under an operation's budget each document tested first checks that time is left.
export function compileFilter(filter: Document | undefined, variables?: Document): Matcher {
  if (!filter || Object.keys(filter).length === 0) return matchAll;
  // $text is taken out of a filter where the server allows it (Collection.matching); anywhere else it is refused.
  if (hasText(filter)) fail("BadValue", "$text is not allowed in this context");
  try {
    const q = new Query(comparable(filter) as Document, { context: engineContext, variables, scriptEnabled: false, jsonSchemaValidator });
    return (doc) => {
      activeBudget()?.check();
      const seen = comparable(doc) as Document;
      if (seen !== doc) storedFormOf.set(seen, doc);
      return q.test(seen);
    };
  } catch (err) {
    throw asMongoError(err);
  }
}

// The server keeps a document's own field order under a projection; fields it computes come after.
function inSourceOrder(projected: unknown, source: unknown): unknown {
  if (!isPlainObject(projected) || !isPlainObject(source)) return projected;
  const out: Record<string, unknown> = {};
  for (const k of Object.keys(source)) if (k in projected) out[k] = inSourceOrder(projected[k], source[k]);
  for (const k of Object.keys(projected)) if (!(k in out)) out[k] = projected[k];
  return out;
}

// A projection's {$meta: "textScore"} fields take no side between inclusion and exclusion: the others decide,
// all fields when there are none, and the scores are added after.
function withTextScores(docs: Document[], projection: Document, scoreOf: ScoreOf | undefined, project: (docs: Document[], rest: Document) => Document[]): Document[] {
  const metas = Object.keys(projection).filter((k) => isTextScoreMeta(projection[k]));
  if (metas.length === 0) return project(docs, projection);
  const rest = Object.fromEntries(Object.entries(projection).filter(([k]) => !metas.includes(k)));
  const projected = Object.keys(rest).length ? project(docs, rest) : docs.map((d) => ({ ...d }));
  return projected.map((p, i) => {
    const out: Document = { ...p };
    for (const field of metas) out[field] = textScore(docs[i], scoreOf);
    return out;
  });
}

export function projectDocuments(docs: Document[], projection: Document | undefined, scoreOf?: ScoreOf): Document[] {
  if (!projection || Object.keys(projection).length === 0) return docs;
  try {
    return withTextScores(docs, projection, scoreOf, (input, spec) => {
      // mingo changes the sub-documents it projects, and these are the stored ones.
      const projected = new Query({}, { context: engineContext, scriptEnabled: false }).find(input.map((d) => deepClone(d)), spec).all() as Document[];
      return projected.map((p, i) => inSourceOrder(p, input[i]) as Document);
    });
  } catch (err) {
    throw asMongoError(err);
  }
}

// The textScores of the pipeline that runs now, by document; stages that pass documents on one for one keep them.
let activeScores: WeakMap<object, number> | undefined;
const activeScoreOf: ScoreOf = (doc) => activeScores?.get(doc);

type Stage = (coll: Iterator, expr: unknown, options: never) => Iterator;

function keepingScores(stage: Stage): Stage {
  return (coll, expr, options) => {
    if (!activeScores) return stage(coll, expr, options);
    const scores = activeScores;
    return coll.transform((items) => {
      const out = stage(Lazy(items), expr, options).collect() as object[];
      if (out.length === items.length) out.forEach((o, i) => { const s = scores.get(items[i] as object); if (s !== undefined && o) scores.set(o, s); });
      return Lazy(out);
    });
  };
}

type AccumulatorArgs = [Document[], unknown, never];

function extreme(values: unknown[], sign: 1 | -1): unknown {
  let best: unknown = null;
  for (const v of values) if (v !== null && v !== undefined && (best === null || sign * compareValues(v, best) > 0)) best = v;
  return best;
}

// A correlated $lookup's usual $match, {$expr: {$eq: ["$field", "$$name"]}} on a top-level field, run without
// mingo's expression machinery: it runs once per joined document and per looked-up one. Aggregation equality:
// whole values compared, a missing field equal only to a missing one.
function fieldEqualsVariable(expr: Document, variables: Document): Matcher | undefined {
  if (!isPlainObject(expr) || Object.keys(expr).length !== 1 || !isPlainObject(expr.$expr)) return undefined;
  const eq = expr.$expr.$eq;
  if (Object.keys(expr.$expr).length !== 1 || !Array.isArray(eq) || eq.length !== 2) return undefined;
  const field = eq.find((x) => typeof x === "string" && /^\$[^$.]+$/.test(x)) as string | undefined;
  const variable = eq.find((x) => typeof x === "string" && /^\$\$[A-Za-z_]\w*$/.test(x)) as string | undefined;
  if (!field || !variable || !(variable.slice(2) in variables) || ["$$ROOT", "$$CURRENT", "$$NOW"].includes(variable)) return undefined;
  const name = field.slice(1);
  const wanted = variables[variable.slice(2)];
  return (doc) => {
    activeBudget()?.check();
    const v = doc[name];
    if (v === undefined || wanted === undefined) return v === wanted;
    return compareValues(v, wanted) === 0 && typeRank(v) === typeRank(wanted);
  };
}

const equalityStages = equalityPipelineOperators({ compileFilter, runPipeline });

// Stages and accumulators that need the server's own comparison and number kinds rather than mingo's; in a
// merged context the first one given wins.
const engineOperators = Context.init({
  accumulator: {
    $sum: (...[coll, expr, options]: AccumulatorArgs) => (typeof expr === "number" ? coll.length * expr : sumOf(accumulatorOperators.$push(coll, expr, options))),
    $avg: (...[coll, expr, options]: AccumulatorArgs) => {
      const values = accumulatorOperators.$push(coll, expr, options).filter(isNumeric);
      if (values.length === 0) return null;
      const total = sumOf(values);
      const mean = toNumber(total) / values.length;
      return total instanceof Decimal128 ? Decimal128.fromString(String(mean)) : mean;
    },
    $min: (...[coll, expr, options]: AccumulatorArgs) => extreme(accumulatorOperators.$push(coll, expr, options), -1),
    $max: (...[coll, expr, options]: AccumulatorArgs) => extreme(accumulatorOperators.$push(coll, expr, options), 1),
    ...equalityAccumulatorOperators,
  },
  expression: {
    $meta: (obj: Document, expr: unknown) => {
      if (expr !== "textScore") throw new MongoError(17308, `Unsupported argument to $meta: ${String(expr)}`);
      return textScore(obj, activeScoreOf);
    },
    ...comparisonExpressionOperators, ...integerExpressionOperators, ...equalityExpressionOperators,
    // mingo builds $setWindowFields and $fill on $function with a body of its own; a client's body arrives as
    // BSON code or a string, never as a function, and is refused: it would run in this process.
    $function: (obj: unknown, expr: Document, options: never) => {
      if (!isPlainObject(expr) || typeof expr.body !== "function") throw asMongoError(new Error("$function requires 'scriptEnabled' option to be true"));
      const fn = evalExpr(obj, expr, options) as { body: (...args: unknown[]) => unknown; args: unknown[] };
      return fn.body(...fn.args);
    },
  },
  query: { ...comparisonQueryOperators, ...integerQueryOperators, ...geoQueryOperators },
  pipeline: {
    ...equalityStages,
    // $lookup's let reaches its pipeline as local variables.
    $match: (coll: Iterator, expr: Document, options: { variables?: Document; local?: { variables?: Document } }) => {
      const variables = { ...options?.variables, ...options?.local?.variables };
      const m = fieldEqualsVariable(expr, variables) ?? compileFilter(expr, variables);
      return coll.filter((o) => m(o as Document));
    },
    // mingo leaves a pruned document as undefined in the stream; the server drops it.
    $redact: (coll: Iterator, expr: Document, options: never) =>
      (pipelineOperators.$redact as (c: Iterator, e: Document, o: never) => Iterator)(coll, expr, options).filter((d) => d !== undefined),
    $sort: (coll: Iterator, expr: Document) =>
      coll.transform((items) => Lazy(sortDocuments(items as Document[], expr, activeScoreOf))),
    $densify: (coll: Iterator, expr: Document, options: never) => coll.transform((items) =>
      Lazy(densify(items as Document[], expr, (docs, spec) => (pipelineOperators.$densify as Stage)(Lazy(docs), spec, options).collect()))),
    $setWindowFields: (coll: Iterator, expr: Document, options: never) => coll.transform((items) =>
      Lazy(setWindowFields(items as Document[], expr, options, (docs, by) => sortDocuments(docs, by))
        ?? (pipelineOperators.$setWindowFields as Stage)(Lazy(items), expr, options).collect())),
    $project: keepingScores((coll, expr, options) => !isPlainObject(expr) || !Object.values(expr).some(isTextScoreMeta)
      ? (pipelineOperators.$project as Stage)(coll, expr, options)
      : coll.transform((items) => Lazy(withTextScores(items as Document[], expr as Document, activeScoreOf,
        (docs, spec) => (pipelineOperators.$project as Stage)(Lazy(docs), spec, options).collect() as Document[])))),
    ...Object.fromEntries((["$addFields", "$set", "$unset", "$replaceRoot", "$replaceWith"] as const)
      .map((name) => [name, keepingScores(pipelineOperators[name] as Stage)])),
    $lookup: keepingScores(equalityStages.$lookup as Stage),
  },
} as never);

const engineContext = Context.from(engineOperators, Context.init({
  accumulator: accumulatorOperators,
  expression: expressionOperators,
  pipeline: pipelineOperators,
  projection: projectionOperators,
  query: queryOperators,
  window: windowOperators,
} as never));

// For mingo's updater: $pull, $pullAll and the positional operator's filter compare with the engine's operators.
export const updateQueryOptions = { context: engineContext, scriptEnabled: false };

// A command's let: each value an expression, evaluated once before the command runs.
export function letVariables(spec: unknown): Document | undefined {
  if (spec === undefined || spec === null) return undefined;
  if (!isPlainObject(spec)) throw asMongoError(new Error("BSON field 'let' is the wrong type, expected type 'object'"));
  return runPipeline([{}], [{ $replaceWith: spec }], { resolve: () => [] })[0];
}

export interface AggregateSources {
  // Documents of a collection or view of the same database, for $lookup, $graphLookup and $unionWith.
  resolve(name: string): Document[];
}

// A pipeline update passes keepDoubles, so that the fields it leaves alone keep their kind. After a $text match
// the documents' scores come along for {$meta: "textScore"}.
export function runPipeline(docs: Document[], pipeline: Document[], sources: AggregateSources, variables?: Document, keepDoubles = false, scores?: Map<Document, number>): Document[] {
  for (const stage of pipeline) {
    if (!isPlainObject(stage) || Object.keys(stage).length !== 1) {
      throw asMongoError(new Error("A pipeline stage specification object must contain exactly one field."));
    }
  }
  checkPipeline(pipeline);
  try {
    const agg = new Aggregator(pipeline, {
      context: engineContext,
      collectionResolver: (name: string) => sources.resolve(name).map((d) => deepClone(d, !keepDoubles)),
      variables,
      // $where, $function and $accumulator would run a client's JavaScript inside this process.
      scriptEnabled: false,
    });
    // Stages such as $addFields and $project change the sub-documents of their input, so they get copies; in those,
    // whole-valued doubles are plain numbers, which mingo's arithmetic needs and which come out as int32.
    const copyScores = scores ? new WeakMap<object, number>() : undefined;
    const copies = docs.map((d) => {
      const copy = deepClone(d, !keepDoubles);
      const score = scores?.get(d);
      if (score !== undefined) copyScores!.set(copy, score);
      return copy;
    });
    const outer = activeScores;
    activeScores = copyScores;
    try {
      return agg.run(copies) as Document[];
    } finally {
      activeScores = outer;
    }
  } catch (err) {
    throw asMongoError(err);
  }
}
