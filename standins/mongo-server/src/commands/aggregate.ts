// aggregate: a pipeline over a collection, a view or the database, with $collStats, $out and $merge done here.
import type { Document } from "bson";
import { isPlainObject } from "../bson/values.js";
import { fail } from "../errors.js";
import { pathValues } from "../engine/paths.js";
import { compileFilter, letVariables, runPipeline } from "../engine/query.js";
import { geoIndexFor, nearDocuments, setPathValue } from "../engine/geo.js";
import { runMerge, runOut } from "../engine/pipeline_writes.js";
import { collectionStats } from "./catalog.js";
import { checkHintOn, readMatching, readSource } from "./crud.js";
import { define, type CommandContext, type Privilege } from "./registry.js";

function stageName(stage: unknown): string {
  return isPlainObject(stage) ? Object.keys(stage)[0] ?? "" : "";
}

function pipelineOf(ctx: CommandContext): Document[] {
  const pipeline = ctx.cmd.pipeline;
  if (!Array.isArray(pipeline)) fail("TypeMismatch", "'pipeline' option must be specified as an array");
  pipeline.forEach((stage, i) => {
    const name = stageName(stage);
    if ((name === "$out" || name === "$merge") && i !== pipeline.length - 1) {
      fail("Location40601", `${name} can only be the final stage in the pipeline`);
    }
  });
  return pipeline as Document[];
}

function privileges(ctx: CommandContext): Privilege[] {
  const source = typeof ctx.cmd.aggregate === "string" ? ctx.cmd.aggregate : undefined;
  const out: Privilege[] = [{ db: ctx.db, collection: source, action: "find" }];
  const pipeline = Array.isArray(ctx.cmd.pipeline) ? (ctx.cmd.pipeline as Document[]) : [];
  for (const stage of pipeline) {
    const name = stageName(stage);
    if (name === "$out" || name === "$merge") {
      const spec = stage[name];
      const into = name === "$merge" && isPlainObject(spec) ? spec.into : spec;
      const t = isPlainObject(into) ? { db: String(into.db ?? ctx.db), collection: String(into.coll) } : { db: ctx.db, collection: String(into) };
      out.push({ ...t, action: "insert" }, { ...t, action: name === "$out" ? "remove" : "update" });
    }
    if (name === "$collStats") out.push({ db: ctx.db, collection: source, action: "collStats" });
  }
  return out;
}

// $geoNear: the documents nearest first, each with its distance (and location) set where the stage asks.
function geoNear(ctx: CommandContext, source: unknown, docs: Document[], spec: unknown): Document[] {
  if (!isPlainObject(spec)) fail("BadValue", "$geoNear argument must be an object");
  if (typeof spec.distanceField !== "string") fail("BadValue", "$geoNear requires a 'distanceField' option as a String");
  const coll = typeof source === "string" ? ctx.state.catalog.collection(ctx.db, source) : undefined;
  const field = geoIndexFor(coll?.geoFields() ?? [], spec.key, true);
  const query = isPlainObject(spec.query) ? spec.query : {};
  const number = (v: unknown) => (v === undefined ? undefined : Number((v as { valueOf(): unknown }).valueOf()));
  const found = nearDocuments(docs.filter(compileFilter(query)), field, {
    near: spec.near, spherical: spec.spherical === true, maxDistance: number(spec.maxDistance), minDistance: number(spec.minDistance),
  });
  const multiplier = number(spec.distanceMultiplier) ?? 1;
  return found.map(({ doc, distance }) => {
    let out = setPathValue(doc, spec.distanceField as string, distance * multiplier);
    if (typeof spec.includeLocs === "string") out = setPathValue(out, spec.includeLocs, pathValues(doc, field.field.split("."))[0]);
    return out;
  });
}

define("aggregate", {
  access: { kind: "privileges", of: privileges },
  handler: (ctx) => {
    const pipeline = pipelineOf(ctx);
    const source = ctx.cmd.aggregate;
    let docs: Document[];
    let scores: Map<Document, number> | undefined;
    let rest = pipeline;
    const variables = letVariables(ctx.cmd.let);
    if (stageName(pipeline[0]) === "$collStats") {
      if (typeof source !== "string") fail("InvalidNamespace", "$collStats must be run against a collection");
      const spec = pipeline[0].$collStats as Document;
      const stats: Document = { ns: `${ctx.db}.${source}`, host: "127.0.0.1", localTime: new Date() };
      const full = collectionStats(ctx, source, Number((spec.storageStats as Document | undefined)?.scale ?? 1));
      if (spec.storageStats) stats.storageStats = full;
      if (spec.count) stats.count = full.count;
      docs = [stats];
      rest = pipeline.slice(1);
    } else if (typeof source === "string") {
      checkHintOn(ctx, source, ctx.cmd.hint);
      const leading = rest[0]?.$match as Document | undefined;
      // A $geoNear after it stays in the pipeline, which refuses it there.
      if (isPlainObject(leading) && stageName(rest[1]) !== "$geoNear") {
        // A leading $match reads as a find does, through an index where one serves, so only its matches are
        // copied for the stages after it; with $text, through the text index, its scores going on down the pipeline.
        ({ docs, scores } = readMatching(ctx, source, leading, variables));
        rest = rest.slice(1);
      } else {
        docs = readSource(ctx, source);
      }
    } else if (source === 1) {
      docs = [];
    } else {
      fail("TypeMismatch", "Invalid aggregate namespace");
    }
    if (stageName(rest[0]) === "$geoNear") {
      docs = geoNear(ctx, source, docs, rest[0].$geoNear);
      rest = rest.slice(1);
    }
    const last = rest[rest.length - 1];
    const writer = stageName(last);
    const body = writer === "$out" || writer === "$merge" ? rest.slice(0, -1) : rest;
    const database = ctx.state.catalog.database(ctx.db);
    const results = runPipeline(docs, body, { resolve: (name) => database?.read(name) ?? [] }, variables, false, scores);
    const ns = `${ctx.db}.${typeof source === "string" ? source : "$cmd.aggregate"}`;
    if (writer === "$out") {
      runOut(ctx.state.catalog, ctx.db, last.$out, results);
      return ctx.state.cursors.first(ns, [], undefined);
    }
    if (writer === "$merge") {
      runMerge(ctx.state.catalog, ctx.db, last.$merge, results);
      return ctx.state.cursors.first(ns, [], undefined);
    }
    if (ctx.cmd.explain) return { explainVersion: "1", stages: pipeline, ok: 1 };
    return ctx.state.cursors.first(ns, results, (ctx.cmd.cursor as Document | undefined)?.batchSize);
  },
});
