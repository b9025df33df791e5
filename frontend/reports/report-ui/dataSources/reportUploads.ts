// Uploads from the report app: the main application's upload steps through the reports
// client, every reply unwrapped into an AppError, and the ingest followed without a task entry.
import {
  FIRST_POLL_MS,
  INGEST_TIMEOUT_CODE,
  MAX_POLL_MS,
  POLL_GROWTH,
  POLL_LIMIT_MS,
  UPLOAD_TEXTS,
  type UploadSteps,
} from "../../../app/shared/dataSources/uploadPipeline.ts";
import { reportsApi } from "../reportsApi.ts";
import { REQUEST_FAILED } from "./attachmentRequests.ts";
import { AppError } from "./dataSourceRules.ts";

type Reply = Record<string, unknown>;
type UploadClient = Pick<
  typeof reportsApi,
  "uploadDataSourceInit" | "uploadDataSourcePresignedUrl" | "uploadDataSourceComplete" | "uploadDataSourceUpdate" | "uploadDataSourceStatus"
>;

/** The reply's `data`, or an AppError with its `error` (else "Request failed") and `details`. */
export function unwrapData<T>(reply: Reply): T {
  if (reply.success === false) {
    const code = typeof reply.code === "string" ? reply.code : undefined;
    throw new AppError(typeof reply.error === "string" && reply.error ? reply.error : REQUEST_FAILED, reply.details, code);
  }
  return (reply.data ?? reply) as T;
}

// A thrown reports error keeps its message; the service's code travels in its details when named.
async function unwrapped<T>(call: Promise<Reply>): Promise<T> {
  return unwrapData<T>(await call);
}

export function uploadStepsOf(api: UploadClient = reportsApi): UploadSteps {
  return {
    uploadInit: (input) => unwrapped(api.uploadDataSourceInit(input)),
    uploadPresignedUrl: (id, input) => unwrapped(api.uploadDataSourcePresignedUrl(id, input)),
    uploadComplete: (id, key) => unwrapped(api.uploadDataSourceComplete(id, { staging_key: key })),
    uploadUpdate: (id, key, expected) => unwrapped(api.uploadDataSourceUpdate(id, { staging_key: key, expected_updated_at: expected })),
  };
}

interface StatusReply {
  status?: string;
  phase?: string | null;
  terminal?: boolean;
  last_error?: string | null;
  error_code?: string | null;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Waits for the ingest to end with the main application's growing waits; fails with an AppError. */
export async function followIngest(dataSourceId: string, api: UploadClient = reportsApi): Promise<void> {
  const started = Date.now();
  let wait = FIRST_POLL_MS;
  for (;;) {
    if (Date.now() - started >= POLL_LIMIT_MS) throw new AppError(UPLOAD_TEXTS.timedOut, undefined, INGEST_TIMEOUT_CODE);
    await sleep(wait);
    const reply = await unwrapped<StatusReply>(api.uploadDataSourceStatus(dataSourceId));
    if (reply.terminal && reply.status === "ready") return;
    if (reply.terminal && (reply.phase === "failed" || reply.status === "error")) {
      throw new AppError(reply.last_error || UPLOAD_TEXTS.ingestFailed, undefined, reply.error_code || undefined);
    }
    wait = Math.min(Math.floor(wait * POLL_GROWTH), MAX_POLL_MS);
  }
}
