// Uploading a file as a data source, from the checks to the storage PUT and its
// completion: the Data Sources page and the report application both run these
// steps, and each follows the ingest its own way.
// The presigned address is a bearer credential: it goes to fetch and nowhere
// else (no log, no task record), and the storage PUT carries none of our own
// credentials or client headers.
import { DataSourceRequestError, type DataSourceRecord, type DataSourceService } from "./dataSourceService.ts";

export const MAX_UPLOAD_BYTES = 104_857_600;
export const FIRST_POLL_MS = 1500;
export const POLL_GROWTH = 1.5;
export const MAX_POLL_MS = 5000;
export const POLL_LIMIT_MS = 300_000;
export const INGEST_TIMEOUT_CODE = "INGEST_TIMEOUT";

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
