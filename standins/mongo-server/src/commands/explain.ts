// explain: the plan the query runs by (the _id lookup, an index scan with its bounds, or a collection scan), the
// filter as the server parses it, and the counts of an actual run.
import type { Document } from "bson";
import { fail } from "../errors.js";
import type { Collection } from "../engine/catalog.js";
import { parsedQuery } from "../engine/planner.js";
import { commands, define, type CommandContext } from "./registry.js";
import { SERVER_VERSION } from "./handshake.js";

define("explain", {
  access: {
    kind: "privileges",
    of: (ctx) => {
      const inner = innerContext(ctx);
      const def = commands.get(inner.name);
      return def && def.access.kind === "privileges" ? def.access.of(inner) : [];
    },
  },
  handler: async (ctx) => {
    const inner = innerContext(ctx);
    const def = commands.get(inner.name);
    if (!def || !["find", "aggregate", "count", "distinct"].includes(inner.name)) {
      fail("BadValue", `Explain failed due to unknown command: ${inner.name}`);
    }
    // Run without the writes a pipeline may end with: explaining them must not perform them.
    const pipeline = Array.isArray(inner.cmd.pipeline)
      ? (inner.cmd.pipeline as Document[]).filter((stage) => !("$out" in stage) && !("$merge" in stage))
      : undefined;
    const started = performance.now();
    const result = await def.handler({ ...inner, cmd: { ...inner.cmd, batchSize: undefined, cursor: {}, ...(pipeline ? { pipeline } : {}) } });
    const cursor = (result.cursor ?? {}) as Document;
    if (cursor.id) ctx.state.cursors.kill([cursor.id]);
    const returned = Array.isArray(cursor.firstBatch) ? cursor.firstBatch.length : Number(result.n ?? (result.values as unknown[] | undefined)?.length ?? 0);
    const namespace = `${ctx.db}.${String(inner.cmd[inner.name])}`;
    const coll = ctx.state.catalog.collection(ctx.db, String(inner.cmd[inner.name]));
    const filter = filterOf(inner.cmd);
    const { winningPlan, keysExamined, docsExamined } = planOf(coll, filter);
    return {
      explainVersion: "1",
      queryPlanner: { namespace, indexFilterSet: false, parsedQuery: parsedQuery(filter), winningPlan, rejectedPlans: [] },
      ...(ctx.cmd.verbosity === "queryPlanner" ? {} : {
        executionStats: { executionSuccess: true, nReturned: returned, executionTimeMillis: Math.round(performance.now() - started), totalKeysExamined: keysExamined, totalDocsExamined: docsExamined },
      }),
      command: inner.cmd,
      serverInfo: { host: "127.0.0.1", port: 0, version: SERVER_VERSION },
      ok: 1,
    };
  },
});

// The filter a command reads by: find's and count's own, or an aggregation's leading $match.
function filterOf(cmd: Document): Document {
  if (Array.isArray(cmd.pipeline)) {
    const first = cmd.pipeline[0] as Document | undefined;
    return first && typeof first.$match === "object" ? first.$match : {};
  }
  return (cmd.filter ?? cmd.query ?? {}) as Document;
}

function planOf(coll: Collection | undefined, filter: Document): { winningPlan: Document; keysExamined: number; docsExamined: number } {
  const found = coll?.candidates(filter);
  const plan = found?.plan;
  if (plan === "IDHACK") return { winningPlan: { stage: "IDHACK" }, keysExamined: found!.keysExamined, docsExamined: found!.docs.length };
  if (!plan) {
    const scan = Object.keys(filter).length ? { filter: parsedQuery(filter) } : {};
    return { winningPlan: { stage: "COLLSCAN", ...scan, direction: "forward" }, keysExamined: 0, docsExamined: coll?.docs.size ?? 0 };
  }
  const { spec } = plan.index;
  const ixscan = {
    stage: "IXSCAN", keyPattern: spec.key, indexName: spec.name, isMultiKey: false, multiKeyPaths: Object.fromEntries(Object.keys(spec.key).map((k) => [k, []])),
    isUnique: spec.unique === true, isSparse: false, isPartial: false, indexVersion: 2, direction: "forward", indexBounds: plan.bounds,
  };
  return {
    winningPlan: { stage: "FETCH", ...(plan.residual ? { filter: plan.residual } : {}), inputStage: ixscan },
    keysExamined: found!.keysExamined,
    docsExamined: found!.docs.length,
  };
}

function innerContext(ctx: CommandContext): CommandContext {
  const cmd = ctx.cmd.explain as Document;
  if (!cmd || typeof cmd !== "object") fail("BadValue", "explain command requires a nested object");
  const name = Object.keys(cmd)[0];
  return { ...ctx, cmd: { ...cmd, $db: ctx.db }, name };
}
