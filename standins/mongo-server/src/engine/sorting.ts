// Sorting documents as the server does: by each key's least or greatest value under its path, or by text score.
import type { Document } from "bson";
import { compareValues, isPlainObject } from "../bson/values.js";
import { MongoError } from "../errors.js";
import { pathValues } from "./paths.js";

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

// A document's textScore from the $text query that found it; without one the server has none to give.
export type ScoreOf = (doc: Document) => number | undefined;

export function textScore(doc: Document, scoreOf: ScoreOf | undefined): number {
  const score = scoreOf?.(doc);
  if (score === undefined) throw new MongoError(40218, "query requires text score metadata, but it is not available");
  return score;
}

export const isTextScoreMeta = (v: unknown) => isPlainObject(v) && Object.keys(v).length === 1 && v.$meta === "textScore";

// A textScore key sorts highest first.
export function sortDocuments<T extends Document>(docs: T[], spec: Document, scoreOf?: ScoreOf): T[] {
  const keys = Object.entries(spec).map(([k, dir]) => ({
    path: k.split("."),
    meta: isTextScoreMeta(dir),
    desc: isTextScoreMeta(dir) || (typeof dir === "number" ? dir < 0 : Number(dir) < 0),
  }));
  if (keys.length === 0) return docs;
  const decorated = docs.map((d, i) => ({ d, i, keys: keys.map((k) => (k.meta ? textScore(d, scoreOf) : sortKeyOf(d, k.path, k.desc))) }));
  decorated.sort((a, b) => {
    for (let j = 0; j < keys.length; j++) {
      const c = compareValues(a.keys[j], b.keys[j]);
      if (c) return keys[j].desc ? -c : c;
    }
    return a.i - b.i;
  });
  return decorated.map((x) => x.d);
}
