// Saved connections: list, create, change, test, close; their schema and AI context.
import { isDesktopApp } from "../../native/index.ts";
import { BACKEND_ENDPOINTS, query, segments } from "../endpoints.ts";
import type { AiContextReply, ConnectionChangeReply, ConnectionConfigReply, ConnectionSummaryReply, DatabaseSchemaReply, StatusReply } from "../replies.ts";
import type { JsonBody, TransportClass } from "../transport.ts";

function appMode(): "local" | "cloud" {
  return isDesktopApp() ? "local" : "cloud";
}

export function withConnections<Base extends TransportClass>(base: Base) {
  return class extends base {
    getConnections(): Promise<ConnectionSummaryReply[]> {
      return this.get(`${BACKEND_ENDPOINTS.CONNECTIONS}/`, "Failed to fetch connections");
    }

    createConnection(connection: JsonBody, storageType: string = appMode()): Promise<ConnectionChangeReply> {
      return this.json(
        "POST",
        `${BACKEND_ENDPOINTS.CONNECTIONS}/${query({ storage_type: storageType })}`,
        connection,
        "Failed to create connection",
      );
    }

    deleteConnection(connectionId: string): Promise<StatusReply> {
      return this.json("DELETE", `${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId)}`, undefined, "Failed to delete connection");
    }

    async closeConnection(connectionId: string): Promise<boolean> {
      const reply = await this.json<{ status?: unknown } | null>(
        "POST",
        `${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId, "close")}`,
        undefined,
        "Failed to close connection",
      );
      return reply?.status === "success";
    }

    async testConnection(connection: JsonBody): Promise<boolean> {
      const reply = await this.json<{ status?: unknown } | null>(
        "POST",
        `${BACKEND_ENDPOINTS.CONNECTIONS}/test`,
        connection,
        "Connection test failed",
      );
      return reply?.status === "success";
    }

    getConnectionConfig(connectionId: string): Promise<ConnectionConfigReply> {
      return this.get(`${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId, "config")}`, "Failed to get connection configuration");
    }

    updateConnectionConfig(connectionId: string, connection: JsonBody): Promise<ConnectionChangeReply> {
      return this.json(
        "PATCH",
        `${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId, "config")}`,
        connection,
        "Failed to update connection configuration",
      );
    }

    updateConnectionFolder(connectionId: string, folderId: string | null): Promise<ConnectionChangeReply> {
      return this.json(
        "PATCH",
        `${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId, "folder")}`,
        { folder_id: folderId },
        "Failed to update connection folder",
      );
    }

    /** GET "/ai-context/{kind}" with parameters that may repeat (intents, collections). */
    getAiContext(kind: "find" | "aggregation", params: URLSearchParams, fallback: string): Promise<AiContextReply> {
      return this.get(`/ai-context/${kind}?${params.toString()}`, fallback);
    }

    generateDatabaseSchema(connectionId: string, database: string, sampleSize = 100, forceRefresh = false): Promise<DatabaseSchemaReply> {
      return this.get(
        `${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId, "schema_generator", database)}` +
          query({ sample_size: sampleSize, force_refresh: forceRefresh ? "true" : undefined }),
        "Failed to generate database schema",
      );
    }
  };
}
