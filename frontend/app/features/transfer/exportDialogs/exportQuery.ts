// What an export works from: the scope choices of the active tab, the page on screen as a
// query, and the preparation that turns the tab's last query into a plan and a request.
import type { ExportPlanRequest } from "../../../state/connectionStore.ts";
import type { ResultMetadata } from "../../../state/queryResults.ts";
import type { RawQueryEntry } from "../../../state/rawQueryStore.ts";
import type { ParsedQuery } from "../../../shared/shellParser/index.ts";
import { EXPORT_TEXTS as T } from "./exportTexts.ts";

export type ExportScope = "entire" | "query" | "cursor";
export type ExportFormat = "JSON" | "CSV" | "EXCEL" | "COLLECTION";

export interface ExportPlan {
  available_fields: string[];
  estimated_count: number;
  filtered_count: number;
  samples: unknown[];
}

export type PreparedExportQuery =
  | { pagination_key: string; tab_id: string }
  | {
      database: string;
      operation: "FIND" | "AGGREGATE";
      collection: string;
      filter?: unknown;
      skip?: number | undefined;
      limit?: number | undefined;
      projection?: unknown;
      sort?: unknown;
      pipeline?: unknown[];
    };

export const isShellPrepared = (query: PreparedExportQuery | null): query is { pagination_key: string; tab_id: string } =>
  query !== null && "pagination_key" in query;

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);
const numberOr = (value: unknown, fallback: number) => (typeof value === "number" && Number.isFinite(value) ? value : fallback);

/** The backend's plan reply as the dialogs keep it; missing parts count as empty. */
export function toExportPlan(reply: unknown): ExportPlan {
  const body = isObject(reply) ? reply : {};
  const schema = isObject(body.schema) ? body.schema : {};
  const counts = isObject(body.counts) ? body.counts : {};
  return {
    available_fields: Array.isArray(schema.fields) ? schema.fields.filter((f): f is string => typeof f === "string") : [],
    estimated_count: numberOr(counts.estimated, 0),
    filtered_count: numberOr(counts.filtered, 0),
    samples: Array.isArray(body.samples) ? body.samples : [],
  };
}

// --- the scope dialog's choices

export interface ScopeInputs {
  isShellQuery: boolean;
  hasShellPagination: boolean;
  hasSimpleFind: boolean;
  isAggregation: boolean;
}

export interface ScopeChoice {
  scope: ExportScope;
  title: string;
  description: string;
  note?: string;
  disabled: boolean;
}

export function scopeNote({ isShellQuery, hasShellPagination, hasSimpleFind, isAggregation }: ScopeInputs): string | null {
  if (isShellQuery) return hasShellPagination ? T.shellPagedNote : hasSimpleFind ? T.shellFindNote : T.shellUnsupportedNote;
  return isAggregation ? T.aggregationNote : null;
}

export function scopeChoices({ isShellQuery: S, hasShellPagination: P, hasSimpleFind: F, isAggregation }: ScopeInputs): ScopeChoice[] {
  const shellCursor = S && P;
  return [
    { scope: "entire", title: T.entireTitle, description: T.entireDescription, disabled: (S && (P || !F)) || isAggregation },
    { scope: "query", title: T.queryTitle, description: isAggregation ? T.queryAggregationDescription : T.queryDescription, disabled: S && (P || !F) },
    {
      scope: "cursor",
      title: shellCursor ? T.shellCursorTitle : T.cursorTitle,
      description: shellCursor ? T.shellCursorDescription : T.cursorDescription,
      note: shellCursor ? T.shellCursorNote : T.cursorNote,
      disabled: S && !P && !F,
    },
  ];
}

// --- the page on screen

export class ExportPreparationError extends Error {}

export interface CursorQuery {
  operation?: string;
  page?: number | undefined;
  pageLimit?: number | undefined;
  skip?: number | undefined;
  limit?: number | undefined;
  pipeline?: unknown[] | undefined;
  [field: string]: unknown;
}

const WRITING_STAGES = ["$out", "$merge"];
const writes = (pipeline: unknown[]) => pipeline.some((stage) => isObject(stage) && WRITING_STAGES.some((name) => name in stage));

/**
 * Narrows a query to the page on screen. A page reached by "end" is read from the total; any
 * other page, including one of a query without a position, starts at (page - 1) x page size
 * ("start" always being page 1).
 */
export function selectCursorPage<Q extends CursorQuery>(query: Q, rowsShown: number, metadata: Pick<ResultMetadata, "position" | "totalCount"> = {}): Q {
  if (!Number.isInteger(rowsShown) || rowsShown <= 0) throw new ExportPreparationError(T.nothingLoaded);
  const pageSize = Math.min(500, Math.max(1, numberOr(query.pageLimit, 50)));
  const page = Math.max(1, numberOr(query.page, 1));
  const baseSkip = Math.max(0, numberOr(query.skip, 0));
  const baseLimit = Math.max(0, numberOr(query.limit, 0));
  let offset = (page - 1) * pageSize;
  let count = Math.min(rowsShown, pageSize);
  if (metadata.position === "end") {
    if (typeof metadata.totalCount !== "number") throw new ExportPreparationError(T.lastPageLoading);
    offset = Math.floor((Math.max(1, metadata.totalCount) - 1) / pageSize) * pageSize;
    count = Math.min(count, Math.max(0, metadata.totalCount - offset));
  } else if (metadata.position === "start") {
    offset = 0;
  }
  if (baseLimit > 0) count = Math.min(count, Math.max(0, baseLimit - offset));
  if (query.operation === "FIND_ONE") count = Math.min(count, 1);
  if (count <= 0) throw new ExportPreparationError(T.emptyPage);
  const skip = baseSkip + offset;
  if (query.operation !== "AGGREGATE") return { ...query, skip, limit: count };
  const pipeline = Array.isArray(query.pipeline) ? query.pipeline : [];
  if (writes(pipeline)) throw new ExportPreparationError(T.writeCursor);
  const last = pipeline.at(-1);
  const endsInCount = isObject(last) && "$count" in last;
  const pageStages = [...(skip > 0 && !endsInCount ? [{ $skip: skip }] : []), { $limit: count }];
  return { ...query, pipeline: [...pipeline, ...pageStages] };
}

// --- preparing

export interface PrepareInputs {
  scope: ExportScope;
  tabId: string;
  connectionId: string;
  record: RawQueryEntry | null;
  shell: { isShellQuery: boolean; hasShellPagination: boolean; shellFindQuery: ParsedQuery | null; shellMetadata: ResultMetadata | undefined };
  /** Rows and page metadata of the tab's result on screen (query and aggregation tabs). */
  rowsShown: number;
  metadata: ResultMetadata | undefined;
  getExportPlan: (request: ExportPlanRequest) => Promise<unknown>;
  generateShellExportPlan: (paginationKey: string, tabId: string, connectionId: string) => Promise<unknown>;
}

export type PrepareOutcome =
  | { kind: "ready"; plan: ExportPlan; query: PreparedExportQuery }
  | { kind: "toast"; title: string; description: string }
  | { kind: "failed"; description: string };

const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : T.prepareFailedDescription);

export async function prepareExport(inputs: PrepareInputs): Promise<PrepareOutcome> {
  try {
    return await prepare(inputs);
  } catch (error) {
    return { kind: "failed", description: messageOf(error) };
  }
}

async function prepare({ scope, tabId, connectionId, record, shell, rowsShown, metadata, getExportPlan, generateShellExportPlan }: PrepareInputs): Promise<PrepareOutcome> {
  const paginationKey = shell.shellMetadata?.paginationKey;
  if (shell.isShellQuery && shell.hasShellPagination && typeof paginationKey === "string" && paginationKey !== "") {
    const plan = toExportPlan(await generateShellExportPlan(paginationKey, tabId, connectionId));
    if (plan.filtered_count === 0) return { kind: "toast", title: T.noResultsTitle, description: T.noResultsDescription };
    return { kind: "ready", plan, query: { pagination_key: paginationKey, tab_id: tabId } };
  }
  if (!record) return { kind: "toast", title: T.noQueryTitle, description: T.noQueryDescription };
  const isShell = record.type === "shell";
  if (isShell && !shell.shellFindQuery) return { kind: "toast", title: T.noShellResultTitle, description: T.noShellResultDescription };

  let base: CursorQuery = isShell
    ? { ...(shell.shellFindQuery as ParsedQuery), page: shell.shellMetadata?.shellPage, pageLimit: shell.shellMetadata?.shellPageSize }
    : { ...record.parsedQuery };
  if (scope === "cursor") {
    base = isShell ? selectCursorPage(base, rowsShown) : selectCursorPage(base, rowsShown, metadata ?? {});
  }
  const database = record.dbName;
  const collection = typeof base.collection === "string" && base.collection !== "" ? base.collection : record.collectionName;

  if (base.operation === "AGGREGATE") {
    const recorded = Array.isArray(base.pipeline) ? base.pipeline : [];
    if (scope === "query" && writes(recorded)) throw new ExportPreparationError(T.writingPipeline);
    const pipeline = scope === "entire" ? [{ $match: {} }] : recorded;
    const plan = toExportPlan(await getExportPlan({ connectionId, operation: "AGGREGATE", collection, database, pipeline }));
    return { kind: "ready", plan, query: { database, operation: "AGGREGATE", collection, pipeline } };
  }
  const find =
    scope === "entire"
      ? { filter: {} }
      : { filter: base.filter ?? {}, skip: base.skip, limit: base.limit, projection: base.projection, sort: base.sort };
  const plan = toExportPlan(
    await getExportPlan({
      connectionId,
      operation: "FIND",
      collection,
      database,
      query: find.filter,
      ...(find.sort !== undefined ? { sort: find.sort } : {}),
      ...(find.projection !== undefined ? { project: find.projection } : {}),
      ...(typeof find.skip === "number" ? { skip: find.skip } : {}),
      ...(typeof find.limit === "number" ? { limit: find.limit } : {}),
    }),
  );
  return { kind: "ready", plan, query: { database, operation: "FIND", collection, ...find } };
}

// --- starting

/** The operation type and data of a prepared find or aggregation, as the start requests carry them. */
export function operationOf(query: Exclude<PreparedExportQuery, { pagination_key: string }>) {
  const { database, collection } = query;
  if (query.operation === "AGGREGATE") {
    return { operationType: "AGGREGATE", operationData: { type: "AGGREGATE", collection, database, pipeline: query.pipeline ?? [] } };
  }
  return {
    operationType: "FIND",
    operationData: { type: "FIND", collection, database, query: query.filter ?? {}, sort: query.sort, skip: query.skip, limit: query.limit, project: query.projection },
  };
}

/** The file name a task shows: the path's last component, either kind of slash. */
export const fileNameOf = (path: string) => path.split(/[/\\]/).at(-1) ?? path;

/** The toast for a failed start. */
export function startFailure(message: string): { title: string; description: string } {
  if (message.includes("Not Found") || message.includes("404")) return { title: T.unavailableTitle, description: T.unavailableDescription };
  return { title: T.failedTitle, description: T.failedDescription(message) };
}

export function isValidCollectionName(name: string): boolean {
  return name.trim() !== "" && !name.includes("$") && !name.startsWith("system.") && name.length <= 120;
}
