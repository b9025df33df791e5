import { EventEmitter } from "node:events";
import { randomUUID } from "node:crypto";

// Background work (exports, imports, copies, drops) runs one task at a time; the others wait
// in order and know their place. Every change to a record raises its revision, so a client that
// hears about a task by socket and by polling can drop whichever news is older.
export type TaskStatus = "queued" | "running" | "completed" | "failed" | "aborted";

export interface TaskRecord {
  task_id: string;
  type: string;
  status: TaskStatus;
  processed: number;
  total: number;
  percentage: number;
  error: string | null;
  phase?: string;
  message?: string;
  current_collection?: string | { name: string; processed: number; total: number };
  current_collection_progress?: number;
  estimated_time_remaining?: string;
  metrics?: Record<string, number>;
  warnings?: string[];
  download_url?: string;
  /** Document counts of work that writes documents (imports): written, rows seen, rows left out. */
  processed_documents?: number;
  total_documents?: number;
  write_errors?: number;
  skipped?: number;
  queue_position: number | null;
  abort_requested: boolean;
  revision: number;
  result?: Record<string, unknown>;
  /** Where the work writes, so a client can refresh what it shows of that place. */
  destination?: { connection_id: string; database?: string };
  created_at: number;
  updated_at: number;
}

// What a running task may report; percentage follows from processed and total.
export type TaskProgress = Partial<
  Pick<
    TaskRecord,
    | "processed"
    | "total"
    | "phase"
    | "message"
    | "current_collection"
    | "current_collection_progress"
    | "estimated_time_remaining"
    | "metrics"
    | "warnings"
    | "download_url"
    | "processed_documents"
    | "total_documents"
    | "write_errors"
    | "skipped"
  >
>;

export interface TaskContext {
  signal: AbortSignal;
  progress(change: TaskProgress): void;
}

export type TaskWork = (context: TaskContext) => Promise<Record<string, unknown> | undefined>;

export const TASK_ABORTED_MESSAGE = "Task aborted by user";

interface Task {
  record: TaskRecord;
  owner: string;
  work: TaskWork;
  abort: AbortController;
}

const FINAL: ReadonlySet<TaskStatus> = new Set(["completed", "failed", "aborted"]);
export const isFinal = (status: TaskStatus) => FINAL.has(status);

export type AbortOutcome = "aborted" | "abort_requested" | "already_finished" | "not_found";

export class TaskQueue extends EventEmitter {
  private readonly tasks = new Map<string, Task>();
  private readonly waiting: Task[] = [];
  private running: Task | null = null;

  /** Queues work for a user and returns its record: running at once when nothing else runs. */
  submit(owner: string, type: string, total: number, work: TaskWork, destination?: TaskRecord["destination"]): TaskRecord {
    const now = Date.now();
    const task: Task = {
      owner,
      work,
      abort: new AbortController(),
      record: {
        task_id: randomUUID(),
        type,
        status: "queued",
        processed: 0,
        total,
        percentage: 0,
        error: null,
        queue_position: this.waiting.length + 1,
        abort_requested: false,
        revision: 1,
        ...(destination ? { destination } : {}),
        created_at: now,
        updated_at: now,
      },
    };
    this.tasks.set(task.record.task_id, task);
    this.waiting.push(task);
    this.emit("change", this.snapshot(task));
    this.startNext();
    return this.snapshot(task);
  }

  /** The record as its owner sees it; another user's task does not exist for the caller. */
  status(taskId: string, owner?: string): TaskRecord | undefined {
    const task = this.tasks.get(taskId);
    if (!task || (owner !== undefined && task.owner !== owner)) return undefined;
    return this.snapshot(task);
  }

  abort(taskId: string, owner: string): { outcome: AbortOutcome; record?: TaskRecord } {
    const task = this.tasks.get(taskId);
    if (!task || task.owner !== owner) return { outcome: "not_found" };
    if (isFinal(task.record.status)) return { outcome: "already_finished", record: this.snapshot(task) };
    if (task.record.status === "queued") {
      this.waiting.splice(this.waiting.indexOf(task), 1);
      this.finish(task, "aborted", TASK_ABORTED_MESSAGE);
      this.renumber();
      return { outcome: "aborted", record: this.snapshot(task) };
    }
    this.change(task, { abort_requested: true });
    task.abort.abort();
    return { outcome: "abort_requested", record: this.snapshot(task) };
  }

  private snapshot(task: Task): TaskRecord {
    return structuredClone(task.record);
  }

  private change(task: Task, patch: Partial<TaskRecord>): void {
    Object.assign(task.record, patch);
    task.record.revision += 1;
    task.record.updated_at = Date.now();
    this.emit("change", this.snapshot(task));
  }

  private renumber(): void {
    this.waiting.forEach((task, index) => {
      if (task.record.queue_position !== index + 1) this.change(task, { queue_position: index + 1 });
    });
  }

  private finish(task: Task, status: TaskStatus, error: string | null, result?: Record<string, unknown>): void {
    const patch: Partial<TaskRecord> = { status, error, queue_position: null };
    if (status === "completed") {
      patch.percentage = 100;
      patch.processed = task.record.total || task.record.processed;
    }
    if (result) patch.result = result;
    this.change(task, patch);
    this.emit("final", this.snapshot(task));
  }

  private startNext(): void {
    if (this.running) return;
    const task = this.waiting.shift();
    if (!task) return;
    this.running = task;
    this.change(task, { status: "running", queue_position: null });
    this.renumber();
    const context: TaskContext = {
      signal: task.abort.signal,
      progress: (progress) => {
        if (isFinal(task.record.status)) return;
        const total = progress.total ?? task.record.total;
        const processed = progress.processed ?? task.record.processed;
        const percentage = total > 0 ? Math.min(100, Math.max(0, (processed / total) * 100)) : task.record.percentage;
        this.change(task, { ...progress, total, processed, percentage });
      },
    };
    task
      .work(context)
      .then(
        (result) => {
          if (task.abort.signal.aborted) this.finish(task, "aborted", TASK_ABORTED_MESSAGE);
          else this.finish(task, "completed", null, result);
        },
        (error: unknown) => {
          if (task.abort.signal.aborted) this.finish(task, "aborted", TASK_ABORTED_MESSAGE);
          else this.finish(task, "failed", error instanceof Error ? error.message : String(error));
        },
      )
      .finally(() => {
        this.running = null;
        this.startNext();
      });
  }
}
