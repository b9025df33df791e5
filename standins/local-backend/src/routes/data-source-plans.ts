import type { FastifyInstance } from "fastify";
import path from "node:path";
import type { ClientLookup } from "../connection-clients.js";
import { cloudCaller, type CloudApi } from "../connections/cloud.js";
import { badRequest } from "../errors.js";
import { querySource } from "../exports/export-source.js";
import { requestScope } from "../identity.js";
import type { TaskQueue } from "../tasks.js";
import { analyse, sampleSizeOf } from "../data-source-plans/analysis.js";
import { GENERATION_TASK, generate } from "../data-source-plans/generation.js";
import { checkPlan } from "../data-source-plans/plan-form.js";
import { decodeQueryParam, planOperation } from "../data-source-plans/plan-query.js";

type Json = Record<string, unknown>;
type Connection = { Params: { connectionId: string }; Body: Json | undefined };
const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

// "/data-sources": a data source made from a find, an aggregation or a shell query, planned
// here over the connection's documents and generated as a background task.
export function dataSourcePlanRoutes(clients: ClientLookup, tasks: TaskQueue, cloud: CloudApi, configDir: string) {
  return async (app: FastifyInstance): Promise<void> => {
    app.post<Connection>("/data-sources/:connectionId/analyze", async (request) => {
      const body = request.body ?? {};
      const client = clients(requestScope(request), request.params.connectionId);
      const operation = planOperation(body.database, body.collection, body.query_type, decodeQueryParam(body.query), decodeQueryParam(body.pipeline));
      const report_plan = await analyse(querySource(client, operation), sampleSizeOf(body.sample_size));
      return { success: true, report_plan };
    });

    app.post<{ Body: Json | undefined }>("/data-sources/validate", async (request) => {
      const { errors, warnings } = checkPlan(request.body?.report_plan);
      return { valid: errors.length === 0, errors, warnings };
    });

    app.post<Connection>("/data-sources/:connectionId/generate", async (request) => {
      const scope = requestScope(request);
      const body = request.body ?? {};
      const connectionId = request.params.connectionId;
      const plan = checkPlan(body.report_plan);
      if (plan.errors.length > 0) throw badRequest(plan.errors.join("; "), "INVALID_PLAN");
      const source = querySource(clients(scope, connectionId), planOperation(plan.database, plan.collection, plan.queryType, plan.query, plan.pipeline));
      const caller = cloudCaller(request);
      const registered = await cloud.call<{ id: string }>(caller, "POST", "/data-sources/generated", {
        data_source_id: text(body.data_source_id) || undefined,
        name: text(body.name) || "Data Source",
        description: text(body.description),
        source_type: text(body.source_type) || "collection",
        connection_id: connectionId,
        database_name: plan.database,
        collection_name: plan.collection,
        query_metadata: (body.report_plan as Json).query_metadata,
      });
      const folder = path.join(configDir, "data-sources");
      // Counted inside the task: a query that cannot run fails the task and marks the source.
      const record = tasks.submit(scope.uid, GENERATION_TASK, 0, (context) =>
        generate({ source, columns: plan.columns, dataSourceId: registered.id, folder, cloud, caller }, context),
      );
      return { status: "queued", task_id: record.task_id, data_source_id: registered.id, message: "Data source generation started" };
    });
  };
}
