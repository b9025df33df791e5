// What the roles and sharing views need of a team connection.
import { BACKEND_ENDPOINTS, query, segments } from "../endpoints.ts";
import type { ShareRemovedReply, TeamConnectionDetailsReply, TeamShareReply } from "../replies.ts";
import type { JsonBody, TransportClass } from "../transport.ts";

export function withTeamConnections<Base extends TransportClass>(base: Base) {
  return class extends base {
    getTeamConnectionDetails(connectionId: string, dbname?: string): Promise<TeamConnectionDetailsReply> {
      return this.get(
        `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}${segments(connectionId)}${query({ dbname })}`,
        "Failed to fetch team connection details",
      );
    }

    async getDatabaseList(connectionId: string): Promise<string[]> {
      const reply = await this.get<{ data?: string[] } | null>(
        `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}${segments(connectionId, "databases")}`,
        "Failed to fetch database list",
      );
      return reply?.data as string[];
    }

    async getRoleList(connectionId: string, dbname: string): Promise<string[]> {
      const reply = await this.get<{ data?: string[] } | null>(
        `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}${segments(connectionId, "roles")}${query({ dbname })}`,
        "Failed to fetch database list",
      );
      return reply?.data as string[];
    }

    createTeamShares(share: JsonBody): Promise<TeamShareReply> {
      return this.dataOf("POST", `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}/share`, share, "Failed to share connection");
    }

    updateTeamShare(share: JsonBody): Promise<TeamShareReply> {
      return this.dataOf("PUT", `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}/share`, share, "Failed to update shared access");
    }

    deleteTeamShare(id: string): Promise<ShareRemovedReply> {
      return this.dataOf("DELETE", `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}${segments("share", id)}`, undefined, "Failed to remove shared access");
    }
  };
}
