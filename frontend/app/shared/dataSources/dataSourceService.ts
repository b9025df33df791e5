// The cloud's data sources: one service over the cloud client. Every method
// unwraps the envelope and fails with the service's message and its details,
// which the page needs to tell a refusal (attached reports) from a failure.
import { cloudApi, CLOUD_ENDPOINTS } from "../cloud/client.ts";
import { ApiRequestError, HttpAnswer, toApiRequestError } from "../cloud/errors.ts";

export const DATA_SOURCE_SERVICE_TEXTS = {
  requestFailed: "Request failed",
  noReportId: "Worker returned no report id",
  createFailed: (status: number) => `Create failed (${status})`,
} as const;

export type DataSourceStatus = "ready" | "generating" | "stale" | "error";
export type DataSourceType = "collection" | "aggregation" | "shell" | "upload";

export interface DataSourceRecord {
  id: string;
  name: string;
  description?: string | null;
  status: DataSourceStatus;
  source_type: DataSourceType;
  connection_id?: string | null;
  database_name?: string | null;
  collection_name?: string | null;
  query_metadata?: { query?: unknown; pipeline?: unknown; limit?: number | null; skip?: number | null; database?: string; collection?: string } | null;
  last_error?: string | null;
  last_generated_at?: number | null;
  updated_at?: number | null;
  [more: string]: unknown;
}

export interface DataSourcePagination {
  totalDataSources?: number;
  totalPages?: number;
  hasNextPage?: boolean;
}

export interface DataSourceList {
  data_sources: DataSourceRecord[];
  pagination?: DataSourcePagination;
}

export interface UploadWarning {
  column?: string | null;
  message: string;
}

export interface UploadStatusReply {
  status: string;
  phase?: string | null;
  terminal: boolean;
  data_source: DataSourceRecord | null;
  warnings?: UploadWarning[];
  last_error?: string | null;
  error_code?: string | null;
}

/** A failed data-source request: the service's message, its code and its `details`. */
export class DataSourceRequestError extends ApiRequestError {
  readonly details: Record<string, unknown> | null;

  constructor(message: string, status: number, code: string | null, details: Record<string, unknown> | null) {
    super(message, status, code);
    this.details = details;
  }
}

function objectOf(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

function failureOf(status: number, body: unknown, fallback: string): DataSourceRequestError {
  const fields = objectOf(body) ?? {};
  const error = typeof fields.error === "string" && fields.error !== "" ? fields.error : fallback;
  const code = typeof fields.code === "string" && fields.code !== "" ? fields.code : null;
  return new DataSourceRequestError(error, status, code, objectOf(fields.details));
}

async function answerOf(pending: Promise<HttpAnswer>, fallback: string = DATA_SOURCE_SERVICE_TEXTS.requestFailed): Promise<HttpAnswer> {
  try {
    return await pending;
  } catch (error) {
    if (error instanceof HttpAnswer) return error;
    const failure = toApiRequestError(error, fallback);
    throw new DataSourceRequestError(failure.message, failure.status, failure.code, null);
  }
}

/** The envelope's `data`; a refusal fails with the service's `error`, else with the fallback text. */
export async function unwrap<T>(pending: Promise<HttpAnswer>, fallback: string = DATA_SOURCE_SERVICE_TEXTS.requestFailed): Promise<T> {
  const answer = await answerOf(pending, fallback);
  const body = objectOf(answer.body);
  if (answer.status >= 400 || body?.success !== true) throw failureOf(answer.status, answer.body, fallback);
  return body.data as T;
}

const base = CLOUD_ENDPOINTS.DATA_SOURCES;
const one = (id: string) => `${base}/${encodeURIComponent(id)}`;

export interface ListQuery {
  page?: number;
  limit?: number;
  search?: string;
  status?: DataSourceStatus;
}

export const dataSourceService = {
  list: (query: ListQuery = {}) => unwrap<DataSourceList>(cloudApi.get(base, { params: { ...query } })),
  update: (id: string, change: { name: string; description: string }) => unwrap<DataSourceRecord>(cloudApi.put(one(id), change)),
  delete: (id: string) => unwrap<unknown>(cloudApi.delete(one(id))),
  duplicate: (id: string) => unwrap<DataSourceRecord>(cloudApi.post(`${one(id)}/duplicate`, {})),
  getAttachedReports: (id: string) => unwrap<{ attached_reports: { id: string; name: string }[] }>(cloudApi.get(`${one(id)}/attached-reports`)),
  uploadInit: (input: { name: string; original_format: string; original_filename: string }) =>
    unwrap<{ id: string; updated_at: number }>(cloudApi.post(`${base}/upload/init`, input)),
  uploadPresignedUrl: (id: string, input: { filename: string; contentType: string; size: number }) =>
    unwrap<{ presignedUrl: string; key: string }>(cloudApi.post(`${one(id)}/upload/presigned-url`, input)),
  uploadComplete: (id: string, stagingKey: string) => unwrap<unknown>(cloudApi.post(`${one(id)}/upload/complete`, { staging_key: stagingKey })),
  uploadUpdate: (id: string, stagingKey: string, expectedUpdatedAt: number | null | undefined) =>
    unwrap<unknown>(cloudApi.post(`${one(id)}/upload/update`, { staging_key: stagingKey, expected_updated_at: expectedUpdatedAt })),
  uploadStatus: (id: string) => unwrap<UploadStatusReply>(cloudApi.get(`${one(id)}/upload/status`)),
};

export type DataSourceService = typeof dataSourceService;

/** True when a delete was refused because reports still use the source. */
export function isAttachedRefusal(error: unknown): boolean {
  if (error instanceof DataSourceRequestError && error.details && "attached_reports" in error.details) return true;
  return error instanceof Error && /attached/i.test(error.message);
}

/** A new blank report, optionally with a primary data source; resolves its id. */
export async function createBlankReport(name: string, description: string, dataSourceId?: string | null): Promise<string> {
  const body: Record<string, string> = { name };
  if (description !== "") body.description = description;
  if (dataSourceId) body.data_source_id = dataSourceId;
  const answer = await answerOf(cloudApi.post(`${CLOUD_ENDPOINTS.REPORTS}/blank`, body));
  const reply = objectOf(answer.body) ?? {};
  const text = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);
  if (reply.success === false) {
    throw new DataSourceRequestError(text(reply.error) ?? text(reply.message) ?? DATA_SOURCE_SERVICE_TEXTS.createFailed(answer.status), answer.status, text(reply.code), null);
  }
  if (answer.status >= 400) {
    throw new DataSourceRequestError(text(reply.error) ?? DATA_SOURCE_SERVICE_TEXTS.createFailed(answer.status), answer.status, text(reply.code), null);
  }
  const result = objectOf(reply.data) ?? reply;
  const id = text(result.id) ?? text(result._id);
  if (!id) throw new DataSourceRequestError(DATA_SOURCE_SERVICE_TEXTS.noReportId, answer.status, null, null);
  return id;
}
