// What every block component takes, and the reply of the report's query function.
import type { ReportBlock } from "../layout/reportDocument.ts";

export interface QueryResult {
  columns: string[];
  data: unknown[][];
  rowCount?: number;
  executionTime?: number;
}

export type BlockQueryFunction = (sql: string) => Promise<QueryResult>;

export interface BlockProps {
  block: ReportBlock;
  editable: boolean;
  onConfigChange?: ((changes: Partial<ReportBlock>) => void) | undefined;
  onDelete?: (() => void) | undefined;
  onDuplicate?: (() => void) | undefined;
  fillHeight?: boolean | undefined;
  /** Handed down by BlockRenderer: the data-source badge for the header. */
  badge?: React.ReactNode;
}

export interface QueryBlockProps extends BlockProps {
  query: BlockQueryFunction;
  primaryDataSourceId: string | null;
  effectiveDataSourceId: string | null;
  /** The current revision of the block's data source. */
  revision: number;
  /** Raised to run the query again (the stale banner's "Re-validate"). */
  rerunToken?: number | undefined;
}

export const QUERY_BLOCK_TYPES = ["table", "bar", "line", "pie", "doughnut", "kpi"] as const;

export function isQueryBlockType(type: string): boolean {
  return (QUERY_BLOCK_TYPES as readonly string[]).includes(type);
}

export const QUERY_FAILED = "Query failed";

export function errorText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : typeof error === "string" && error ? error : QUERY_FAILED;
}
