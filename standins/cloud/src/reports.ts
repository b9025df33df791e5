import { ApiError, validationError } from "./envelope.js";
import { memberOrganization } from "./organization-caller.js";
import type { StoredReport } from "./report-store.js";
import type { CloudStore, UserRecord } from "./store.js";
import type { Body } from "./validation.js";

// Reports belong to their owner inside one organisation: the caller names the organisation by
// X-Organization-Id and must be an active member of it; another owner's report is not found.
export const TEXTS = {
  notFound: "Report not found",
  name: "Report name is required",
  identity: "uid does not match the signed-in user",
  readOnly: "This report is shared with you read-only",
  visualizations: "visualizations must be a list",
  layout: "canvas_layout must be an object",
};

export const DEFAULT_LIMIT = 10;
export const MAX_LIMIT = 100;
const NAME_MAX = 200;
// What a configuration save may change; anything else in the body is ignored.
const DOCUMENT_FIELDS = ["visualizations", "canvas_layout", "data_sources", "dataframe_schema", "connection_id", "query_metadata", "filters", "theme"];

export interface ReportCaller {
  userId: string;
  orgId: string;
}

function header(value: string | string[] | undefined): string {
  return (Array.isArray(value) ? value[0] : value)?.trim() ?? "";
}

function whole(value: unknown, fallback: number, max = Number.MAX_SAFE_INTEGER): number {
  const number = typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isInteger(number) && number > 0 ? Math.min(number, max) : fallback;
}

function name(value: unknown): string {
  const text = typeof value === "string" ? value.trim() : "";
  if (!text) throw validationError(TEXTS.name, "name");
  if (text.length > NAME_MAX) throw validationError(`Use ${NAME_MAX} characters or fewer.`, "name");
  return text;
}

function description(value: unknown, fallback = ""): string {
  return typeof value === "string" ? value.trim() : fallback;
}

function documentChanges(input: Body): Record<string, unknown> {
  if (input.visualizations !== undefined && !Array.isArray(input.visualizations)) throw validationError(TEXTS.visualizations, "visualizations");
  const layout = input.canvas_layout;
  if (layout !== undefined && (layout === null || typeof layout !== "object" || Array.isArray(layout))) throw validationError(TEXTS.layout, "canvas_layout");
  return Object.fromEntries(DOCUMENT_FIELDS.filter((field) => input[field] !== undefined).map((field) => [field, input[field]]));
}

export class Reports {
  constructor(
    private readonly store: CloudStore,
    private readonly iso: (ms: number) => string,
  ) {}

  caller(user: UserRecord, organizationHeader: string | string[] | undefined): ReportCaller {
    return { userId: user.id, orgId: memberOrganization(this.store, user.id, organizationHeader) };
  }

  /** The report document as clients read it. */
  view(report: StoredReport): Record<string, unknown> {
    const visualizations = Array.isArray(report.document.visualizations) ? report.document.visualizations : [];
    const sources = Array.isArray(report.document.data_sources) ? (report.document.data_sources as Body[]) : [];
    return {
      canvas_layout: {},
      data_sources: [],
      ...report.document,
      visualizations,
      _id: report.id,
      id: report.id,
      name: report.name,
      description: report.description,
      owner_id: report.ownerId,
      organization_id: report.orgId,
      data_sources_count: sources.length,
      has_legacy_source: sources.some((source) => source?.id === "__legacy__"),
      created_at: this.iso(report.createdAt),
      updated_at: this.iso(report.updatedAt),
    };
  }

  list(caller: ReportCaller, query: Body) {
    const page = whole(query.page, 1);
    const limit = whole(query.limit, DEFAULT_LIMIT, MAX_LIMIT);
    const { reports, total } = this.store.reports.page(caller.orgId, caller.userId, (page - 1) * limit, limit);
    const totalPages = Math.max(1, Math.ceil(total / limit));
    return {
      reports: reports.map((report) => this.view(report)),
      shared_reports: this.sharedWith(caller),
      pagination: { currentPage: page, totalPages, totalReports: total, reportsPerPage: limit, hasNextPage: page < totalPages, hasPrevPage: page > 1 },
    };
  }

  /**
   * The organisation's reports that others shared with the caller, by member or address share,
   * each with who shared it and the rights the share gives.
   */
  private sharedWith(caller: ReportCaller): Record<string, unknown>[] {
    const user = this.store.findUserById(caller.userId);
    if (!user) return [];
    return this.store.shares
      .heldBy(user.id, user.email)
      .map((share) => ({ share, report: this.store.reports.byId(share.reportId) }))
      .filter(({ report }) => report !== null && report.orgId === caller.orgId && report.ownerId !== caller.userId)
      .sort((a, b) => b.report!.updatedAt - a.report!.updatedAt)
      .map(({ share, report }) => ({
        ...this.view(report!),
        permission: share.permission,
        shared_by: this.store.findUserById(share.sharedBy)?.fullName ?? "",
      }));
  }

  /** A report the caller may change: their own, or one shared with them to edit. */
  private writable(caller: ReportCaller, id: string): StoredReport {
    const own = this.store.reports.find(caller.orgId, caller.userId, id);
    if (own) return own;
    const user = this.store.findUserById(caller.userId);
    const share = user ? this.store.shares.heldBy(user.id, user.email).find((held) => held.reportId === id) : undefined;
    const shared = share ? this.store.reports.byId(id) : null;
    if (share?.permission === "edit" && shared && shared.orgId === caller.orgId) return shared;
    return this.get(caller, id);
  }

  /** The caller's own report; a grantee is refused a change, anyone else finds nothing. */
  get(caller: ReportCaller, id: string): StoredReport {
    const report = this.store.reports.find(caller.orgId, caller.userId, id);
    if (report) return report;
    const user = this.store.findUserById(caller.userId);
    if (user && this.store.shares.isGrantee(id, user.id, user.email)) throw new ApiError(403, TEXTS.readOnly, "FORBIDDEN");
    throw new ApiError(404, TEXTS.notFound, "NOT_FOUND");
  }

  /** A report to read: the caller's own in the named organisation, or one shared with the caller. */
  readable(user: UserRecord, organizationHeader: string | string[] | undefined, id: string): StoredReport {
    const shared = this.store.shares.isGrantee(id, user.id, user.email) ? this.store.reports.byId(id) : null;
    if (shared && shared.ownerId !== user.id) return shared;
    return this.get(this.caller(user, organizationHeader), id);
  }

  createBlank(caller: ReportCaller, input: Body): StoredReport {
    const sourceId = typeof input.data_source_id === "string" && input.data_source_id.trim() ? input.data_source_id.trim() : null;
    const document = { visualizations: [], canvas_layout: {}, data_sources: sourceId ? [{ id: sourceId, is_primary: true, status: "ready" }] : [] };
    return this.store.reports.create(caller.orgId, caller.userId, name(input.name), description(input.description), document);
  }

  /** A report created for a data source: the body's uid must be the caller, never another user. */
  createFromMetadata(caller: ReportCaller, input: Body): StoredReport {
    if (input.uid !== undefined && input.uid !== caller.userId) throw new ApiError(403, TEXTS.identity, "FORBIDDEN", "uid");
    return this.store.reports.create(caller.orgId, caller.userId, name(input.name), description(input.description), { visualizations: [], canvas_layout: {}, data_sources: [] });
  }

  /** The configuration save; the details form sends {name, description} the same way. */
  configure(caller: ReportCaller, id: string, input: Body): StoredReport {
    return this.update(caller, id, input);
  }

  /** Details ({name, description}) and, like the configuration save, the document's fields. */
  update(caller: ReportCaller, id: string, input: Body): StoredReport {
    return this.store.atomically(() => {
      const report = this.writable(caller, id);
      return this.store.reports.update({
        ...report,
        name: input.name === undefined ? report.name : name(input.name),
        description: description(input.description, report.description),
        document: { ...report.document, ...documentChanges(input) },
      });
    });
  }

  remove(caller: ReportCaller, id: string): void {
    this.get(caller, id);
    if (!this.store.reports.remove(caller.orgId, caller.userId, id)) throw new ApiError(404, TEXTS.notFound, "NOT_FOUND");
  }
}
