// Query runs, counts, views and sampled field names.
import { BACKEND_ENDPOINTS, query, segments } from "../endpoints.ts";
import type { FieldsReply, QueryRunReply, ViewCreatedReply } from "../replies.ts";
import { type JsonBody, tabTrace, type TransportClass } from "../transport.ts";

export function withQueries<Base extends TransportClass>(base: Base) {
  return class extends base {
    getCollectionFields(connectionId: string, database: string, collection: string, sampleSize = 100): Promise<FieldsReply> {
      return this.withReinit(connectionId, () =>
        this.get<FieldsReply>(
          `${BACKEND_ENDPOINTS.MONGO}${segments("fetch-schema", connectionId, database, collection)}${query({ sample_size: sampleSize })}`,
          "Failed to fetch collection fields",
        ),
      );
    }

    executeQuery(
      connectionId: string,
      request: Record<string, unknown>,
      options: { includeTotal?: boolean; signal?: AbortSignal } = {},
    ): Promise<QueryRunReply> {
      const traceId = tabTrace(request.tabId);
      return this.withReinit(connectionId, () =>
        this.json<QueryRunReply>(
          "POST",
          `${BACKEND_ENDPOINTS.MONGO}${segments("execute", connectionId)}${options.includeTotal ? "?include_total=true" : ""}`,
          request,
          "Failed to execute query",
          options.signal,
          traceId,
        ),
      );
    }

    createView(
      connectionId: string,
      view: { database: string; collection: string; view_name: string; pipeline: unknown[] },
    ): Promise<ViewCreatedReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.MONGO}${segments("execute", connectionId)}`,
        { operation: "CREATE_VIEW", ...view },
        "Failed to create view",
      );
    }

    async getQueryCount(connectionId: string, count: JsonBody): Promise<number> {
      const reply = await this.json<{ count?: number } | null>(
        "POST",
        `${BACKEND_ENDPOINTS.MONGO}${segments("count", connectionId)}`,
        count,
        "Failed to get document count",
      );
      return reply?.count as number;
    }
  };
}
