import type Database from "better-sqlite3";
import type { Clock } from "./clock.js";
import { newId } from "./secrets.js";

// Storage of an organisation's report data sources: the record the clients read, the rows
// the ingest or a generation keeps for the report queries, and the staged uploads.
export const DATA_SOURCE_SCHEMA = `
CREATE TABLE IF NOT EXISTS data_sources (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(org_id),
  owner_id TEXT NOT NULL REFERENCES users(id),
  record TEXT NOT NULL,
  columns TEXT NOT NULL,
  rows TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS data_sources_by_org ON data_sources (org_id, updated_at);
CREATE TABLE IF NOT EXISTS upload_staging (
  key TEXT PRIMARY KEY,
  data_source_id TEXT NOT NULL REFERENCES data_sources(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  filename TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  body BLOB
);
`;

export const DATA_SOURCE_TABLES = ["upload_staging", "data_sources"];

export type DataSourceStatus = "ready" | "generating" | "stale" | "error";

/** The record as clients read it (times in seconds since the epoch), plus the upload's progress. */
export interface DataSourceRecord {
  id: string;
  name: string;
  description: string;
  status: DataSourceStatus;
  source_type: "collection" | "aggregation" | "shell" | "upload";
  connection_id?: string;
  database_name?: string;
  collection_name?: string;
  query_metadata?: Record<string, unknown>;
  original_format?: string;
  original_filename?: string;
  last_error: string | null;
  error_code: string | null;
  phase: string | null;
  warnings: { column?: string; message: string }[];
  row_count: number;
  dataframe_schema: { columns: { name: string; type: string }[] };
  last_generated_at: number | null;
  created_at: number;
  updated_at: number;
}

export interface StoredDataSource {
  orgId: string;
  ownerId: string;
  record: DataSourceRecord;
  rows: unknown[][];
}

export interface StagedUpload {
  key: string;
  dataSourceId: string;
  contentType: string;
  size: number;
  filename: string;
  expiresAt: number;
  body: Buffer | null;
}

/* eslint-disable @typescript-eslint/no-explicit-any */
const toSource = (row: any): StoredDataSource => ({
  orgId: row.org_id,
  ownerId: row.owner_id,
  record: JSON.parse(row.record),
  rows: JSON.parse(row.rows),
});

export class DataSourceStore {
  constructor(
    private readonly db: Database.Database,
    private readonly clock: Clock,
  ) {}

  create(orgId: string, ownerId: string, fields: Partial<DataSourceRecord> & Pick<DataSourceRecord, "name" | "source_type">): DataSourceRecord {
    const now = this.clock.nowSeconds();
    const record: DataSourceRecord = {
      description: "",
      status: "generating",
      last_error: null,
      error_code: null,
      phase: null,
      warnings: [],
      row_count: 0,
      dataframe_schema: { columns: [] },
      last_generated_at: null,
      ...fields,
      id: newId(),
      created_at: now,
      updated_at: now,
    };
    this.db
      .prepare("INSERT INTO data_sources (id, org_id, owner_id, record, columns, rows, updated_at) VALUES (?, ?, ?, ?, '[]', '[]', ?)")
      .run(record.id, orgId, ownerId, JSON.stringify(record), this.clock.now());
    return record;
  }

  find(orgId: string, id: string): StoredDataSource | null {
    const row = this.db.prepare("SELECT * FROM data_sources WHERE id = ? AND org_id = ?").get(id, orgId);
    return row ? toSource(row) : null;
  }

  all(orgId: string): DataSourceRecord[] {
    return this.db
      .prepare("SELECT record FROM data_sources WHERE org_id = ? ORDER BY updated_at DESC, id")
      .all(orgId)
      .map((row: any) => JSON.parse(row.record));
  }

  /** Saves a changed record (and, when given, the rows it describes); updated_at moves on. */
  save(orgId: string, record: DataSourceRecord, rows?: unknown[][]): DataSourceRecord {
    const saved = { ...record, updated_at: Math.max(this.clock.nowSeconds(), record.updated_at + 1) };
    const sql = rows
      ? "UPDATE data_sources SET record = ?, rows = ?, updated_at = ? WHERE id = ? AND org_id = ?"
      : "UPDATE data_sources SET record = ?, updated_at = ? WHERE id = ? AND org_id = ?";
    const args = rows ? [JSON.stringify(saved), JSON.stringify(rows)] : [JSON.stringify(saved)];
    this.db.prepare(sql).run(...args, this.clock.now(), saved.id, orgId);
    return saved;
  }

  remove(orgId: string, id: string): boolean {
    return this.db.prepare("DELETE FROM data_sources WHERE id = ? AND org_id = ?").run(id, orgId).changes === 1;
  }

  stage(upload: Omit<StagedUpload, "body">): void {
    this.db
      .prepare("INSERT INTO upload_staging (key, data_source_id, content_type, size, filename, expires_at, body) VALUES (?, ?, ?, ?, ?, ?, NULL)")
      .run(upload.key, upload.dataSourceId, upload.contentType, upload.size, upload.filename, upload.expiresAt);
  }

  staged(key: string): StagedUpload | null {
    const row: any = this.db.prepare("SELECT * FROM upload_staging WHERE key = ?").get(key);
    if (!row) return null;
    return {
      key: row.key,
      dataSourceId: row.data_source_id,
      contentType: row.content_type,
      size: row.size,
      filename: row.filename,
      expiresAt: row.expires_at,
      body: row.body ?? null,
    };
  }

  /** Keeps the bytes of a staged upload once; a second PUT finds it taken. */
  fill(key: string, body: Buffer): boolean {
    return this.db.prepare("UPDATE upload_staging SET body = ? WHERE key = ? AND body IS NULL").run(body, key).changes === 1;
  }

  dropStaged(key: string): void {
    this.db.prepare("DELETE FROM upload_staging WHERE key = ?").run(key);
  }
}
