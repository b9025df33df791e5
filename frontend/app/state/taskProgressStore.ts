// Background tasks (exports, imports, copies, drops, data-source work) as the
// activity panel shows them. Records arrive out of order from sockets and
// polls; the revision check and "a final status is never left" make that harmless.
import { getRuntimeSessionId } from "../shared/runtimeSession.ts";
import { createPersistedStore, validateTaskProgressStore, type TASK_STATUSES, type TASK_TYPES } from "../shared/persistence/index.ts";

export type TaskType = (typeof TASK_TYPES)[number];
export type TaskStatus = (typeof TASK_STATUSES)[number];
export type TaskSyncState = "live" | "checking" | "disconnected" | "unknown";

export interface TaskResult {
  file_path?: string;
  file_name?: string;
  connectionId?: string;
  database?: string;
  collection?: string;
  sourceType?: string;
  reportId?: string;
  dataSourceId?: string;
  size_mb?: number;
  entityType?: "report" | "data_source";
  [key: string]: unknown;
}

export interface BackgroundTask {
  id: string;
  type: TaskType;
  title: string;
  status: TaskStatus;
  processed: number;
  total: number;
  percentage: number;
  error: string | null;
  timestamp: number;
  phase?: string;
  message?: string;
  estimatedTimeRemaining?: string;
  currentCollection?: string;
  download_url?: string;
  stopError?: string;
  runtimeSessionId?: string;
  lastUpdatedAt?: number;
  revision?: number;
  queue_position?: number;
  currentCollectionProgress?: number;
  aborting?: boolean;
  indeterminate?: boolean;
  syncState?: TaskSyncState;
  metrics?: Record<string, unknown>;
  warnings?: string[];
  result?: TaskResult;
}

export type TaskChange = Partial<Omit<BackgroundTask, "id">>;
export type NewTask = Pick<BackgroundTask, "id" | "type" | "title"> & TaskChange;

export const MAX_FINISHED_TASKS = 100;
export const MAX_BUFFERED_TASK_IDS = 100;
export const RESTORED_UPLOAD_MESSAGE =
  "This upload started before the app restarted. Check Data Sources for its current state before uploading again.";

const FINAL_STATUSES: readonly TaskStatus[] = ["completed", "failed", "aborted"];

export function isFinalStatus(status: unknown): boolean {
  return FINAL_STATUSES.includes(status as TaskStatus);
}

export function isTaskFinal(task: Pick<BackgroundTask, "status">): boolean {
  return isFinalStatus(task.status);
}

export function isTaskFromThisSession(task: Pick<BackgroundTask, "runtimeSessionId">): boolean {
  return task.runtimeSessionId === getRuntimeSessionId();
}

// Updates for ids the store does not know yet (the socket can be faster than the starter).
const pendingUpdates = new Map<string, TaskChange>();

function bufferUpdate(id: string, change: TaskChange) {
  const before = pendingUpdates.get(id);
  let merged: TaskChange = { ...before, ...change };
  if (before && isFinalStatus(before.status) && change.status !== undefined && !isFinalStatus(change.status)) {
    merged = { ...merged, status: before.status as TaskStatus };
  }
  pendingUpdates.delete(id);
  pendingUpdates.set(id, merged);
  while (pendingUpdates.size > MAX_BUFFERED_TASK_IDS) {
    const oldest = pendingUpdates.keys().next().value as string;
    pendingUpdates.delete(oldest);
  }
}

const FINAL_CLEARS = ["aborting", "stopError", "queue_position", "indeterminate"] as const;

function applyChange(task: BackgroundTask, change: TaskChange): BackgroundTask | null {
  if (typeof task.revision === "number" && typeof change.revision === "number" && change.revision < task.revision) {
    return null;
  }
  if (isTaskFinal(task) && change.status !== undefined && !isFinalStatus(change.status)) return null;
  const next: BackgroundTask = { ...task, ...change };
  if (change.status !== undefined && isFinalStatus(change.status)) {
    for (const field of FINAL_CLEARS) delete next[field];
  }
  return next;
}

/** Keeps every unfinished task and the newest finished ones. */
function pruneFinished(tasks: Record<string, BackgroundTask>): Record<string, BackgroundTask> {
  const finished = Object.values(tasks)
    .map((task, order) => ({ task, order, time: task.lastUpdatedAt ?? task.timestamp }))
    .filter(({ task }) => isTaskFinal(task));
  if (finished.length <= MAX_FINISHED_TASKS) return tasks;
  finished.sort((a, b) => b.time - a.time || b.order - a.order);
  const kept = { ...tasks };
  for (const { task } of finished.slice(MAX_FINISHED_TASKS)) delete kept[task.id];
  return kept;
}

function without(tasks: Record<string, BackgroundTask>, id: string): Record<string, BackgroundTask> {
  const rest = { ...tasks };
  delete rest[id];
  return rest;
}

export interface TaskProgressState {
  tasks: Record<string, BackgroundTask>;
  addTask: (task: NewTask) => void;
  updateTask: (id: string, change: TaskChange) => void;
  removeTask: (id: string) => void;
  clearCompletedTasks: () => void;
  setTaskAborting: (id: string) => void;
  markTaskAborted: (id: string, error?: string | null) => void;
  markTaskStopFailed: (id: string, error: string) => void;
  markTasksDisconnected: () => void;
  reconcileTasks: () => void;
  resetTasks: () => void;
  reconcileRestoredUploads: () => void;
}

export const useTaskProgressStore = createPersistedStore<TaskProgressState>(
  (set, get) => {
    const updateEach = (pick: (task: BackgroundTask) => TaskChange | null) => {
      const tasks = { ...get().tasks };
      let changed = false;
      for (const task of Object.values(tasks)) {
        const change = pick(task);
        if (change) {
          tasks[task.id] = { ...task, ...change };
          changed = true;
        }
      }
      if (changed) set({ tasks });
    };

    return {
      tasks: {},
      addTask: (task) => {
        const existing = get().tasks[task.id];
        const buffered = pendingUpdates.get(task.id);
        pendingUpdates.delete(task.id);
        const record: BackgroundTask = {
          status: "queued",
          processed: 0,
          total: 0,
          percentage: 0,
          error: null,
          ...task,
          ...buffered,
          ...existing,
          id: task.id,
          title: task.title,
          type: task.type,
          timestamp: existing?.timestamp ?? Date.now(),
          runtimeSessionId: existing?.runtimeSessionId ?? getRuntimeSessionId(),
        };
        if (isFinalStatus(record.status)) for (const field of FINAL_CLEARS) delete record[field];
        set({ tasks: pruneFinished({ ...without(get().tasks, task.id), [task.id]: record }) });
      },
      updateTask: (id, change) => {
        const task = get().tasks[id];
        if (!task) {
          bufferUpdate(id, change);
          return;
        }
        const next = applyChange(task, change);
        if (next) set({ tasks: pruneFinished({ ...get().tasks, [id]: next }) });
      },
      removeTask: (id) => {
        if (get().tasks[id]) set({ tasks: without(get().tasks, id) });
      },
      clearCompletedTasks: () => {
        const tasks = Object.fromEntries(Object.entries(get().tasks).filter(([, task]) => !isTaskFinal(task)));
        set({ tasks });
      },
      setTaskAborting: (id) => {
        const task = get().tasks[id];
        if (!task || isTaskFinal(task)) return;
        const next: BackgroundTask = { ...task, aborting: true };
        delete next.stopError;
        set({ tasks: { ...get().tasks, [id]: next } });
      },
      markTaskAborted: (id, error) => get().updateTask(id, { status: "aborted", aborting: false, error: error ?? null }),
      markTaskStopFailed: (id, error) => {
        const task = get().tasks[id];
        if (!task || isTaskFinal(task)) return;
        set({ tasks: { ...get().tasks, [id]: { ...task, aborting: false, stopError: error } } });
      },
      markTasksDisconnected: () =>
        updateEach((task) =>
          !isTaskFinal(task) && task.type !== "data-source-upload" ? { syncState: "disconnected" } : null,
        ),
      reconcileTasks: () => updateEach((task) => (!isTaskFinal(task) ? { syncState: "checking" } : null)),
      resetTasks: () => {
        pendingUpdates.clear();
        set({ tasks: {} });
      },
      reconcileRestoredUploads: () =>
        updateEach((task) =>
          task.type === "data-source-upload" &&
          !isTaskFinal(task) &&
          !isTaskFromThisSession(task) &&
          !(task.status === "unknown" && task.syncState === "unknown")
            ? { status: "unknown", syncState: "unknown", aborting: false, message: RESTORED_UPLOAD_MESSAGE }
            : null,
        ),
    };
  },
  {
    key: "task-progress-store",
    version: 1,
    scope: "user-org",
    persist: ["tasks"],
    mergeByEntry: ["tasks"],
    validate: validateTaskProgressStore,
    onReset: () => pendingUpdates.clear(),
  },
);
