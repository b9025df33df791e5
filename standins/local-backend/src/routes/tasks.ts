import type { FastifyInstance } from "fastify";
import { HttpError, notFound } from "../errors.js";
import { requestScope } from "../identity.js";
import type { TaskQueue } from "../tasks.js";

export const TASK_NOT_FOUND = "Task not found";

export function taskRoutes(tasks: TaskQueue) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get<{ Params: { taskId: string } }>("/tasks/status/:taskId", async (request) => {
      const { uid } = requestScope(request);
      const record = tasks.status(request.params.taskId, uid);
      if (!record) throw notFound(`${TASK_NOT_FOUND}: ${request.params.taskId}`, "TASK_NOT_FOUND");
      return record;
    });

    app.post<{ Params: { taskId: string } }>("/tasks/abort-task/:taskId", async (request) => {
      const { uid } = requestScope(request);
      const { outcome, record } = tasks.abort(request.params.taskId, uid);
      if (outcome === "not_found") throw notFound(`${TASK_NOT_FOUND}: ${request.params.taskId}`, "TASK_NOT_FOUND");
      if (outcome === "already_finished") throw new HttpError(409, `Task already ${record!.status}`, "TASK_FINISHED");
      return { success: true, task_id: record!.task_id, status: outcome, task: record };
    });
  };
}
