// A data source upload as a background task: the shared upload steps, then the
// ingest polled with growing waits, each answer written into the task while the
// task exists.
import { useTaskProgressStore, type BackgroundTask } from "../../../state/taskProgressStore.ts";
import { dataSourceService, type DataSourceRecord, type DataSourceService, type UploadStatusReply, type UploadWarning } from "../../../shared/dataSources/dataSourceService.ts";
import { FIRST_POLL_MS, INGEST_TIMEOUT_CODE, MAX_POLL_MS, POLL_GROWTH, POLL_LIMIT_MS, sendUpload, UPLOAD_TEXTS, type UploadMode } from "../../../shared/dataSources/uploadPipeline.ts";

export const UPLOAD_TASK_TYPE = "data-source-upload";

export interface UploadStarted {
  dataSourceId: string;
  name: string;
  taskId: string;
  /** Settles when the ingest ends: the ready record, or null (failed, unknown, or the task was removed). */
  finished: Promise<DataSourceRecord | null>;
}

export interface UploadDeps {
  service?: DataSourceService;
  fetch?: typeof fetch;
  newTaskId?: () => string;
}

/** An upload, then the background task and its polling. Fails with the step's error. */
export async function uploadDataSource(file: File, mode: UploadMode, deps: UploadDeps = {}): Promise<UploadStarted> {
  const service = deps.service ?? dataSourceService;
  const id = await sendUpload(file, mode, service, deps.fetch ?? fetch);
  const target = { id };
  const name = mode.kind === "new" ? mode.name.trim() : mode.record.name;
  const taskId = `upload-${(deps.newTaskId ?? (() => crypto.randomUUID()))()}`;
  useTaskProgressStore.getState().addTask({
    id: taskId,
    type: UPLOAD_TASK_TYPE,
    title: name,
    status: "running",
    processed: 0,
    total: 0,
    percentage: 0,
    indeterminate: true,
    syncState: "live",
    error: null,
    phase: "processing",
    message: UPLOAD_TEXTS.converting,
    result: { dataSourceId: target.id, entityType: "data_source" },
  });
  const finished = followUpload(target.id, taskId, service);
  return { dataSourceId: target.id, name, taskId, finished };
}

export class UploadPollError extends Error {
  override readonly name = "UploadPollError";
  readonly code: string | null;

  constructor(message: string, code: string | null) {
    super(message);
    this.code = code;
  }
}

/** Raised inside polling when its task left the task list; ends it without a trace. */
class TaskRemoved extends Error {}

function warningTexts(warnings: UploadWarning[] | undefined): string[] {
  return (warnings ?? []).map((w) => (w.column ? `${w.column}: ${w.message}` : w.message));
}

function taskOf(taskId: string): BackgroundTask | undefined {
  return useTaskProgressStore.getState().tasks[taskId];
}

/** Resolves after `ms`, or rejects with TaskRemoved as soon as the task leaves the list. */
function waitWhileTaskExists(ms: number, taskId: string): Promise<void> {
  return new Promise((resolve, reject) => {
    if (!taskOf(taskId)) {
      reject(new TaskRemoved());
      return;
    }
    const stop = useTaskProgressStore.subscribe((state) => {
      if (state.tasks[taskId]) return;
      clearTimeout(timer);
      stop();
      reject(new TaskRemoved());
    });
    const timer = setTimeout(() => {
      stop();
      resolve();
    }, ms);
  });
}

/** Asks for the ingest's state with growing waits until it ends; updates the task on every answer. */
export async function pollUploadStatus(dataSourceId: string, taskId: string, service: DataSourceService = dataSourceService): Promise<DataSourceRecord> {
  const started = Date.now();
  let wait = FIRST_POLL_MS;
  for (;;) {
    if (Date.now() - started >= POLL_LIMIT_MS) throw new UploadPollError(UPLOAD_TEXTS.timedOut, INGEST_TIMEOUT_CODE);
    await waitWhileTaskExists(wait, taskId);
    const reply: UploadStatusReply = await service.uploadStatus(dataSourceId);
    if (!taskOf(taskId)) throw new TaskRemoved();
    const phase = reply.phase || "processing";
    useTaskProgressStore.getState().updateTask(taskId, {
      phase,
      syncState: "live",
      lastUpdatedAt: Date.now(),
      warnings: warningTexts(reply.warnings),
      message: phase === "converting" ? UPLOAD_TEXTS.converting : UPLOAD_TEXTS.status(reply.status),
    });
    if (reply.terminal && reply.status === "ready" && reply.data_source) return reply.data_source;
    if (reply.terminal && (reply.phase === "failed" || reply.status === "error")) {
      throw new UploadPollError(reply.last_error || UPLOAD_TEXTS.ingestFailed, reply.error_code || null);
    }
    wait = Math.min(Math.floor(wait * POLL_GROWTH), MAX_POLL_MS);
  }
}

/** Polls to the end and writes the outcome into the task (while it exists). */
async function followUpload(dataSourceId: string, taskId: string, service: DataSourceService): Promise<DataSourceRecord | null> {
  const update = (change: Parameters<ReturnType<typeof useTaskProgressStore.getState>["updateTask"]>[1]) => {
    if (taskOf(taskId)) useTaskProgressStore.getState().updateTask(taskId, change);
  };
  try {
    const record = await pollUploadStatus(dataSourceId, taskId, service);
    update({ status: "completed", percentage: 100, processed: 0, indeterminate: false, message: UPLOAD_TEXTS.complete });
    return record;
  } catch (error) {
    if (error instanceof TaskRemoved) return null;
    if (error instanceof UploadPollError && error.code !== INGEST_TIMEOUT_CODE) {
      update({
        status: "failed",
        syncState: "live",
        error: error.code ? `${error.message} (${error.code})` : error.message,
        message: UPLOAD_TEXTS.notProcessed,
      });
    } else {
      update({ status: "unknown", syncState: "unknown", error: null, message: UPLOAD_TEXTS.notConfirmed });
    }
    return null;
  }
}
