// Reads and writes: find and its cursors, insert, update, delete, findAndModify, count, distinct.
import { Long, type Document } from "bson";
import { distinctValues } from "../bson/values.js";
import { asMongoError, ErrorCodes, fail, NeedsTime, writeErrorOf } from "../errors.js";
import { runBounded, withBudget } from "../engine/budget.js";
import { pathValues } from "../engine/paths.js";
import { compileFilter, letVariables, projectDocuments } from "../engine/query.js";
import { sortDocuments } from "../engine/sorting.js";
import { checkHint, checkProjection, checkSort } from "../engine/checks.js";
import { hasText } from "../engine/text.js";
import { geoIndexFor, nearDocuments, nearOf } from "../engine/geo.js";
import { deleteDocuments, updateDocuments, type UpdateSpec } from "../engine/writes.js";
import { collectionName, define, onCollection, type CommandContext } from "./registry.js";

export function readSource(ctx: CommandContext, name: string): Document[] {
  return ctx.state.catalog.database(ctx.db)?.read(name) ?? [];
}

// The documents of a collection or a view that match the filter, with their textScores after a $text.
export function readMatching(ctx: CommandContext, name: string, filter: Document | undefined, variables?: Document): { docs: Document[]; scores?: Map<Document, number> } {
  const coll = ctx.state.catalog.collection(ctx.db, name);
  if (coll) return coll.matching(filter, variables);
  if (filter && hasText(filter)) fail("IndexNotFound", "text index required for $text query");
  return { docs: readSource(ctx, name).filter(compileFilter(filter, variables)) };
}

// A hint must name an index of the collection, when there is one.
export function checkHintOn(ctx: CommandContext, name: string, hint: unknown): void {
  const coll = ctx.state.catalog.collection(ctx.db, name);
  if (coll) checkHint(hint, coll.indexSpecs());
}

function asCount(v: unknown): number | undefined {
  if (v === undefined || v === null) return undefined;
  const n = Number(v instanceof Long ? v.toNumber() : (v as number).valueOf());
  if (!Number.isFinite(n)) fail("BadValue", `expected a number, got ${String(v)}`);
  return n;
}

define("find", {
  access: onCollection("find"),
  handler: (ctx) => {
    const name = collectionName(ctx);
    const { filter, sort, projection } = ctx.cmd as Document;
    checkSort(sort);
    checkProjection(projection);
    checkHintOn(ctx, name, ctx.cmd.hint);
    const near = nearOf(filter);
    let docs: Document[];
    let scores: Map<Document, number> | undefined;
    if (near) {
      // $near answers nearest first, by the geo index on its field.
      const coll = ctx.state.catalog.collection(ctx.db, name);
      const field = geoIndexFor((coll?.geoFields() ?? []).filter((f) => f.field === near.field), near.field, false);
      const matching = readMatching(ctx, name, near.rest, letVariables(ctx.cmd.let)).docs;
      docs = nearDocuments(matching, field, near.spec).map((d) => d.doc);
    } else {
      ({ docs, scores } = readMatching(ctx, name, filter, letVariables(ctx.cmd.let)));
    }
    const scoreOf = (doc: Document) => scores?.get(doc);
    if (sort && Object.keys(sort).length) docs = sortDocuments(docs, sort, scoreOf);
    const skip = asCount(ctx.cmd.skip) ?? 0;
    if (skip < 0) fail("BadValue", "Skip value must be non-negative, but received: " + skip);
    let limit = asCount(ctx.cmd.limit) ?? 0;
    let singleBatch = ctx.cmd.singleBatch === true;
    if (limit < 0) {
      limit = -limit;
      singleBatch = true;
    }
    if (skip) docs = docs.slice(skip);
    if (limit) docs = docs.slice(0, limit);
    docs = projectDocuments(docs, projection, scoreOf);
    return ctx.state.cursors.first(`${ctx.db}.${name}`, docs, asCount(ctx.cmd.batchSize), singleBatch);
  },
});

define("getMore", {
  access: { kind: "privileges", of: (ctx) => [{ db: ctx.db, collection: String(ctx.cmd.collection), action: "find" }] },
  handler: (ctx) => ctx.state.cursors.more(ctx.cmd.getMore as Long, asCount(ctx.cmd.batchSize)),
});

define("killCursors", {
  access: onCollection("killCursors"),
  handler: (ctx) => {
    const { killed, notFound } = ctx.state.cursors.kill((ctx.cmd.cursors ?? []) as Long[]);
    return { cursorsKilled: killed, cursorsNotFound: notFound, cursorsAlive: [], cursorsUnknown: [], ok: 1 };
  },
});

// Runs each statement of a write command, stopping at the first error when ordered. A statement that waits for
// its evaluation runs again on its own, the ones before it stay done; running out of time ends the command.
async function eachStatement<T>(ctx: CommandContext, items: T[], run: (item: T, index: number) => void): Promise<Document[]> {
  const ordered = ctx.cmd.ordered !== false;
  const errors: Document[] = [];
  for (const [index, item] of items.entries()) {
    if (ordered && errors.length) break;
    try {
      try {
        withBudget(ctx.budget, () => run(item, index));
      } catch (err) {
        if (!(err instanceof NeedsTime)) throw err;
        await runBounded(ctx.budget, () => run(item, index));
      }
    } catch (err) {
      const e = asMongoError(err);
      if (e.code === ErrorCodes.MaxTimeMSExpired) throw e;
      errors.push(writeErrorOf(index, e));
    }
  }
  return errors;
}

function writeReply(base: Document, errors: Document[]): Document {
  return errors.length ? { ...base, writeErrors: errors, ok: 1 } : { ...base, ok: 1 };
}

define("insert", {
  access: onCollection("insert"),
  handler: async (ctx) => {
    const name = collectionName(ctx);
    const docs = (ctx.cmd.documents ?? []) as Document[];
    const coll = ctx.state.catalog.writable(ctx.db, name);
    let n = 0;
    const errors = await eachStatement(ctx, docs, (doc) => {
      coll.insert(doc);
      n++;
    });
    ctx.state.catalog.changed(ctx.db);
    return writeReply({ n }, errors);
  },
});

define("update", {
  access: {
    kind: "privileges",
    of: (ctx) => {
      const collection = String(ctx.cmd.update);
      const upsert = ((ctx.cmd.updates ?? []) as Document[]).some((u) => u.upsert);
      return [{ db: ctx.db, collection, action: "update" }, ...(upsert ? [{ db: ctx.db, collection, action: "insert" }] : [])];
    },
  },
  handler: async (ctx) => {
    const name = collectionName(ctx);
    const coll = ctx.state.catalog.writable(ctx.db, name);
    let n = 0;
    let nModified = 0;
    const upserted: Document[] = [];
    const variables = letVariables(ctx.cmd.let);
    const errors = await eachStatement(ctx, (ctx.cmd.updates ?? []) as UpdateSpec[], (spec, index) => {
      // Sorting an update's statement came with servers after 7.0.
      if (spec.sort !== undefined) fail("IDLUnknownField", "BSON field 'update.updates.sort' is an unknown field.");
      checkHintOn(ctx, name, (spec as Document).hint);
      const out = updateDocuments(coll, { ...spec, variables });
      if (out.upsertedId !== undefined) {
        upserted.push({ index, _id: out.upsertedId });
        n++;
      } else {
        n += out.matched;
        nModified += out.modified;
      }
    });
    ctx.state.catalog.changed(ctx.db);
    return writeReply({ n, nModified, ...(upserted.length ? { upserted } : {}) }, errors);
  },
});

define("delete", {
  access: onCollection("remove"),
  handler: async (ctx) => {
    const name = collectionName(ctx);
    if (ctx.state.catalog.view(ctx.db, name)) ctx.state.catalog.writable(ctx.db, name);
    const coll = ctx.state.catalog.collection(ctx.db, name);
    let n = 0;
    const variables = letVariables(ctx.cmd.let);
    const errors = await eachStatement(ctx, (ctx.cmd.deletes ?? []) as Document[], (spec) => {
      checkHintOn(ctx, name, spec.hint);
      if (coll) n += deleteDocuments(coll, spec.q ?? {}, Number(spec.limit ?? 0), undefined, variables).length;
    });
    ctx.state.catalog.changed(ctx.db);
    return writeReply({ n }, errors);
  },
});

define(["findAndModify", "findandmodify"], {
  access: {
    kind: "privileges",
    of: (ctx) => {
      const collection = String(ctx.cmd[ctx.name]);
      const actions = ctx.cmd.remove ? ["find", "remove"] : ["find", "update", ...(ctx.cmd.upsert ? ["insert"] : [])];
      return actions.map((action) => ({ db: ctx.db, collection, action }));
    },
  },
  handler: (ctx) => {
    const name = collectionName(ctx);
    const coll = ctx.state.catalog.writable(ctx.db, name);
    const query = (ctx.cmd.query ?? {}) as Document;
    const sort = ctx.cmd.sort as Document | undefined;
    checkSort(sort);
    checkHintOn(ctx, name, ctx.cmd.hint);
    const project = (doc: Document | undefined) => (doc && ctx.cmd.fields ? projectDocuments([doc], ctx.cmd.fields)[0] : doc) ?? null;
    if (ctx.cmd.remove) {
      const [removed] = deleteDocuments(coll, query, 1, sort, letVariables(ctx.cmd.let));
      ctx.state.catalog.changed(ctx.db);
      return { lastErrorObject: { n: removed ? 1 : 0 }, value: project(removed), ok: 1 };
    }
    if (ctx.cmd.update === undefined) fail("FailedToParse", "Either an update or remove=true must be specified");
    const out = updateDocuments(coll, {
      q: query, u: ctx.cmd.update, upsert: ctx.cmd.upsert === true, multi: false, arrayFilters: ctx.cmd.arrayFilters, sort,
      variables: letVariables(ctx.cmd.let),
    });
    ctx.state.catalog.changed(ctx.db);
    const upserted = out.upsertedId !== undefined;
    return {
      lastErrorObject: { n: upserted ? 1 : out.matched, updatedExisting: out.matched > 0, ...(upserted ? { upserted: out.upsertedId } : {}) },
      value: project(ctx.cmd.new ? out.after : out.before),
      ok: 1,
    };
  },
});

define("count", {
  access: onCollection("find"),
  handler: (ctx) => {
    checkHintOn(ctx, collectionName(ctx), ctx.cmd.hint);
    let n = readMatching(ctx, collectionName(ctx), ctx.cmd.query).docs.length;
    const skip = asCount(ctx.cmd.skip) ?? 0;
    n = Math.max(0, n - skip);
    const limit = Math.abs(asCount(ctx.cmd.limit) ?? 0);
    if (limit) n = Math.min(n, limit);
    return { n, ok: 1 };
  },
});

define("distinct", {
  access: onCollection("find"),
  handler: (ctx) => {
    if (typeof ctx.cmd.key !== "string") fail("TypeMismatch", "BSON field 'distinct.key' is missing but a required field");
    const path = ctx.cmd.key.split(".");
    const found = readMatching(ctx, collectionName(ctx), ctx.cmd.query).docs
      .flatMap((doc) => pathValues(doc, path).flatMap((v) => (Array.isArray(v) ? v : [v])));
    const seen = distinctValues(found);
    return { values: sortDocuments(seen.map((v) => ({ v })), { v: 1 }).map((d) => d.v), ok: 1 };
  },
});
