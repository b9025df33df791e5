// The report workspace's pure rules: the saved block form, failure texts by
// status, the comparison text behind "unsaved changes", the list reply, and
// whether a report's data can be refreshed.
import { REPORT_DISCARD_TEXTS } from "../../../app/shared/ui/discardTexts.ts";
import { buildGridModel } from "../layout/canvasLayout.ts";
import {
  LEGACY_REVISION_KEY,
  VISUALIZATION_TYPES,
  type AttachedDataSource,
  type ReportBlock,
  type ReportDocument,
} from "../layout/reportDocument.ts";
import type { ListPagination } from "../manager/Pagination.tsx";
import type { ReportListEntry } from "../manager/ReportDashboard.tsx";

export type { ListPagination, ReportListEntry };

export const WORKSPACE_TEXTS = {
  sessionExpired: "Your session has expired. Please sign in again.",
  noAccess: "You don’t have access to this report.",
  notFound: "This report could not be found.",
  listFailed: "We couldn’t load your reports right now. Please try again.",
  openFailed: "We couldn’t open this report right now. Please try again.",
  saveFailed: "We couldn’t save this report. Please try again.",
  saved: "Report saved successfully!",
  detailsNoReport: "Open a report before editing its details.",
  detailsSaved: "Report details saved.",
  detailsFailed: "We couldn’t save the report details. Please try again.",
  deleteFailed: "We couldn’t delete this report. Please try again.",
  noReportSelected: "No report selected",
  shareUnexpected: "An unexpected error occurred while sharing",
  createFailed: "Create failed",
  noReportId: "Worker returned no report id",
  createInlineFailed: "Failed to create report",
  targetInError: "Cannot target a data source in error state — refresh or retry first.",
  targetNotReady: (status: string) => `Data source is '${status}'. The block will update when it is ready.`,
  draftSwitch: "Data source changed in this draft. Save the report to keep it.",
  switched: "Data source switched for this visualization.",
  switchFailed: "We couldn’t change this data source. Please try again.",
  reattachFailed: "Failed to re-attach data source: ",
  contextFailed: "Failed to load report context: ",
  refreshUnavailable: "This report was generated before query context was stored. Re-generate it once to enable refresh.",
  discardTitle: REPORT_DISCARD_TEXTS.title,
  discardSwitch: REPORT_DISCARD_TEXTS.switchReport,
  discardLeave: REPORT_DISCARD_TEXTS.leave,
  discardConfirm: REPORT_DISCARD_TEXTS.discard,
  keepEditing: REPORT_DISCARD_TEXTS.keepEditing,
  fallbackName: "Report",
  noPageForTable: "Add a report page before adding a table.",
  tableDrafted: "Table added to this draft. Save the report to keep it.",
  tableAdded: "Table added to the report.",
  tableSaveFailed: "We couldn’t save this query. Please try again.",
  crossSourceTitle: "Cross-source table",
} as const;

export const WORKSPACE_LOGS = {
  listFailed: "Error fetching reports:",
  openFailed: "Error fetching report:",
  queryFailed: "Query execution failed:",
  noSaveTarget: "No report selected for saving",
  saveFailed: "Failed to save report:",
  deleted: "Report deleted successfully",
  deleteFailed: "Delete failed:",
  prefix: "RealBuilderApp: ",
} as const;

export const DEFAULT_PAGE_SIZE = 10;

const statusOf = (error: unknown): number | undefined => {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === "number" ? status : undefined;
};

/** The user's sentence for a failure: by its HTTP status, else the caller's fallback. */
export function reportErrorText(error: unknown, fallback: string): string {
  switch (statusOf(error)) {
    case 401:
      return WORKSPACE_TEXTS.sessionExpired;
    case 403:
      return WORKSPACE_TEXTS.noAccess;
    case 404:
      return WORKSPACE_TEXTS.notFound;
    default:
      return fallback;
  }
}

export const messageOf = (error: unknown): string =>
  error instanceof Error ? error.message : typeof error === "string" ? error : "";

/** The id a block is saved with: its own, else the report's primary unless that is the legacy dataset. */
function savedDataSourceId(block: ReportBlock, primaryId: string | null): string | undefined {
  if (block.data_source_id) return block.data_source_id;
  if (primaryId && primaryId !== LEGACY_REVISION_KEY) return primaryId;
  return undefined;
}

export interface SavedVisualization {
  id: string | undefined;
  page_id?: string;
  type: string;
  title: string;
  groupBy: unknown[];
  metrics: unknown[];
  duckdb_query: string;
  layout: Record<string, unknown>;
  description: string;
  filters?: unknown;
  formatting?: Record<string, unknown>;
  data_source_id?: string;
  last_validated_revision?: number;
  cross_source?: true;
  data_source_aliases?: string[];
  children?: SavedVisualization[];
}

/** A block as the cloud service stores it. */
export function toSavedVisualization(block: ReportBlock, primaryId: string | null): SavedVisualization {
  const saved: SavedVisualization = {
    id: block.id,
    ...(block.page_id ? { page_id: block.page_id } : {}),
    type: block.type,
    title: block.title || `${block.type} Block`,
    groupBy: block.groupBy ?? [],
    metrics: block.metrics ?? [],
    duckdb_query: block.duckdb_query ?? "",
    layout: block.layout ?? {},
    description: block.description ?? "",
  };
  if (block.filters !== undefined) saved.filters = block.filters;
  if (block.formatting !== undefined) saved.formatting = block.formatting;
  const dataSourceId = savedDataSourceId(block, primaryId);
  if (dataSourceId) saved.data_source_id = dataSourceId;
  if (block.last_validated_revision !== undefined) saved.last_validated_revision = block.last_validated_revision;
  if (block.cross_source) saved.cross_source = true;
  if (block.data_source_aliases && block.data_source_aliases.length > 0) saved.data_source_aliases = block.data_source_aliases;
  if (block.children) saved.children = block.children.map((child) => toSavedVisualization(child, primaryId));
  return saved;
}

/** The attachment marked primary, whatever it is (the legacy dataset included). */
export function markedPrimaryId(attachments: readonly AttachedDataSource[] | undefined): string | null {
  return attachments?.find((a) => a.is_primary)?.id ?? null;
}

/** The JSON that two states of a report are compared by. */
export function comparisonText(blocks: readonly ReportBlock[], layout: unknown): string {
  return JSON.stringify({ v: blocks, l: layout ?? null });
}

/** The comparison text of a report as the service sent it, in the form the builder holds it. */
export function loadedComparisonText(report: ReportDocument): string {
  const model = buildGridModel(report.visualizations ?? [], report.canvas_layout);
  return comparisonText(model.blocks, model.layout);
}

const KNOWN_TYPES = new Set<string>(VISUALIZATION_TYPES);

function knownBlocks(blocks: unknown): ReportBlock[] {
  if (!Array.isArray(blocks)) return [];
  return (blocks as ReportBlock[])
    .filter((block) => typeof block === "object" && block !== null && KNOWN_TYPES.has(block.type))
    .map((block) => (Array.isArray(block.children) ? { ...block, children: knownBlocks(block.children) } : block));
}

/** The report document of a reply with the blocks of unknown types left out. */
export function reportOfReply(reply: Record<string, unknown>): ReportDocument {
  const data = (reply.data ?? reply) as ReportDocument;
  return { ...data, visualizations: knownBlocks(data.visualizations) };
}

export function emptyPagination(itemsPerPage = DEFAULT_PAGE_SIZE): ListPagination {
  return { currentPage: 1, totalPages: 1, totalItems: 0, itemsPerPage, hasNext: false, hasPrevious: false };
}

const entryOf = (row: Record<string, unknown>): ReportListEntry => ({ ...row, _id: String(row._id ?? row.id ?? "") }) as ReportListEntry;
const num = (...values: unknown[]) => values.find((v): v is number => typeof v === "number");
const bool = (...values: unknown[]) => values.find((v): v is boolean => typeof v === "boolean");

/** A report shared with the user: who shared it and the rights the share gives ("view" unless "edit"). */
const sharedEntryOf = (row: Record<string, unknown>): ReportListEntry => ({
  ...entryOf(row),
  shared_by: typeof row.shared_by === "string" ? row.shared_by : "",
  permission: row.permission === "edit" ? "edit" : "view",
});

/**
 * Rows, the reports shared with the user, and pagination of a my-reports reply; a bare list is
 * one page holding everything.
 */
export function listOfReply(reply: unknown, page: number, size: number): { reports: ReportListEntry[]; shared: ReportListEntry[]; pagination: ListPagination } {
  const data = (reply as { data?: unknown } | null)?.data ?? reply;
  if (Array.isArray(data)) {
    return { reports: data.map(entryOf), shared: [], pagination: { ...emptyPagination(size), totalItems: data.length } };
  }
  const body = (data ?? {}) as { reports?: unknown; shared_reports?: unknown; pagination?: Record<string, unknown> };
  const rows = Array.isArray(body.reports) ? (body.reports as Record<string, unknown>[]).map(entryOf) : [];
  const shared = Array.isArray(body.shared_reports) ? (body.shared_reports as Record<string, unknown>[]).map(sharedEntryOf) : [];
  const p = body.pagination ?? {};
  const currentPage = num(p.currentPage) ?? page;
  const totalPages = num(p.totalPages) ?? 1;
  return {
    reports: rows,
    shared,
    pagination: {
      currentPage,
      totalPages,
      totalItems: num(p.totalReports, p.totalItems) ?? rows.length,
      itemsPerPage: num(p.reportsPerPage, p.itemsPerPage) ?? size,
      hasNext: bool(p.hasNextPage, p.hasNext) ?? currentPage < totalPages,
      hasPrevious: bool(p.hasPrevPage, p.hasPrevious) ?? currentPage > 1,
    },
  };
}

/** Whether "Refresh Data" can run: a stored connection, or a usable primary attachment with one. */
export function canRefreshData(report: ReportDocument | null): boolean {
  if (!report) return false;
  if (report.connection_id) return true;
  const primary = report.data_sources?.find((a) => a.is_primary);
  return Boolean(primary && primary.id !== LEGACY_REVISION_KEY && !primary.read_only && primary.connection_id);
}

/** The runtime badge's word for a channel, none for any other. */
export function runtimeBadgeLabel(channel: string | null): "Desktop" | "Web" | null {
  if (channel === "desktop") return "Desktop";
  if (channel === "web") return "Web";
  return null;
}

/** Finds a block at the top or inside a grid's children. */
export function findBlock(blocks: readonly ReportBlock[], id: string): ReportBlock | undefined {
  for (const block of blocks) {
    if (block.id === id) return block;
    const inner = block.children ? findBlock(block.children, id) : undefined;
    if (inner) return inner;
  }
  return undefined;
}

/** The blocks with one of them (top level or a grid's child) changed. */
export function mapBlock(blocks: readonly ReportBlock[], id: string, change: (block: ReportBlock) => ReportBlock): ReportBlock[] {
  return blocks.map((block) => {
    if (block.id === id) return change(block);
    return block.children ? { ...block, children: mapBlock(block.children, id, change) } : block;
  });
}

const IGNORED_ATTACH_FAILURES = ["already exists", "already attached", "alias collides", "duplicate"];

/** An attach failure that only says the source is attached already. */
export function isAlreadyAttached(error: unknown): boolean {
  const message = messageOf(error).toLowerCase();
  return IGNORED_ATTACH_FAILURES.some((text) => message.includes(text));
}
