// Background tasks followed by their socket and by polling at once: every
// progress record, from either, becomes a change of the task store. A task that
// ended refreshes what the explorer shows of its destination.
import { TASK_TYPES } from "../shared/persistence/index.ts";
import { MongoServiceError, mongoServiceClient } from "../shared/localBackend/index.ts";
import { websocketService, type WebsocketService } from "../shared/localBackend/websocketService.ts";
import {
  isFinalStatus,
  isTaskFinal,
  useTaskProgressStore,
  type BackgroundTask,
  type TaskChange,
  type TaskStatus,
  type TaskType,
} from "./taskProgressStore.ts";

export const POLL_INTERVAL_MS = 1500;
export const POLL_PAUSE_MS = 15_000;
export const POLL_FAILURES_BEFORE_PAUSE = 5;
export const POLL_404S_BEFORE_GIVING_UP = 3;
export const MAX_HANDLED_TASKS = 500;

export const TASK_GONE_MESSAGE = "The server no longer has this task. Check the destination before starting it again.";
export const CLOUD_UPLOAD_INCOMPLETE = "Cloud upload did not complete. A local file is available.";

// uploads are never re-tracked: their progress lives in the uploading page
const RETRACKED_TYPES: readonly TaskType[] = TASK_TYPES.filter((type) => type !== "data-source-upload");

interface Poller {
  timer: ReturnType<typeof setInterval>;
  running: boolean;
  failures: number;
  pausedUntil: number;
  stopped: boolean;
}

/** Refreshes the explorer after a task that changed what it shows; installed by the explorer. */
export interface ExplorerRefresher {
  refreshDatabases: (connectionId: string) => void | Promise<void>;
  refreshCollections: (connectionId: string, database: string) => void | Promise<void>;
}

let explorerRefresher: ExplorerRefresher | null = null;

export function setExplorerRefresher(refresher: ExplorerRefresher | null): void {
  explorerRefresher = refresher;
}

export function mapImportExportStatus(status: unknown): TaskStatus {
  switch (status) {
    case "in_progress":
    case "processing":
    case "initializing":
    case "pending":
    case "started":
      return "running";
    case "queued":
    case "running":
    case "completed":
    case "failed":
    case "aborted":
      return status;
    default:
      return "unknown";
  }
}

type ProgressRecord = Record<string, unknown>;

const isObject = (value: unknown): value is ProgressRecord =>
  value !== null && typeof value === "object" && !Array.isArray(value);
const numberOr = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);
const first = (...values: unknown[]): unknown => values.find((value) => value !== undefined && value !== null);

function plural(count: number, one: string, many: string) {
  return `${count} ${count === 1 ? one : many}`;
}

function currentCollectionText(value: unknown): string | undefined {
  if (typeof value === "string") return value.trim() || undefined;
  if (!isObject(value) || typeof value.name !== "string" || !value.name) return undefined;
  const processed = numberOr(value.processed);
  const total = numberOr(value.total);
  if (processed === undefined || total === undefined || total <= 0) return value.name;
  const format = (n: number) => n.toLocaleString();
  return `${value.name} \u00b7 ${format(processed)} / ${format(total)} documents`;
}

/** The store change a progress record makes to a task (undefined for malformed records). */
export function progressChange(task: BackgroundTask | undefined, record: unknown, now = Date.now()): TaskChange | undefined {
  if (!isObject(record)) return undefined;
  const total = numberOr(first(record.total_collections, record.total_documents, record.total));
  const processed = numberOr(first(record.processed_collections, record.processed_documents, record.processed));
  const percentage = numberOr(first(record.percentage, record.progress, record.progress_percentage));
  const status: TaskStatus | undefined =
    record.status !== undefined ? mapImportExportStatus(record.status) : task?.status;

  const change: TaskChange = { syncState: status === "unknown" ? "unknown" : "live", lastUpdatedAt: now };
  if (record.status !== undefined && status) change.status = status;
  const stale =
    task && (task.status === "unknown" || ["unknown", "disconnected", "checking"].includes(task.syncState ?? ""));
  if (stale && status !== undefined && status !== "unknown") {
    // texts from the lost period go
    change.error = typeof record.error === "string" ? record.error : null;
    if (typeof record.message === "string") change.message = record.message;
    else change.message = undefined as unknown as string;
  }
  if (typeof record.error === "string" || record.error === null) change.error = record.error as string | null;
  if (typeof record.phase === "string") change.phase = record.phase;
  if (typeof record.message === "string") change.message = record.message;
  if (typeof record.estimated_time_remaining === "string") change.estimatedTimeRemaining = record.estimated_time_remaining;
  const collectionProgress = numberOr(record.current_collection_progress);
  if (collectionProgress !== undefined) change.currentCollectionProgress = collectionProgress;
  if (typeof record.download_url === "string") change.download_url = record.download_url;
  if (isObject(record.result)) change.result = record.result;
  if (isObject(record.metrics)) change.metrics = record.metrics;
  else if (isObject(record.stats)) change.metrics = record.stats;
  if (typeof record.revision === "number") change.revision = record.revision;
  if (typeof record.indeterminate === "boolean") change.indeterminate = record.indeterminate;
  if ("queue_position" in record) change.queue_position = record.queue_position as number;

  const collection = currentCollectionText(record.current_collection);
  if (collection !== undefined) change.currentCollection = collection;

  if (record.abort_requested === true) change.aborting = true;
  else if (record.abort_requested === false && !task?.aborting) change.aborting = false;

  if (processed !== undefined) change.processed = processed;
  if (total !== undefined && total > 0) change.total = total;
  if (percentage !== undefined) change.percentage = Math.min(100, Math.max(0, percentage));
  if (!("indeterminate" in record)) change.indeterminate = !((total ?? 0) > 0) && !((task?.total ?? 0) > 0);

  const warnings = Array.isArray(record.warnings) ? record.warnings.filter((w): w is string => typeof w === "string") : [];
  const errors = Math.max(numberOr(first(record.total_errors, record.errors)) ?? 0, numberOr(record.write_errors) ?? 0);
  if (errors > 0) {
    warnings.push(`${plural(errors, "error was", "errors were")} reported. Review the destination before starting again.`);
  }
  const skipped = numberOr(first(record.skipped, record.skipped_records)) ?? 0;
  if (skipped > 0) warnings.push(`${plural(skipped, "record was", "records were")} skipped or left unchanged.`);
  if (Array.isArray(record.warnings) || warnings.length > 0) change.warnings = warnings;

  if (task?.type === "data-source-generation" && isObject(record.result)) {
    const result = record.result;
    const merged: ProgressRecord = { ...task.result, ...result, entityType: "data_source" };
    const size = numberOr(first(result.actual_size_mb, result.size_mb));
    if (size !== undefined) merged.size_mb = size;
    const dataSourceId = first(result.data_source_id, result.dataSourceId);
    if (typeof dataSourceId === "string") merged.dataSourceId = dataSourceId;
    change.result = merged;
    if (result.s3_upload === false && typeof result.file_path === "string") change.warnings = [CLOUD_UPLOAD_INCOMPLETE];
  }
  return change;
}

function destinationOf(task: BackgroundTask, record: ProgressRecord) {
  const destination = isObject(record.destination) ? record.destination : {};
  const connectionId = first(destination.connection_id, record.connection_id);
  const database = first(destination.database, record.database);
  return {
    connectionId: typeof connectionId === "string" ? connectionId : undefined,
    database: typeof database === "string" ? database : undefined,
    type: task.type,
  };
}

export class TaskTracker {
  constructor(private readonly sockets: WebsocketService = websocketService) {}

  private pollers = new Map<string, Poller>();
  private handled = new Set<string>();

  // --- the backend's life

  /** The backend is up on `port`: the polls of an old port end, unfinished tasks are followed again, then the page hears of the port. */
  handleBackendReady(port: number): void {
    if (this.sockets.followBackend(port)) this.stopAllPolling();
    this.resubscribeActiveProgressTasks();
    this.sockets.announceBackendPort(port);
  }

  handleBackendDown(): void {
    this.sockets.handleBackendDown();
    this.stopAllPolling();
    useTaskProgressStore.getState().markTasksDisconnected();
  }

  // --- task tracking

  private markHandled(taskId: string): boolean {
    if (this.handled.has(taskId)) return false;
    this.handled.add(taskId);
    if (this.handled.size > MAX_HANDLED_TASKS) {
      const oldest = this.handled.values().next().value as string;
      this.handled.delete(oldest);
    }
    return true;
  }

  isHandled(taskId: string): boolean {
    return this.handled.has(taskId);
  }

  applyProgress(taskId: string, record: unknown): void {
    const store = useTaskProgressStore.getState();
    const task = store.tasks[taskId];
    const change = progressChange(task, record);
    if (!change) return;
    store.updateTask(taskId, change);
    const after = useTaskProgressStore.getState().tasks[taskId];
    const status = after?.status ?? change.status;
    if (!isFinalStatus(status)) return;
    this.stopPolling(taskId);
    this.sockets.disconnectProgress(taskId);
    if (after && this.markHandled(taskId)) this.refreshDestination(after, record as ProgressRecord);
  }

  private refreshDestination(task: BackgroundTask, record: ProgressRecord) {
    if (!explorerRefresher) return;
    const { connectionId, database } = destinationOf(task, record);
    if (!connectionId) return;
    const run = (work: () => void | Promise<void>) => {
      try {
        void Promise.resolve(work()).catch(() => {});
      } catch {
        // a failed refresh only leaves the explorer as it was
      }
    };
    if (task.type === "database-copy") {
      run(() => explorerRefresher?.refreshDatabases(connectionId));
    } else if (["collection-copy", "export-to-collection", "drop-collections", "import"].includes(task.type) && database) {
      run(() => explorerRefresher?.refreshCollections(connectionId, database));
    }
  }

  private startPolling(taskId: string) {
    if (this.pollers.has(taskId)) return;
    const poller: Poller = {
      timer: setInterval(() => void this.poll(taskId, poller), POLL_INTERVAL_MS),
      running: false,
      failures: 0,
      pausedUntil: 0,
      stopped: false,
    };
    this.pollers.set(taskId, poller);
    void this.poll(taskId, poller);
  }

  private stopPolling(taskId: string) {
    const poller = this.pollers.get(taskId);
    if (!poller) return;
    poller.stopped = true;
    clearInterval(poller.timer);
    this.pollers.delete(taskId);
  }

  private stopAllPolling() {
    for (const taskId of [...this.pollers.keys()]) this.stopPolling(taskId);
  }

  isPolling(taskId: string): boolean {
    return this.pollers.has(taskId);
  }

  private async poll(taskId: string, poller: Poller) {
    if (poller.stopped || poller.running || Date.now() < poller.pausedUntil) return;
    poller.running = true;
    try {
      const record = await mongoServiceClient.getTaskStatus(taskId);
      if (poller.stopped) return;
      poller.failures = 0;
      this.applyProgress(taskId, record);
    } catch (error) {
      if (poller.stopped) return;
      poller.failures += 1;
      const status = error instanceof MongoServiceError ? error.status : undefined;
      const store = useTaskProgressStore.getState();
      if (status === 404 && poller.failures >= POLL_404S_BEFORE_GIVING_UP) {
        store.updateTask(taskId, { status: "unknown", syncState: "unknown", aborting: false, message: TASK_GONE_MESSAGE });
        this.stopPolling(taskId);
        this.sockets.disconnectProgress(taskId);
        return;
      }
      store.updateTask(taskId, { syncState: "disconnected" });
      if (poller.failures >= POLL_FAILURES_BEFORE_PAUSE) poller.pausedUntil = Date.now() + POLL_PAUSE_MS;
    } finally {
      poller.running = false;
    }
  }

  trackProgress(taskId: string, type: TaskType | string): void {
    useTaskProgressStore.getState().updateTask(taskId, { syncState: "checking" });
    this.startPolling(taskId);
    const finalNow = () => {
      const task = useTaskProgressStore.getState().tasks[taskId];
      return task ? isTaskFinal(task) : false;
    };
    this.sockets.connectProgress(
      taskId,
      type,
      (message) => {
        const data = isObject(message) ? message.data : undefined;
        const record = isObject(data) && data.data !== undefined ? data.data : data !== undefined ? data : message;
        this.applyProgress(taskId, record);
      },
      () => this.startPolling(taskId),
      (connected) => {
        if (!connected && !finalNow() && !this.handled.has(taskId)) this.startPolling(taskId);
      },
    ).then(
      () => {
        if (this.handled.has(taskId)) this.sockets.disconnectProgress(taskId);
      },
      () => {
        // no socket: polling alone follows the task
      },
    );
  }

  reconcileTask(taskId: string): void {
    const task = useTaskProgressStore.getState().tasks[taskId];
    if (!task || isTaskFinal(task) || task.type === "data-source-upload") return;
    this.trackProgress(taskId, task.type);
  }

  resubscribeActiveProgressTasks(): void {
    for (const task of Object.values(useTaskProgressStore.getState().tasks)) {
      if (!isTaskFinal(task) && RETRACKED_TYPES.includes(task.type)) this.trackProgress(task.id, task.type);
    }
  }
}

export const taskTracker = new TaskTracker();

/** Applies a progress record (from a socket or a poll) to the task store. */
export function applyProgress(taskId: string, record: unknown): void {
  taskTracker.applyProgress(taskId, record);
}
