import type { FullQueryFunction } from "../blocks/BlockRenderer.tsx";
import type { QueryResult } from "../blocks/blockTypes.ts";
import type { ReportsApiService } from "../reportsApi.ts";

export const QUERY_FAILED = "Query failed";

/** The report's query function over the cloud: a refused query is an error, not an empty result. */
export function reportQueryFunction(api: Pick<ReportsApiService, "executeQuery">, reportId: string): FullQueryFunction {
  return async (blockId, sql, dataSourceId, options) => {
    const reply = (await api.executeQuery(reportId, sql, blockId, dataSourceId ?? undefined, options ?? {})) as Record<string, unknown>;
    if (reply.success === false) throw new Error(typeof reply.error === "string" && reply.error ? reply.error : QUERY_FAILED);
    const result: QueryResult = {
      columns: Array.isArray(reply.columns) ? (reply.columns as string[]) : [],
      data: Array.isArray(reply.data) ? (reply.data as unknown[][]) : [],
    };
    if (typeof reply.rowCount === "number") result.rowCount = reply.rowCount;
    if (typeof reply.executionTime === "number") result.executionTime = reply.executionTime;
    return result;
  };
}
