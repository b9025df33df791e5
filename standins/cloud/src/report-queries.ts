import { ApiError } from "./envelope.js";
import { memberOrganization } from "./organization-caller.js";
import { DATASET_TABLE, runQuery, type QueryOutcome, type QueryTable } from "./report-query.js";
import type { CloudStore, UserRecord } from "./store.js";
import type { Body } from "./validation.js";

// POST /reports/{id}/query: the tables a block's SQL sees are its report's attached, ready
// sources only — the block's own source as "dataset", or for a cross-source query each
// named alias. Anything else (another report's source, another organisation's) is an
// unknown table to the engine.
export const REPORT_QUERY_TEXTS = {
  notFound: "Report not found",
  noSource: "No data source is attached to this block",
  notReady: (name: string) => `Data source ${name} is not ready`,
} as const;

const READY = new Set(["ready", "stale"]);

interface Attachment {
  id?: unknown;
  alias?: unknown;
  is_primary?: unknown;
}

export class ReportQueries {
  constructor(private readonly store: CloudStore) {}

  async query(user: UserRecord, organizationHeader: string | string[] | undefined, reportId: string, input: Body): Promise<QueryOutcome> {
    const orgId = memberOrganization(this.store, user.id, organizationHeader);
    const report = this.store.reports.find(orgId, user.id, reportId);
    if (!report) throw new ApiError(404, REPORT_QUERY_TEXTS.notFound, "NOT_FOUND");
    const attached = (Array.isArray(report.document.data_sources) ? report.document.data_sources : []) as Attachment[];
    const table = (attachment: Attachment, name: string): QueryTable | string => {
      const found = typeof attachment.id === "string" ? this.store.dataSources.find(orgId, attachment.id) : null;
      if (!found) return REPORT_QUERY_TEXTS.noSource;
      if (!READY.has(found.record.status)) return REPORT_QUERY_TEXTS.notReady(found.record.name);
      return { name, columns: found.record.dataframe_schema.columns, rows: found.rows };
    };
    const tables: QueryTable[] = [];
    if (input.cross_source === true) {
      const aliases = Array.isArray(input.data_source_aliases) ? input.data_source_aliases.filter((a): a is string => typeof a === "string") : [];
      for (const attachment of attached) {
        if (typeof attachment.alias !== "string" || !aliases.includes(attachment.alias)) continue;
        const loaded = table(attachment, attachment.alias);
        if (typeof loaded === "string") return failed(loaded);
        tables.push(loaded);
      }
    } else {
      const wanted = typeof input.data_source_id === "string" && input.data_source_id ? input.data_source_id : null;
      const attachment = attached.find((a) => (wanted ? a.id === wanted : a.is_primary === true)) ?? (wanted ? undefined : attached[0]);
      if (!attachment) return failed(REPORT_QUERY_TEXTS.noSource);
      const loaded = table(attachment, DATASET_TABLE);
      if (typeof loaded === "string") return failed(loaded);
      tables.push(loaded);
    }
    return runQuery(tables, typeof input.query === "string" ? input.query : "");
  }
}

const failed = (error: string): QueryOutcome => ({ success: false, columns: [], data: [], rowCount: 0, executionTime: 0, error });
