// Updates, upserts, deletes and find-and-modify over one collection.
import type { Document } from "bson";
// mingo/updater, not mingo's index: the index would put its own operators before the context given.
import { update as applyModifier } from "mingo/updater";
import { canonicalKey, comparable, deepClone, distinctValues, encodeDocument, isNumeric, isPlainObject } from "../bson/values.js";
import { add, multiply, zeroLike, type Num } from "../bson/numeric.js";
import { asMongoError, fail } from "../errors.js";
import type { Collection } from "./catalog.js";
import { checkArithmeticArguments, checkTargets, checkUpdatePaths, currentDateAsSet } from "./checks.js";
import { takeText } from "./text.js";
import { runPipeline, updateQueryOptions } from "./query.js";
import { sortDocuments } from "./sorting.js";

export interface UpdateSpec {
  q: Document;
  u: Document | Document[];
  upsert?: boolean;
  multi?: boolean;
  arrayFilters?: Document[];
  sort?: Document;
  // The command's let, already evaluated.
  variables?: Document;
}

function isOperatorUpdate(u: Document): boolean {
  const keys = Object.keys(u);
  return keys.length > 0 && keys.every((k) => k.startsWith("$"));
}

function checkUpdateShape(u: Document | Document[]): void {
  if (Array.isArray(u)) return;
  const keys = Object.keys(u);
  const ops = keys.filter((k) => k.startsWith("$"));
  if (ops.length > 0 && ops.length !== keys.length) {
    fail("FailedToParse", `Unknown modifier: ${keys.find((k) => !k.startsWith("$"))}. Expected a valid update modifier or pipeline-style update specified as an array`);
  }
}

// The new version of a document under an update; the stored one is never touched.
export function applyUpdate(doc: Document, spec: UpdateSpec, inserting: boolean): Document {
  const u = spec.u;
  if (Array.isArray(u)) {
    const [out] = runPipeline([doc], u, { resolve: () => [] }, spec.variables, true);
    // A pipeline that drops _id ($replaceRoot, $project) keeps the document's own, as the server does.
    if (out._id === undefined && doc._id !== undefined) return { _id: doc._id, ...out };
    if (!inserting && canonicalKey(out._id) !== canonicalKey(doc._id)) {
      fail("ImmutableField", "Performing an update on the path '_id' would modify the immutable field '_id'");
    }
    return out;
  }
  if (!isOperatorUpdate(u)) {
    if (u._id !== undefined && !inserting && canonicalKey(u._id) !== canonicalKey(doc._id)) {
      fail("ImmutableField", `After applying the update, the (immutable) field '_id' was found to have been altered to _id: ${String(u._id)}`);
    }
    return { _id: doc._id, ...Object.fromEntries(Object.entries(u).filter(([k]) => k !== "_id")) };
  }
  const modifier: Document = { ...u };
  checkUpdatePaths(modifier);
  checkArithmeticArguments(modifier);
  checkTargets(doc, modifier);
  currentDateAsSet(modifier);
  if (modifier.$setOnInsert) {
    if (inserting) modifier.$set = { ...(modifier.$set ?? {}), ...modifier.$setOnInsert };
    delete modifier.$setOnInsert;
  }
  if (!inserting) {
    for (const op of ["$set", "$unset", "$inc", "$rename", "$mul", "$min", "$max", "$push", "$currentDate"]) {
      const fields = modifier[op] as Document | undefined;
      if (!fields) continue;
      const touched = [...Object.keys(fields), ...(op === "$rename" ? Object.values(fields).map(String) : [])];
      if (touched.some((f) => f === "_id" || f.startsWith("_id."))) {
        fail("ImmutableField", "Performing an update on the path '_id' would modify the immutable field '_id'");
      }
    }
  }
  const next = deepClone(doc);
  arithmeticAsSet(next, modifier);
  addToSetAsSet(next, modifier);
  if (Object.keys(modifier).length === 0) return next;
  try {
    applyModifier(next, modifier as never, spec.arrayFilters, comparable(takeText(spec.q).rest) as Document, { cloneMode: "deep", queryOptions: { ...updateQueryOptions, variables: spec.variables } as never });
  } catch (err) {
    throw asMongoError(err);
  }
  return next;
}

function valueAt(doc: Document, path: string): { found: boolean; value?: unknown } | undefined {
  let at: unknown = doc;
  const parts = path.split(".");
  for (const [i, p] of parts.entries()) {
    if (!isPlainObject(at)) return undefined;
    if (!(p in at)) return { found: false };
    at = at[p];
    if (i < parts.length - 1 && at !== undefined && !isPlainObject(at)) return undefined;
  }
  return { found: true, value: at };
}

// $inc and $mul worked out here, so that int overflows to long and long and decimal stay exact; positional paths
// and non-numbers are left to mingo.
function arithmeticAsSet(doc: Document, modifier: Document): void {
  for (const op of ["$inc", "$mul"] as const) {
    if (!isPlainObject(modifier[op])) continue;
    const fields: Document = { ...modifier[op] };
    modifier[op] = fields;
    for (const [path, operand] of Object.entries(fields)) {
      if (path.includes("$") || !isNumeric(operand)) continue;
      const at = valueAt(doc, path);
      if (!at || (at.found && !isNumeric(at.value))) continue;
      const current = at.value as Num | undefined;
      const result = op === "$inc" ? (current === undefined ? operand : add(current, operand)) : current === undefined ? zeroLike(operand) : multiply(current, operand);
      modifier.$set = { ...(modifier.$set ?? {}), [path]: result };
      delete fields[path];
    }
    if (Object.keys(fields).length === 0) delete modifier[op];
  }
}

// $addToSet worked out here, so that a value equal to one the array holds (int 5 and Long 5) is not added again;
// positional paths, $each that is no array and fields that hold no array are left to mingo.
function addToSetAsSet(doc: Document, modifier: Document): void {
  if (!isPlainObject(modifier.$addToSet)) return;
  const fields: Document = { ...modifier.$addToSet };
  modifier.$addToSet = fields;
  for (const [path, spec] of Object.entries(fields)) {
    const each = isPlainObject(spec) && "$each" in spec ? spec.$each : [spec];
    if (path.includes("$") || !Array.isArray(each)) continue;
    const at = valueAt(doc, path);
    if (!at || (at.found && !Array.isArray(at.value))) continue;
    const current = (at.value as unknown[] | undefined) ?? [];
    const held = new Set(current.map(canonicalKey));
    const added = distinctValues(each).filter((v) => !held.has(canonicalKey(v)));
    if (!at.found || added.length > 0) modifier.$set = { ...(modifier.$set ?? {}), [path]: [...current, ...added] };
    delete fields[path];
  }
  if (Object.keys(fields).length === 0) delete modifier.$addToSet;
}

// The document an upsert starts from: the equality fields of its filter.
function upsertSeed(q: Document): Document {
  const seed: Document = {};
  const take = (filter: Document) => {
    for (const [k, v] of Object.entries(filter)) {
      if (k === "$and" && Array.isArray(v)) v.forEach((f) => take(f as Document));
      else if (k.startsWith("$")) continue;
      else if (isPlainObject(v) && Object.keys(v).some((x) => x.startsWith("$"))) {
        if ("$eq" in v) setPath(seed, k, v.$eq);
      } else setPath(seed, k, v);
    }
  };
  take(q);
  return seed;
}

function setPath(doc: Document, path: string, value: unknown): void {
  const parts = path.split(".");
  let at: Document = doc;
  for (const p of parts.slice(0, -1)) {
    if (!isPlainObject(at[p])) at[p] = {};
    at = at[p] as Document;
  }
  at[parts[parts.length - 1]] = deepClone(value);
}

export interface UpdateOutcome {
  matched: number;
  modified: number;
  upsertedId?: unknown;
  before?: Document;
  after?: Document;
}

export function updateDocuments(coll: Collection, spec: UpdateSpec): UpdateOutcome {
  checkUpdateShape(spec.u);
  let targets = coll.matching(spec.q, spec.variables).docs;
  if (spec.sort) targets = sortDocuments(targets, spec.sort);
  if (!spec.multi) targets = targets.slice(0, 1);
  if (targets.length === 0) {
    if (!spec.upsert) return { matched: 0, modified: 0 };
    const seed = upsertSeed(spec.q);
    const base = Array.isArray(spec.u) || isOperatorUpdate(spec.u) ? seed : { ...(seed._id !== undefined ? { _id: seed._id } : {}) };
    const created = applyUpdate(base, spec, true);
    if (!Array.isArray(spec.u) && !isOperatorUpdate(spec.u) && spec.u._id !== undefined) created._id = spec.u._id;
    if (created._id === undefined) delete created._id;
    const stored = coll.insert(created);
    return { matched: 0, modified: 0, upsertedId: stored._id, after: stored };
  }
  let modified = 0;
  let before: Document | undefined;
  let after: Document | undefined;
  // Every new version is worked out before the first is stored: evaluation may be run again from the start.
  const nexts = targets.map((doc) => applyUpdate(doc, spec, false));
  for (const [i, doc] of targets.entries()) {
    const next = nexts[i];
    before ??= doc;
    // Byte for byte, as the server tells a no-op: a value that changes only its kind (int 5 to long 5) is a change.
    if (!encodeDocument(next).equals(encodeDocument(doc))) {
      coll.replace(doc, next);
      modified++;
      after ??= next;
    } else after ??= doc;
  }
  return { matched: targets.length, modified, before, after };
}

export function deleteDocuments(coll: Collection, q: Document, limit: number, sort?: Document, variables?: Document): Document[] {
  let targets = coll.matching(q, variables).docs;
  if (sort) targets = sortDocuments(targets, sort);
  if (limit > 0) targets = targets.slice(0, limit);
  for (const doc of targets) coll.remove(doc);
  return targets;
}
