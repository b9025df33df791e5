import { DEFAULT_QUERIES, LEGACY_REVISION_KEY, type ReportBlock } from "../layout/reportDocument.ts";

/** A suggestion of the cloud service: one proposed query block. */
export interface Suggestion {
  id: string;
  type: string;
  title: string;
  description?: string;
  duckdb_query: string;
  confidence: number;
  assumptions?: string[];
  warnings?: string[];
}

const newId = () => globalThis.crypto.randomUUID();

/** The block "Create Block" adds: table blocks start with the default query; the others open their settings at once. */
export function newBlockOfType(type: string, primaryDataSourceId: string | null | undefined): ReportBlock {
  return {
    id: newId(),
    type,
    title: `${type.charAt(0).toUpperCase()}${type.slice(1)} Block`,
    groupBy: [],
    metrics: [],
    duckdb_query: type === "table" ? DEFAULT_QUERIES.table : "",
    layout: {},
    description: "",
    ...(primaryDataSourceId && primaryDataSourceId !== LEGACY_REVISION_KEY ? { data_source_id: primaryDataSourceId } : {}),
    ...(type === "table" ? {} : { formatting: { showConfigOnCreate: true } }),
  };
}

/** The block a suggestion's "Add" puts on the page; {{DATASET}} becomes the table name when there is one. */
export function blockFromSuggestion(suggestion: Suggestion, tableName: string | null | undefined, dataSourceId: string | null | undefined): ReportBlock {
  const query = suggestion.duckdb_query ?? "";
  return {
    id: newId(),
    type: suggestion.type,
    title: suggestion.title,
    description: suggestion.description ?? "",
    duckdb_query: tableName ? query.replaceAll("{{DATASET}}", tableName) : query,
    groupBy: [],
    metrics: [],
    layout: {},
    ...(dataSourceId ? { data_source_id: dataSourceId } : {}),
  };
}
