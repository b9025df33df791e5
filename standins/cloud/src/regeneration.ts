import type { Clock } from "./clock.js";
import { DATA_SOURCE_TEXTS, type DataSourceCaller } from "./data-sources.js";
import { ApiError, validationError } from "./envelope.js";
import { TEXTS as REPORT_TEXTS } from "./reports.js";
import { newId } from "./secrets.js";
import type { CloudStore } from "./store.js";
import type { Body } from "./validation.js";

// Cloud-side refresh of a report's or data source's dataset. The stand-in has no database of
// its own to read again: a task marks its target "generating" and, after a short delay, "ready"
// with the rows it already keeps, which is what a client waiting on the task observes.
export const REGENERATION_TEXTS = {
  taskNotFound: "Task not found",
  reportId: "report_id is required",
  dataSourceId: "data_source_id is required",
} as const;

export const REGENERATION_DELAY_MS = 300;

interface Task {
  id: string;
  userId: string;
  status: "running" | "completed" | "failed";
  error: string | null;
}

export class Regenerations {
  private readonly tasks = new Map<string, Task>();
  delayMs = REGENERATION_DELAY_MS;

  constructor(
    private readonly store: CloudStore,
    private readonly clock: Clock,
  ) {}

  private start(caller: DataSourceCaller, finish: () => void): { task_id: string; status: string } {
    const task: Task = { id: newId(), userId: caller.userId, status: "running", error: null };
    this.tasks.set(task.id, task);
    const timer = setTimeout(() => {
      try {
        finish();
        task.status = "completed";
      } catch (error) {
        task.status = "failed";
        task.error = error instanceof Error ? error.message : String(error);
      }
    }, this.delayMs);
    timer.unref();
    return { task_id: task.id, status: task.status };
  }

  report(caller: DataSourceCaller, input: Body) {
    const id = typeof input.report_id === "string" ? input.report_id : "";
    if (!id) throw validationError(REGENERATION_TEXTS.reportId, "report_id");
    const setStatus = (status: string) =>
      this.store.atomically(() => {
        const report = this.store.reports.find(caller.orgId, caller.userId, id);
        if (!report) throw new ApiError(404, REPORT_TEXTS.notFound, "NOT_FOUND");
        this.store.reports.update({ ...report, document: { ...report.document, status, ...(status === "ready" ? { last_generated_at: this.clock.iso() } : {}) } });
      });
    setStatus("generating");
    return this.start(caller, () => setStatus("ready"));
  }

  dataSource(caller: DataSourceCaller, input: Body) {
    const id = typeof input.data_source_id === "string" ? input.data_source_id : "";
    if (!id) throw validationError(REGENERATION_TEXTS.dataSourceId, "data_source_id");
    const setStatus = (status: "generating" | "ready") =>
      this.store.atomically(() => {
        const found = this.store.dataSources.find(caller.orgId, id);
        if (!found) throw new ApiError(404, DATA_SOURCE_TEXTS.notFound, "NOT_FOUND");
        this.store.dataSources.save(caller.orgId, { ...found.record, status, ...(status === "ready" ? { last_generated_at: this.clock.nowSeconds(), last_error: null } : {}) });
      });
    setStatus("generating");
    return this.start(caller, () => setStatus("ready"));
  }

  /** A task of the caller's; anyone else's is not found. */
  status(caller: DataSourceCaller, taskId: string) {
    const task = this.tasks.get(taskId);
    if (!task || task.userId !== caller.userId) throw new ApiError(404, REGENERATION_TEXTS.taskNotFound, "NOT_FOUND");
    return { task_id: task.id, status: task.status, error: task.error };
  }
}
