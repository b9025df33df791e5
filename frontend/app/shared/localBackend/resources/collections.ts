// Collections of a database, one by one and in bulk.
import { BACKEND_ENDPOINTS, segments } from "../endpoints.ts";
import type { ClearCollectionReply, CollectionChangeReply, CollectionRenameReply, CollectionStatsReply, CollectionTaskReply, NameListReply } from "../replies.ts";
import type { JsonBody, TransportClass } from "../transport.ts";

export function withCollections<Base extends TransportClass>(base: Base) {
  return class extends base {
    listCollections(connectionId: string, database: string): Promise<NameListReply> {
      return this.withReinit(connectionId, () =>
        this.get<NameListReply>(`${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, "list")}`, "Failed to fetch collections"),
      );
    }

    createCollection(connectionId: string, database: string, collection: string, options?: JsonBody): Promise<CollectionChangeReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection)}`,
        options,
        "Failed to create collection",
      );
    }

    renameCollection(connectionId: string, database: string, collection: string, newName: string): Promise<CollectionRenameReply> {
      return this.json(
        "PUT",
        `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "rename")}`,
        { new_name: newName },
        "Failed to rename collection",
      );
    }

    dropCollection(connectionId: string, database: string, collection: string): Promise<CollectionChangeReply> {
      return this.json(
        "DELETE",
        `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection)}`,
        undefined,
        "Failed to drop collection",
      );
    }

    clearCollection(connectionId: string, database: string, collection: string): Promise<ClearCollectionReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "clear")}`,
        undefined,
        "Failed to clear collection",
      );
    }

    getDetailedCollectionStats(connectionId: string, database: string, collection: string): Promise<CollectionStatsReply> {
      return this.get(
        `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "details")}`,
        "Failed to fetch detailed collection stats",
      );
    }

    bulkDropCollections(connectionId: string, database: string, collections: string[]): Promise<CollectionTaskReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, "actions", "drop-multiple")}`,
        { collections },
        "Failed to drop collections",
      );
    }

    validateBulkCollectionCopy(copy: JsonBody): Promise<CollectionTaskReply> {
      return this.json("POST", `${BACKEND_ENDPOINTS.COLLECTIONS}/bulk-copy/validate`, copy, "Failed to validate bulk collection copy");
    }

    executeBulkCollectionCopy(copy: JsonBody): Promise<CollectionTaskReply> {
      return this.json("POST", `${BACKEND_ENDPOINTS.COLLECTIONS}/bulk-copy/execute`, copy, "Failed to execute bulk collection copy");
    }
  };
}
