import { createHash, createHmac, timingSafeEqual } from "node:crypto";
import type { Clock } from "./clock.js";
import { ingest, IngestError } from "./data-source-ingest.js";
import type { DataSourceRecord, DataSourceStore } from "./data-source-store.js";
import { ApiError, validationError } from "./envelope.js";
import { memberOrganization } from "./organization-caller.js";
import { newId, newToken } from "./secrets.js";
import type { CloudStore, UserRecord } from "./store.js";
import type { Body } from "./validation.js";

// An organisation's report data sources. Uploads go to a presigned address on this service
// (one PUT of the stated type and size before it expires); complete or update ingests them.
export const DATA_SOURCE_TEXTS = {
  notFound: "Data source not found",
  name: "Name is required",
  attached: (names: string[]) => `This data source is attached to reports: ${names.join(", ")}. Detach it first.`,
  format: "original_format must be csv, parquet or xlsx",
  noUpload: "The file was not uploaded",
  stale: "The data source changed since it was opened. Reload and try again.",
  notUpload: "Only uploaded data sources take a file",
  badSignature: "The upload address is not valid",
  expired: "The upload address has expired",
  used: "The upload address was already used",
  contentType: "Content-Type does not match the upload",
  size: "The file size does not match the upload",
  reportNotFound: "Report not found",
  alreadyAttached: "Data source already attached",
  aliasTaken: "The alias collides with another attached source",
} as const;

export const UPLOAD_FORMATS = ["csv", "parquet", "xlsx"] as const;
export const PRESIGNED_TTL_MS = 15 * 60 * 1000;
export const MAX_UPLOAD_BYTES = 104_857_600;
export const MAX_INGEST_ROWS = 100_000;
const INGEST_DELAY_MS = 300;

export interface DataSourceCaller {
  userId: string;
  orgId: string;
}

const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

export class DataSources {
  private readonly signingKey = newToken();
  /** Set by tests: the next ingests wait this long in "converting". */
  ingestDelayMs = INGEST_DELAY_MS;
  /** What storage received, for tests: the bytes' digest, never the address. */
  readonly receipts: { key: string; contentType: string; size: number; sha256: string; headerNames: string[] }[] = [];

  constructor(
    private readonly store: CloudStore,
    private readonly clock: Clock,
    private readonly origin: () => string,
  ) {}

  private get sources(): DataSourceStore {
    return this.store.dataSources;
  }

  caller(user: UserRecord, header: string | string[] | undefined): DataSourceCaller {
    return { userId: user.id, orgId: memberOrganization(this.store, user.id, header) };
  }

  get(caller: DataSourceCaller, id: string): DataSourceRecord {
    const found = this.sources.find(caller.orgId, id);
    if (!found) throw new ApiError(404, DATA_SOURCE_TEXTS.notFound, "NOT_FOUND");
    return found.record;
  }

  list(caller: DataSourceCaller, query: Body) {
    const page = Math.max(1, Math.floor(Number(query.page)) || 1);
    const limit = Math.min(100, Math.max(1, Math.floor(Number(query.limit)) || 20));
    const search = text(query.search).toLowerCase();
    const status = text(query.status);
    const all = this.sources
      .all(caller.orgId)
      .filter((ds) => !search || ds.name.toLowerCase().includes(search) || ds.description.toLowerCase().includes(search))
      .filter((ds) => !status || ds.status === status);
    const totalPages = Math.max(1, Math.ceil(all.length / limit));
    return {
      data_sources: all.slice((page - 1) * limit, page * limit),
      pagination: { currentPage: page, totalDataSources: all.length, totalPages, hasNextPage: page < totalPages },
    };
  }

  update(caller: DataSourceCaller, id: string, input: Body): DataSourceRecord {
    const record = this.get(caller, id);
    const name = input.name === undefined ? record.name : text(input.name);
    if (!name) throw validationError(DATA_SOURCE_TEXTS.name, "name");
    const description = input.description === undefined ? record.description : text(input.description);
    return this.sources.save(caller.orgId, { ...record, name, description });
  }

  /** The organisation's reports that name this source among their attachments. */
  attachedReports(caller: DataSourceCaller, id: string): { id: string; name: string }[] {
    this.get(caller, id);
    return this.store.reports
      .inOrganization(caller.orgId)
      .filter((report) => Array.isArray(report.document.data_sources) && (report.document.data_sources as Body[]).some((s) => s?.id === id))
      .map((report) => ({ id: report.id, name: report.name }));
  }

  remove(caller: DataSourceCaller, id: string): void {
    const attached = this.attachedReports(caller, id);
    if (attached.length > 0) {
      throw new ApiError(409, DATA_SOURCE_TEXTS.attached(attached.map((r) => r.name)), "DATA_SOURCE_ATTACHED", undefined, { attached_reports: attached });
    }
    this.sources.remove(caller.orgId, id);
  }

  duplicate(caller: DataSourceCaller, id: string): DataSourceRecord {
    const found = this.sources.find(caller.orgId, id);
    if (!found) throw new ApiError(404, DATA_SOURCE_TEXTS.notFound, "NOT_FOUND");
    const { id: _old, created_at: _c, updated_at: _u, ...fields } = found.record;
    const copy = this.sources.create(caller.orgId, caller.userId, { ...fields, name: `${found.record.name} (Copy)` });
    return this.sources.save(caller.orgId, copy, found.rows);
  }

  uploadInit(caller: DataSourceCaller, input: Body): DataSourceRecord {
    const name = text(input.name);
    if (!name) throw validationError(DATA_SOURCE_TEXTS.name, "name");
    const format = text(input.original_format);
    if (!(UPLOAD_FORMATS as readonly string[]).includes(format)) throw validationError(DATA_SOURCE_TEXTS.format, "original_format");
    return this.sources.create(caller.orgId, caller.userId, {
      name,
      source_type: "upload",
      original_format: format,
      original_filename: text(input.original_filename),
      phase: "awaiting_upload",
    });
  }

  private signature(key: string, expires: number, contentType: string, size: number): string {
    return createHmac("sha256", this.signingKey).update(`${key}\n${expires}\n${contentType}\n${size}`).digest("base64url");
  }

  presignedUrl(caller: DataSourceCaller, id: string, input: Body): { presignedUrl: string; key: string } {
    const record = this.get(caller, id);
    if (record.source_type !== "upload") throw validationError(DATA_SOURCE_TEXTS.notUpload);
    const contentType = text(input.contentType);
    const size = Number(input.size);
    if (!contentType) throw validationError("contentType is required", "contentType");
    if (!Number.isInteger(size) || size < 0) throw validationError("size must be a whole number of bytes", "size");
    if (size > MAX_UPLOAD_BYTES) throw new ApiError(413, "File must be under 100 MB", "FILE_TOO_LARGE", "size");
    const key = `staging/${record.id}/${newId()}`;
    const expires = this.clock.now() + PRESIGNED_TTL_MS;
    this.sources.stage({ key, dataSourceId: record.id, contentType, size, filename: text(input.filename), expiresAt: expires });
    const query = new URLSearchParams({ expires: String(expires), signature: this.signature(key, expires, contentType, size) });
    return { presignedUrl: `${this.origin()}/storage/${encodeURIComponent(key)}?${query.toString()}`, key };
  }

  /** The storage side of a presigned address: one PUT of the stated type and size, before it expires. */
  receive(key: string, query: Body, contentType: string | undefined, body: Buffer, headerNames: string[] = []): void {
    const staged = this.sources.staged(key);
    const expires = Number(query.expires);
    const given = Buffer.from(text(query.signature));
    const expected = staged ? Buffer.from(this.signature(key, expires, staged.contentType, staged.size)) : Buffer.alloc(0);
    if (!staged || given.length !== expected.length || !timingSafeEqual(given, expected)) throw new ApiError(403, DATA_SOURCE_TEXTS.badSignature, "SIGNATURE_INVALID");
    if (expires !== staged.expiresAt || this.clock.now() > expires) throw new ApiError(403, DATA_SOURCE_TEXTS.expired, "SIGNATURE_EXPIRED");
    if ((contentType ?? "").split(";")[0]!.trim() !== staged.contentType) throw new ApiError(400, DATA_SOURCE_TEXTS.contentType, "CONTENT_TYPE_MISMATCH");
    if (body.length !== staged.size) throw new ApiError(400, DATA_SOURCE_TEXTS.size, "SIZE_MISMATCH");
    if (!this.sources.fill(key, body)) throw new ApiError(409, DATA_SOURCE_TEXTS.used, "UPLOAD_USED");
    this.receipts.push({ key, contentType: staged.contentType, size: body.length, sha256: createHash("sha256").update(body).digest("hex"), headerNames });
  }

  /** A staged file becomes the source's dataset: new (complete) or replacing (update). */
  finishUpload(caller: DataSourceCaller, id: string, input: Body, replace: boolean): DataSourceRecord {
    const record = this.get(caller, id);
    if (record.source_type !== "upload") throw validationError(DATA_SOURCE_TEXTS.notUpload);
    if (replace && Number(input.expected_updated_at) !== record.updated_at) {
      throw new ApiError(409, DATA_SOURCE_TEXTS.stale, "STALE_DATA_SOURCE", "expected_updated_at");
    }
    const staged = this.sources.staged(text(input.staging_key));
    if (!staged || staged.dataSourceId !== record.id || !staged.body) throw new ApiError(400, DATA_SOURCE_TEXTS.noUpload, "UPLOAD_MISSING", "staging_key");
    this.sources.dropStaged(staged.key);
    const started = this.sources.save(caller.orgId, { ...record, status: "generating", phase: "converting", last_error: null, error_code: null, warnings: [] });
    const bytes = staged.body;
    setTimeout(() => void this.ingestInto(caller.orgId, started.id, bytes), this.ingestDelayMs).unref();
    return started;
  }

  private async ingestInto(orgId: string, id: string, bytes: Buffer): Promise<void> {
    const found = this.sources.find(orgId, id);
    if (!found) return;
    const record = found.record;
    try {
      const table = await ingest(record.original_format ?? "", bytes, MAX_INGEST_ROWS);
      this.sources.save(
        orgId,
        {
          ...record,
          status: "ready",
          phase: "ready",
          warnings: table.warnings,
          row_count: table.rows.length,
          dataframe_schema: { columns: table.columns },
          last_generated_at: this.clock.nowSeconds(),
        },
        table.rows,
      );
    } catch (error) {
      const failure = error instanceof IngestError ? error : new IngestError("Upload ingest failed", "INGEST_FAILED");
      this.sources.save(orgId, { ...record, status: "error", phase: "failed", last_error: failure.message, error_code: failure.code });
    }
  }

  uploadStatus(caller: DataSourceCaller, id: string) {
    const record = this.get(caller, id);
    const terminal = record.status === "ready" || record.status === "error";
    return {
      status: record.status,
      phase: record.phase ?? (terminal ? record.status : "processing"),
      terminal,
      data_source: terminal ? record : null,
      warnings: record.warnings,
      last_error: record.last_error,
      error_code: record.error_code,
    };
  }

  /** Attaches a source to one of the caller's reports; as primary, it demotes the earlier one. */
  attachToReport(caller: DataSourceCaller, reportId: string, input: Body) {
    const report = this.store.reports.find(caller.orgId, caller.userId, reportId);
    if (!report) throw new ApiError(404, DATA_SOURCE_TEXTS.reportNotFound, "NOT_FOUND");
    const source = this.get(caller, text(input.data_source_id));
    const attached = Array.isArray(report.document.data_sources) ? (report.document.data_sources as Body[]) : [];
    if (attached.some((s) => s?.id === source.id)) throw new ApiError(409, DATA_SOURCE_TEXTS.alreadyAttached, "ALREADY_ATTACHED");
    const primary = input.is_primary === true || attached.length === 0;
    const alias = text(input.alias);
    if (alias && attached.some((s) => s?.alias === alias)) throw new ApiError(409, DATA_SOURCE_TEXTS.aliasTaken, "ALIAS_COLLIDES", "alias");
    const entry = {
      id: source.id,
      name: source.name,
      ...(alias ? { alias } : {}),
      is_primary: primary,
      status: source.status,
      source_type: source.source_type,
      ...(source.connection_id ? { connection_id: source.connection_id } : {}),
      ...(source.collection_name ? { collection_name: source.collection_name } : {}),
      dataframe_schema: source.dataframe_schema,
      created_at: this.clock.iso(),
    };
    const next = [...attached.map((s) => (primary ? { ...s, is_primary: false } : s)), entry];
    this.store.reports.update({ ...report, document: { ...report.document, data_sources: next } });
    return { data_sources: next };
  }
}
