// Indexes of a collection and their statistics.
import { BACKEND_ENDPOINTS, query, segments } from "../endpoints.ts";
import type { IndexChangeReply, IndexReply, IndexStatsReply } from "../replies.ts";
import type { JsonBody, TransportClass } from "../transport.ts";

export function withIndexes<Base extends TransportClass>(base: Base) {
  return class extends base {
    listIndexes(connectionId: string, database: string, collection: string): Promise<IndexReply[]> {
      return this.get(`${BACKEND_ENDPOINTS.INDEXES}${segments(connectionId, database, collection, "indexes")}`, "Failed to fetch indexes");
    }

    listIndexStats(connectionId: string, database: string, collection: string, includeUsage = true): Promise<IndexStatsReply[]> {
      return this.get(
        `${BACKEND_ENDPOINTS.INDEXES}${segments(connectionId, database, collection, "indexes", "stats")}` +
          query({ include_usage: includeUsage ? "true" : undefined }),
        "Failed to fetch index statistics",
      );
    }

    createIndex(connectionId: string, database: string, collection: string, spec: JsonBody): Promise<IndexChangeReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.INDEXES}${segments(connectionId, database, collection, "indexes")}`,
        spec,
        "Failed to create index",
      );
    }

    // The name is one encoded segment: a custom name holding "/", "#", "?" or "%" must not reach
    // another route or another index.
    dropIndex(connectionId: string, database: string, collection: string, name: string): Promise<IndexChangeReply> {
      return this.json(
        "DELETE",
        `${BACKEND_ENDPOINTS.INDEXES}${segments(connectionId, database, collection, "indexes", name)}`,
        undefined,
        "Failed to drop index",
      );
    }
  };
}
