import type { FastifyInstance } from "fastify";
import type { MongoClient } from "mongodb";
import type { ClientLookup } from "../connection-clients.js";
import { notFound } from "../errors.js";
import { requestScope } from "../identity.js";
import type { TaskContext, TaskQueue } from "../tasks.js";
import { TASK_NOT_FOUND } from "./tasks.js";

export const NO_QUERY_CONTEXT = "The report has no stored query context";

type Plain = Record<string, unknown>;

const record = (value: unknown): Plain => (value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Plain) : {});
const text = (...values: unknown[]): string => (values.find((value) => typeof value === "string" && value.trim() !== "") as string | undefined) ?? "";

/** Where a report's dataset comes from: the stored query context of its plan. */
export function reportSource(body: unknown): { database: string; collection: string; filter: Plain } | null {
  const plan = record(record(body).report_plan);
  const metadata = record(plan.query_metadata);
  const database = text(metadata.database, metadata.database_name, metadata.db);
  const collection = text(metadata.collection, metadata.collection_name);
  if (!database || !collection) return null;
  return { database, collection, filter: record(metadata.filter ?? metadata.query) };
}

// Regenerating a report's dataset reads its source collection on the caller's own connection;
// the stand-in keeps no dataset, so the task's result is the row count it would hold.
function generateWork(client: MongoClient, reportId: string, body: unknown) {
  return async ({ signal, progress }: TaskContext) => {
    const source = reportSource(body);
    if (!source) throw new Error(NO_QUERY_CONTEXT);
    if (signal.aborted) throw new Error("aborted");
    progress({ phase: "reading" });
    const rows = await client.db(source.database).collection(source.collection).countDocuments(source.filter);
    progress({ processed: 1, phase: "completed" });
    return { report_id: reportId, row_count: rows };
  };
}

export function reportRoutes(clients: ClientLookup, tasks: TaskQueue) {
  return async (app: FastifyInstance): Promise<void> => {
    app.post<{ Params: { c: string }; Body: unknown }>("/reports/:c/generate", async (request) => {
      const scope = requestScope(request);
      const client = clients(scope, request.params.c);
      const reportId = text(record(request.body).report_id);
      const task = tasks.submit(scope.uid, "report-generate", 1, generateWork(client, reportId, request.body));
      return { task_id: task.task_id, status: task.status };
    });

    app.get<{ Params: { taskId: string } }>("/reports/task/:taskId", async (request) => {
      const { uid } = requestScope(request);
      const task = tasks.status(request.params.taskId, uid);
      if (!task) throw notFound(`${TASK_NOT_FOUND}: ${request.params.taskId}`, "TASK_NOT_FOUND");
      return { task_id: task.task_id, status: task.status, error: task.error };
    });
  };
}
