// Report block suggestions of the stand-in: a small deterministic rule set
// over the data source's columns, in place of the service's AI.
//   1. always a table of the first 100 rows;
//   2. always a KPI counting the rows;
//   3. with a text column: a bar chart of the row count per value (top 10);
//      else with a date column: a line chart of the row count per day.
// Queries name the dataset as {{DATASET}}, as the report page expects.
import { ApiError } from "./envelope.js";
import { memberOrganization } from "./organization-caller.js";
import type { CloudStore, UserRecord } from "./store.js";
import type { Body } from "./validation.js";

export interface Suggestion {
  id: string;
  type: "table" | "kpi" | "bar" | "line";
  title: string;
  description: string;
  duckdb_query: string;
  confidence: number;
  assumptions: string[];
  warnings: string[];
}

type Column = { name: string; type: string };
const quote = (name: string) => `"${name.replaceAll('"', '""')}"`;
const isText = (c: Column) => /varchar|string|text/i.test(c.type);
const isDate = (c: Column) => /date|time/i.test(c.type);

export function suggestFor(columns: readonly Column[]): Suggestion[] {
  const out: Suggestion[] = [
    { id: "s-table", type: "table", title: "All rows", description: "The first 100 rows of the dataset.", duckdb_query: "SELECT * FROM {{DATASET}} LIMIT 100", confidence: 0.9, assumptions: [], warnings: [] },
    { id: "s-count", type: "kpi", title: "Row count", description: "How many rows the dataset holds.", duckdb_query: "SELECT COUNT(*) AS total FROM {{DATASET}}", confidence: 0.85, assumptions: [], warnings: [] },
  ];
  const text = columns.find(isText);
  const date = columns.find(isDate);
  if (text) {
    out.push({
      id: "s-bar",
      type: "bar",
      title: `Rows by ${text.name}`,
      description: `The ten most frequent values of ${text.name}.`,
      duckdb_query: `SELECT ${quote(text.name)}, COUNT(*) AS count FROM {{DATASET}} GROUP BY ${quote(text.name)} ORDER BY count DESC LIMIT 10`,
      confidence: 0.7,
      assumptions: [`${text.name} is a category`],
      warnings: [],
    });
  } else if (date) {
    out.push({
      id: "s-line",
      type: "line",
      title: `Rows per day of ${date.name}`,
      description: `The row count per day of ${date.name}.`,
      duckdb_query: `SELECT CAST(${quote(date.name)} AS DATE) AS day, COUNT(*) AS count FROM {{DATASET}} GROUP BY day ORDER BY day`,
      confidence: 0.65,
      assumptions: [],
      warnings: ["Days without rows are not shown"],
    });
  }
  return out;
}

export function suggest(store: CloudStore, user: UserRecord, organizationHeader: string | string[] | undefined, input: Body) {
  const orgId = memberOrganization(store, user.id, organizationHeader);
  const id = typeof input.dataSourceId === "string" ? input.dataSourceId : "";
  const source = id ? store.dataSources.find(orgId, id) : null;
  if (!source) throw new ApiError(404, "Data source not found", "NOT_FOUND");
  return { suggestions: suggestFor(source.record.dataframe_schema?.columns ?? []) };
}
