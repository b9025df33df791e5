// explain: every plan here is a collection scan, so the reply says so, with the counts of an actual run.
import type { Document } from "bson";
import { fail } from "../errors.js";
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
    const winningPlan = { stage: "COLLSCAN", filter: inner.cmd.filter ?? inner.cmd.query ?? {}, direction: "forward" };
    return {
      explainVersion: "1",
      queryPlanner: { namespace, indexFilterSet: false, parsedQuery: winningPlan.filter, winningPlan, rejectedPlans: [] },
      ...(ctx.cmd.verbosity === "queryPlanner" ? {} : {
        executionStats: { executionSuccess: true, nReturned: returned, executionTimeMillis: Math.round(performance.now() - started), totalKeysExamined: 0, totalDocsExamined: ctx.state.catalog.collection(ctx.db, String(inner.cmd[inner.name]))?.docs.size ?? 0 },
      }),
      command: inner.cmd,
      serverInfo: { host: "127.0.0.1", port: 0, version: SERVER_VERSION },
      ok: 1,
    };
  },
});

function innerContext(ctx: CommandContext): CommandContext {
  const cmd = ctx.cmd.explain as Document;
  if (!cmd || typeof cmd !== "object") fail("BadValue", "explain command requires a nested object");
  const name = Object.keys(cmd)[0];
  return { ...ctx, cmd: { ...cmd, $db: ctx.db }, name };
}
