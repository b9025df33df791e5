// The history of query runs, per connection.
import { BACKEND_ENDPOINTS, query, segments } from "../endpoints.ts";
import type { DeletedReply, QueryHistoryReply } from "../replies.ts";
import type { TransportClass } from "../transport.ts";

export function withQueryHistory<Base extends TransportClass>(base: Base) {
  return class extends base {
    getQueryHistory(
      connectionId: string,
      page: { skip?: number; limit?: number; type?: string } = {},
      signal?: AbortSignal,
    ): Promise<QueryHistoryReply> {
      return this.get(
        `${BACKEND_ENDPOINTS.QUERY_HISTORY}/${query({ connection_id: connectionId, skip: page.skip, limit: page.limit, type: page.type })}`,
        "Failed to fetch query history",
        signal,
      );
    }

    deleteQueryHistory(connectionId: string): Promise<DeletedReply> {
      return this.json("DELETE", `${BACKEND_ENDPOINTS.QUERY_HISTORY}${segments("clear", connectionId)}`, undefined, "Failed to delete query history");
    }

    removeQuery(id: string): Promise<DeletedReply> {
      return this.json("DELETE", `${BACKEND_ENDPOINTS.QUERY_HISTORY}${segments(id)}`, undefined, "Failed to delete single query");
    }
  };
}
