// The local backend's SQL endpoints: statements are translated and run there, never in the page.
import type { SqlSupportedFeatures, SqlTranslation } from "../sqlEditor/sqlEditorConstants.ts";
import { setSqlExecutor } from "../../../state/queryResults.ts";
import { BACKEND_ENDPOINTS, mongoServiceClient, segments } from "../../../shared/localBackend/index.ts";

export const SQL_SERVICE_ERRORS = {
  execute: "Failed to execute SQL query",
  count: "Failed to count SQL query",
  translate: "Failed to translate SQL query",
  features: "Failed to get supported SQL features",
} as const;

export interface SqlExecuteBody {
  sql_query: string;
  database: string;
  page?: number | undefined;
  pageLimit?: number | undefined;
  skip?: number | undefined;
  limit?: number | undefined;
}

export interface SqlExecuteReply {
  success?: boolean;
  operation?: string;
  result?: unknown;
  execution_time?: number;
  error?: { message?: string };
  message?: string;
}

const post = <T>(path: string, body: unknown, fallback: string, signal?: AbortSignal, trace?: string) =>
  mongoServiceClient.makeRequest<T>(path, { method: "POST", body: JSON.stringify(body) }, fallback, signal, trace);

const path = (action: string, connectionId: string) => BACKEND_ENDPOINTS.SQL + segments(action, connectionId);

export class SqlService {
  execute(connectionId: string, body: SqlExecuteBody, trace?: string, signal?: AbortSignal): Promise<SqlExecuteReply> {
    return post(path("execute", connectionId), body, SQL_SERVICE_ERRORS.execute, signal, trace);
  }

  count(connectionId: string, body: { sql_query: string; database: string }): Promise<{ count: number }> {
    return post(path("count", connectionId), body, SQL_SERVICE_ERRORS.count);
  }

  translate(connectionId: string, body: { sql_query: string; database: string }): Promise<SqlTranslation> {
    return post(path("translate", connectionId), body, SQL_SERVICE_ERRORS.translate);
  }

  getSupportedFeatures(): Promise<SqlSupportedFeatures> {
    return mongoServiceClient.makeRequest(BACKEND_ENDPOINTS.SQL + "/supported-features", { method: "GET" }, SQL_SERVICE_ERRORS.features);
  }
}

export const sqlService = new SqlService();

setSqlExecutor((body, connectionId, signal) => sqlService.execute(connectionId, body as unknown as SqlExecuteBody, undefined, signal));
