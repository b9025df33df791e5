import { DATA_SOURCE_TEXTS, type DataSourceCaller } from "./data-sources.js";
import type { DataSourceRecord } from "./data-source-store.js";
import { ApiError } from "./envelope.js";
import type { CloudStore } from "./store.js";
import type { Body } from "./validation.js";

// A legacy single-source report keeps its dataset on the report itself ("__legacy__").
// Converting it makes that dataset a data source of the organisation, attached in the
// legacy entry's place, so other reports can attach it too. The stand-in keeps no rows
// for a legacy dataset: the new source carries the report's schema and query context.
export const CONVERSION_TEXTS = {
  notLegacy: "This report has no legacy dataset to convert",
} as const;

export const LEGACY_ID = "__legacy__";

const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");
const record = (value: unknown): Record<string, unknown> | undefined =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;

function columnsOf(schema: unknown): { name: string; type: string }[] {
  const columns = record(schema)?.columns;
  if (!Array.isArray(columns)) return [];
  return columns.flatMap((column) => {
    const name = text(record(column)?.name);
    return name ? [{ name, type: text(record(column)?.type) || "VARCHAR" }] : [];
  });
}

export class ReportConversion {
  constructor(
    private readonly store: CloudStore,
    private readonly iso: () => string,
  ) {}

  convert(caller: DataSourceCaller, reportId: string): { data_source_id: string; data_source: DataSourceRecord; data_sources: Body[] } {
    return this.store.atomically(() => {
      const report = this.store.reports.find(caller.orgId, caller.userId, reportId);
      if (!report) throw new ApiError(404, DATA_SOURCE_TEXTS.reportNotFound, "NOT_FOUND");
      const attached = (Array.isArray(report.document.data_sources) ? report.document.data_sources : []) as Body[];
      const index = attached.findIndex((entry) => entry?.id === LEGACY_ID);
      if (index < 0) throw new ApiError(409, CONVERSION_TEXTS.notLegacy, "NOT_LEGACY");
      const legacy = attached[index]!;
      const context = record(report.document.query_metadata) ?? record(legacy.query_metadata);
      const connectionId = text(report.document.connection_id) || text(legacy.connection_id);
      const databaseName = text(context?.database_name) || text(context?.database);
      const collectionName = text(context?.collection_name) || text(context?.collection) || text(legacy.collection_name);
      const columns = columnsOf(report.document.dataframe_schema ?? legacy.dataframe_schema);
      const source = this.store.dataSources.create(caller.orgId, caller.userId, {
        name: report.name,
        description: report.description,
        status: "ready",
        source_type: Array.isArray(context?.pipeline) && context.pipeline.length > 0 ? "aggregation" : "collection",
        ...(connectionId ? { connection_id: connectionId } : {}),
        ...(databaseName ? { database_name: databaseName } : {}),
        ...(collectionName ? { collection_name: collectionName } : {}),
        ...(context ? { query_metadata: context } : {}),
        dataframe_schema: { columns },
      });
      const entry: Body = {
        id: source.id,
        name: source.name,
        ...(typeof legacy.alias === "string" && legacy.alias ? { alias: legacy.alias } : {}),
        is_primary: legacy.is_primary === true || attached.length === 1,
        status: source.status,
        source_type: source.source_type,
        ...(connectionId ? { connection_id: connectionId } : {}),
        ...(collectionName ? { collection_name: collectionName } : {}),
        dataframe_schema: source.dataframe_schema,
        created_at: this.iso(),
      };
      const next = attached.map((existing, i) => (i === index ? entry : existing));
      this.store.reports.update({ ...report, document: { ...report.document, data_sources: next } });
      return { data_source_id: source.id, data_source: source, data_sources: next };
    });
  }
}
