// Uploading a file as a data source, from the checks to the ingest's end: the
// Data Sources page and the report application both run this one pipeline.
// The presigned address is a bearer credential: it goes to fetch and nowhere
// else (no log, no task record), and the storage PUT carries none of our own
// credentials or client headers.
import { useTaskProgressStore, type BackgroundTask } from "../../state/taskProgressStore.ts";
import { DataSourceRequestError, dataSourceService, type DataSourceRecord, type DataSourceService, type UploadStatusReply, type UploadWarning } from "./dataSourceService.ts";

export const MAX_UPLOAD_BYTES = 104_857_600;
export const FIRST_POLL_MS = 1500;
export const POLL_GROWTH = 1.5;
export const MAX_POLL_MS = 5000;
export const POLL_LIMIT_MS = 300_000;
export const INGEST_TIMEOUT_CODE = "INGEST_TIMEOUT";
export const UPLOAD_TASK_TYPE = "data-source-upload";

export const UPLOAD_TEXTS = {
  chooseFile: "Choose a file to upload",
  nameRequired: "Name is required",
  tooLarge: "File must be under 100 MB",
  unsupported: "Unsupported file type. Use CSV, Parquet, or XLSX.",
  storageFailed: (status: number) => `Upload to storage failed (${status})`,
  uploadFailed: "Upload failed",
  converting: "Converting upload to Parquet…",
  status: (status: string) => `Status: ${status}`,
  complete: "Upload complete",
  timedOut: "Upload ingest timed out",
  ingestFailed: "Upload ingest failed",
  notProcessed: "The upload could not be processed.",
  notConfirmed: "The upload status could not be confirmed. Check Data Sources before uploading again.",
} as const;

export type UploadFormat = "csv" | "parquet" | "xlsx";

export const CONTENT_TYPES: Record<UploadFormat, string> = {
  csv: "text/csv",
  parquet: "application/octet-stream",
  xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
};

export type UploadMode = { kind: "new"; name: string } | { kind: "replace"; record: Pick<DataSourceRecord, "id" | "name" | "updated_at"> };

export interface UploadFile {
  name: string;
  size: number;
  type?: string;
}

/** The format of a file name, or null when it is not one we take. */
export function uploadFormatOf(fileName: string): UploadFormat | null {
  const lower = fileName.toLowerCase();
  if (lower.endsWith(".csv")) return "csv";
  if (lower.endsWith(".parquet") || lower.endsWith(".pq")) return "parquet";
  if (lower.endsWith(".xlsx")) return "xlsx";
  return null;
}

/** The checks before any request, in order; a message for the dialog, or the file's format. */
export function checkUpload(file: UploadFile | null, mode: UploadMode): { ok: true; format: UploadFormat } | { ok: false; message: string } {
  if (!file) return { ok: false, message: UPLOAD_TEXTS.chooseFile };
  if (mode.kind === "new" && mode.name.trim() === "") return { ok: false, message: UPLOAD_TEXTS.nameRequired };
  if (file.size > MAX_UPLOAD_BYTES) return { ok: false, message: UPLOAD_TEXTS.tooLarge };
  const format = uploadFormatOf(file.name);
  if (!format) return { ok: false, message: UPLOAD_TEXTS.unsupported };
  return { ok: true, format };
}

/** A failure of the upload steps: its message, and its code when the service named one. */
export function uploadFailureText(error: unknown): string {
  const message = error instanceof Error && error.message !== "" ? error.message : UPLOAD_TEXTS.uploadFailed;
  const code = error instanceof DataSourceRequestError ? (typeof error.details?.code === "string" ? error.details.code : error.code) : null;
  return code ? `${message} (${code})` : message;
}

export class UploadStepError extends Error {}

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

export type UploadSteps = Pick<DataSourceService, "uploadInit" | "uploadPresignedUrl" | "uploadComplete" | "uploadUpdate">;

/** Steps 2 to 5 of an upload: the record, the presigned PUT and its completion. Answers the source's id. */
export async function sendUpload(file: File, mode: UploadMode, service: UploadSteps, fetcher: typeof fetch = fetch): Promise<string> {
  const check = checkUpload(file, mode);
  if (!check.ok) throw new UploadStepError(check.message);
  const contentType = CONTENT_TYPES[check.format];
  const target =
    mode.kind === "new"
      ? await service.uploadInit({ name: mode.name.trim(), original_format: check.format, original_filename: file.name })
      : { id: mode.record.id, updated_at: mode.record.updated_at ?? null };
  const { presignedUrl, key } = await service.uploadPresignedUrl(target.id, { filename: file.name, contentType, size: file.size });
  const put = await fetcher(presignedUrl, {
    method: "PUT",
    headers: { "Content-Type": contentType },
    body: file,
    credentials: "omit",
  });
  if (!put.ok) throw new UploadStepError(UPLOAD_TEXTS.storageFailed(put.status));
  if (mode.kind === "replace") await service.uploadUpdate(target.id, key, target.updated_at);
  else await service.uploadComplete(target.id, key);
  return target.id;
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
