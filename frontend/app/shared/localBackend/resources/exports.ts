// Exports to files and to collections, and the background tasks they run as.
import { BACKEND_ENDPOINTS, query, segments } from "../endpoints.ts";
import type { ExportPlanReply, ExportStartReply, TaskAbortReply, TaskStatusReply } from "../replies.ts";
import type { JsonBody, TransportClass } from "../transport.ts";

export function withExports<Base extends TransportClass>(base: Base) {
  return class extends base {
    getExportPlan(connectionId: string, plan: JsonBody): Promise<ExportPlanReply> {
      return this.json("POST", `/export-plan/get-export-plan${query({ connection_id: connectionId })}`, plan, "Failed to get export plan");
    }

    startExport(exportRequest: JsonBody): Promise<ExportStartReply> {
      return this.json("POST", `${BACKEND_ENDPOINTS.EXPORTS}/export`, exportRequest, "Failed to start export");
    }

    exportToCollection(exportRequest: JsonBody): Promise<ExportStartReply> {
      return this.json("POST", `${BACKEND_ENDPOINTS.EXPORTS}/export-to-collection`, exportRequest, "Failed to start export to collection");
    }

    abortTask(taskId: string): Promise<TaskAbortReply> {
      return this.json("POST", `${BACKEND_ENDPOINTS.TASKS}${segments("abort-task", taskId)}`, undefined, "Failed to abort task");
    }

    getTaskStatus(taskId: string): Promise<TaskStatusReply> {
      return this.get(`${BACKEND_ENDPOINTS.TASKS}${segments("status", taskId)}`, "Failed to fetch task status");
    }
  };
}
