// The rules of the report's data-source tools that hold without a screen: aliases, the
// attachment baseline, cross-source references, the refresh body and the upload texts.
import type { AttachedDataSource, ReportDocument } from "../layout/reportDocument.ts";
import { LEGACY_REVISION_KEY } from "../layout/reportDocument.ts";

export const LEGACY_ID = LEGACY_REVISION_KEY;
export const ALIAS_PATTERN = /^[a-z_][a-z0-9_]{0,62}$/;
export const SOFT_CAP = 10;

export function isValidAlias(alias: string): boolean {
  return ALIAS_PATTERN.test(alias);
}

/** The attachment's `updated_at`, else `created_at`, as a number; null when it has neither. */
export function attachmentBaseline(attachment: Pick<AttachedDataSource, "updated_at" | "created_at"> | null | undefined): number | null {
  const value: unknown = attachment?.updated_at ?? attachment?.created_at;
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value !== "string" || value.trim() === "") return null;
  const time = /^\d+$/.test(value) ? Number(value) : Date.parse(value);
  return Number.isFinite(time) ? time : null;
}

/** The alias a rename sends: trimmed, or null to remove it. */
export function aliasToSend(input: string): string | null {
  const trimmed = input.trim();
  return trimmed === "" ? null : trimmed;
}

// ---- cross-source references ----

export const CROSS_SOURCE_TEXTS = {
  empty: "Write a query that references your source aliases.",
  noSources: "Attach at least one data source with an alias first.",
  invalidAlias: (alias: string) => `Invalid alias referenced: ${alias}`,
  unknown: (names: string[]) => `Unknown source alias in FROM/JOIN: ${names.join(", ")}. Attach it or fix the name.`,
  noReference: "Your query does not reference any attached source alias.",
  notReady: (entries: string[]) => `These sources are not ready to query: ${entries.join(", ")}.`,
} as const;

const TABLE_REFERENCE = /\b(?:FROM|JOIN)\s+(?:"([^"]+)"|([A-Za-z_][A-Za-z0-9_$]*))/gi;

export interface References {
  /** The known aliases, as attached, in order of first appearance. */
  aliases: string[];
  /** The other names after FROM or JOIN, each once. */
  unknown: string[];
}

export function crossSourceReferences(sql: string, aliases: readonly string[]): References {
  const blanked = sql.replace(/'(?:[^']|'')*'/g, "''");
  const found: string[] = [];
  const unknown: string[] = [];
  for (const match of blanked.matchAll(TABLE_REFERENCE)) {
    const name = match[1] ?? match[2] ?? "";
    const known = aliases.find((alias) => alias.toLowerCase() === name.toLowerCase());
    if (known !== undefined) {
      if (!found.includes(known)) found.push(known);
    } else if (!unknown.includes(name)) {
      unknown.push(name);
    }
  }
  return { aliases: found, unknown };
}

/** The cross-source sources: the attachments with an alias, other than the legacy one. */
export function aliasedSources(attachments: readonly AttachedDataSource[]): (AttachedDataSource & { alias: string })[] {
  return attachments.filter((a): a is AttachedDataSource & { alias: string } => a.id !== LEGACY_ID && typeof a.alias === "string" && a.alias !== "");
}

/** The first problem of a cross-source query, or null when it may run. */
export function crossSourceProblem(sql: string, attachments: readonly AttachedDataSource[]): string | null {
  if (sql.trim() === "") return CROSS_SOURCE_TEXTS.empty;
  const sources = aliasedSources(attachments);
  if (sources.length === 0) return CROSS_SOURCE_TEXTS.noSources;
  const refs = crossSourceReferences(sql, sources.map((s) => s.alias));
  const invalid = refs.aliases.find((alias) => !isValidAlias(alias));
  if (invalid !== undefined) return CROSS_SOURCE_TEXTS.invalidAlias(invalid);
  if (refs.unknown.length > 0) return CROSS_SOURCE_TEXTS.unknown(refs.unknown);
  if (refs.aliases.length === 0) return CROSS_SOURCE_TEXTS.noReference;
  const waiting = refs.aliases
    .map((alias) => sources.find((s) => s.alias === alias)!)
    .filter((s) => s.status !== "ready" && s.status !== "stale")
    .map((s) => `${s.alias} (${s.status ?? "unknown"})`);
  return waiting.length > 0 ? CROSS_SOURCE_TEXTS.notReady(waiting) : null;
}

/** The SQL with alias.column appended, after a blank unless the SQL is empty or ends with one. */
export function insertColumn(sql: string, alias: string, column: string): string {
  const piece = `${alias}.${column}`;
  return sql === "" || /\s$/.test(sql) ? sql + piece : `${sql} ${piece}`;
}

// ---- refresh ----

export interface PlanField {
  field_path: string;
  display_name: string;
  user_type: string;
  included: boolean;
}

const USER_TYPES: Record<string, string> = {
  VARCHAR: "string",
  INTEGER: "integer",
  BIGINT: "bigint",
  DOUBLE: "float",
  BOOLEAN: "boolean",
  TIMESTAMP: "datetime",
  TIMESTAMPTZ: "datetime",
  DATE: "date",
};

export function userTypeOf(columnType: string): string {
  return USER_TYPES[columnType.toUpperCase()] ?? "string";
}

type RefreshAttachment = AttachedDataSource & { fields?: unknown; query_metadata?: unknown; database_name?: string };
export type RefreshReport = ReportDocument & { fields?: unknown; query_metadata?: unknown };

function fieldList(value: unknown): PlanField[] {
  let list: unknown = value;
  if (typeof value === "string") {
    try {
      list = JSON.parse(value);
    } catch {
      return [];
    }
  }
  return Array.isArray(list) ? (list as PlanField[]) : [];
}

export interface RefreshTarget {
  /** The attachment refreshed in data-source mode; null refreshes the report. */
  attachment: RefreshAttachment | null;
  connectionId: string | null;
  context: Record<string, unknown> | null;
  fields: PlanField[];
}

const asRecord = (value: unknown): Record<string, unknown> | null =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

/** The attachment of the target id, else the primary, else the first; data-source mode for a real id. */
export function refreshTarget(report: RefreshReport, targetId?: string | null): RefreshTarget {
  const attachments = (report.data_sources ?? []) as RefreshAttachment[];
  const chosen = (targetId ? attachments.find((a) => a.id === targetId) : undefined) ?? attachments.find((a) => a.is_primary) ?? attachments[0];
  const reportFields = fieldList(report.fields);
  if (chosen && typeof chosen.id === "string" && chosen.id !== "" && chosen.id !== LEGACY_ID) {
    const own = fieldList(chosen.fields);
    const columns = chosen.dataframe_schema?.columns ?? [];
    const fields =
      own.length > 0
        ? own
        : columns.length > 0
          ? columns.map((c) => ({ field_path: c.name, display_name: c.name, user_type: userTypeOf(c.type), included: true }))
          : reportFields;
    return { attachment: chosen, connectionId: chosen.connection_id || null, context: asRecord(chosen.query_metadata), fields };
  }
  return { attachment: null, connectionId: report.connection_id || null, context: asRecord(report.query_metadata), fields: reportFields };
}

export function isPipelineContext(context: Record<string, unknown> | null): boolean {
  return Array.isArray(context?.pipeline) && context.pipeline.length > 0;
}

/** The refresh request's body: the plan, plus the source's own description in data-source mode. */
export function refreshBody(reportId: string, target: RefreshTarget, context: Record<string, unknown>): Record<string, unknown> {
  const plan = { report_plan: { query_metadata: context, fields: target.fields, estimated_documents: 0, id: reportId } };
  const source = target.attachment;
  if (!source) return plan;
  const text = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);
  const database = text(context.database_name) ?? text(context.database);
  const collection = text(context.collection_name) ?? text(context.collection);
  return {
    ...plan,
    name: source.name ?? "",
    source_type: source.source_type || "collection",
    ...(database ? { database_name: database } : {}),
    ...(collection ? { collection_name: collection } : {}),
  };
}

// ---- uploads ----

export const FRIENDLY_UPLOAD_TEXTS = {
  storage: "We couldn’t finish processing this file right now. Please try again later.",
  EMPTY_DATASET: "This file has no rows to import.",
  TOO_MANY_ROWS: "This file has too many rows to import.",
  TOO_MANY_COLUMNS: "This file has too many columns to import.",
  DUPLICATE_COLUMNS: "This file has duplicate column names.",
  UNSUPPORTED_FORMAT: "Please choose a CSV, Parquet, or XLSX file.",
  CORRUPT_FILE: "We couldn’t read this file. Please check it and try again.",
  other: "We couldn’t process this file. Please try again.",
} as const;

// "r2" is a storage name only as a whole word: a column such as "r2_score" is not one.
const STORAGE_FAILURE = /s3:\/\/|(?<![a-z0-9_])r2(?![a-z0-9_])|storage|unauthorized|\b40[13]\b/i;

/** The upload failure as a user reads it: storage trouble, else by the error's (or its details') code. */
export function friendlyUploadText(error: { message?: unknown; code?: unknown; details?: unknown } | null | undefined): string {
  const message = typeof error?.message === "string" ? error.message : "";
  if (STORAGE_FAILURE.test(message)) return FRIENDLY_UPLOAD_TEXTS.storage;
  const detailsCode = asRecord(error?.details)?.code;
  const code = typeof error?.code === "string" && error.code ? error.code : typeof detailsCode === "string" ? detailsCode : "";
  return code in FRIENDLY_UPLOAD_TEXTS && code !== "storage" && code !== "other" ? FRIENDLY_UPLOAD_TEXTS[code as keyof typeof FRIENDLY_UPLOAD_TEXTS] : FRIENDLY_UPLOAD_TEXTS.other;
}

/** A failed reply or poll, with the reply's details and the service's code. */
export class AppError extends Error {
  override readonly name = "AppError";

  constructor(
    message: string,
    readonly details?: unknown,
    readonly code?: string,
  ) {
    super(message);
  }
}

// ---- status chips ----

export function statusTone(status: string | undefined): "green" | "amber" | "blue" | "red" {
  if (status === "ready") return "green";
  if (status === "stale") return "amber";
  if (status === "generating") return "blue";
  return "red";
}
