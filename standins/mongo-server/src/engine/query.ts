// Query, sort, projection and aggregation over the engine's documents, with mingo doing the evaluation.
import { Aggregator, Context, Query } from "mingo";
import type { Document } from "bson";
import { comparable, compareValues, isPlainObject } from "../bson/values.js";
import { asMongoError } from "../errors.js";
import { Lazy, type Iterator } from "mingo/lazy";

export type Matcher = (doc: Document) => boolean;

const matchAll: Matcher = () => true;

// mingo compares plain numbers only, so both sides are seen through their all-numbers copy.
export function compileFilter(filter: Document | undefined, variables?: Document): Matcher {
  if (!filter || Object.keys(filter).length === 0) return matchAll;
  try {
    const q = new Query(comparable(filter) as Document, { context: engineContext, variables });
    return (doc) => q.test(comparable(doc) as Document);
  } catch (err) {
    throw asMongoError(err);
  }
}

// Values under a dotted path, with arrays on the way expanded as the server does for sort keys.
export function pathValues(doc: unknown, path: string[]): unknown[] {
  if (path.length === 0) return [doc];
  if (Array.isArray(doc)) {
    const idx = /^\d+$/.test(path[0]) ? Number(path[0]) : -1;
    if (idx >= 0 && idx < doc.length) return pathValues(doc[idx], path.slice(1));
    return doc.flatMap((d) => (d !== null && typeof d === "object" && !Array.isArray(d) ? pathValues(d, path) : []));
  }
  if (doc === null || typeof doc !== "object") return [];
  const v = (doc as Record<string, unknown>)[path[0]];
  if (v === undefined) return [];
  return pathValues(v, path.slice(1));
}

function sortKeyOf(doc: Document, path: string[], descending: boolean): unknown {
  const values = pathValues(doc, path).flatMap((v) => (Array.isArray(v) ? (v.length ? v : [undefined]) : [v]));
  if (values.length === 0) return null;
  let best = values[0];
  for (const v of values.slice(1)) {
    const c = compareValues(v, best);
    if (descending ? c > 0 : c < 0) best = v;
  }
  return best;
}

export function sortDocuments<T extends Document>(docs: T[], spec: Document): T[] {
  const keys = Object.entries(spec).map(([k, dir]) => ({
    path: k.split("."),
    desc: typeof dir === "number" ? dir < 0 : Number(dir) < 0,
  }));
  if (keys.length === 0) return docs;
  const decorated = docs.map((d, i) => ({ d, i, keys: keys.map((k) => sortKeyOf(d, k.path, k.desc)) }));
  decorated.sort((a, b) => {
    for (let j = 0; j < keys.length; j++) {
      const c = compareValues(a.keys[j], b.keys[j]);
      if (c) return keys[j].desc ? -c : c;
    }
    return a.i - b.i;
  });
  return decorated.map((x) => x.d);
}

export function projectDocuments(docs: Document[], projection: Document | undefined): Document[] {
  if (!projection || Object.keys(projection).length === 0) return docs;
  try {
    return new Query({}, { context: engineContext }).find(docs, projection).all() as Document[];
  } catch (err) {
    throw asMongoError(err);
  }
}

// The stages that need the server's own comparison rather than mingo's.
const engineContext = Context.init({
  pipeline: {
    $match: (coll: Iterator, expr: Document, options: { variables?: Document }) => {
      const m = compileFilter(expr, options?.variables);
      return coll.filter((o) => m(o as Document));
    },
    $sort: (coll: Iterator, expr: Document) =>
      coll.transform((items) => Lazy(sortDocuments(items as Document[], expr))),
  },
} as never);

export interface AggregateSources {
  // Documents of a collection or view of the same database, for $lookup, $graphLookup and $unionWith.
  resolve(name: string): Document[];
}

export function runPipeline(docs: Document[], pipeline: Document[], sources: AggregateSources, variables?: Document): Document[] {
  for (const stage of pipeline) {
    if (!isPlainObject(stage) || Object.keys(stage).length !== 1) {
      throw asMongoError(new Error("A pipeline stage specification object must contain exactly one field."));
    }
  }
  try {
    const agg = new Aggregator(pipeline, {
      context: engineContext,
      collectionResolver: (name: string) => sources.resolve(name),
      variables,
    });
    return agg.run(docs) as Document[];
  } catch (err) {
    throw asMongoError(err);
  }
}
