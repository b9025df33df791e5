// The cloud calls of team roles, shared connections and team members. Connection ids are
// the cloud's own (toCloudConnectionId) in every call.
import { cloudApi, CLOUD_ENDPOINTS, requestData, requestEnvelope } from "../../../shared/cloud/client.ts";
import { toApiRequestError } from "../../../shared/cloud/errors.ts";

const ROLES = CLOUD_ENDPOINTS.ROLES;
const SHARED = CLOUD_ENDPOINTS.SHARED_CONNECTION;

export interface TeamRole {
  _id?: string;
  id: string;
  name: string;
  description: string;
  database_names: string[];
  collection_names: string[];
  read_write_access: string[];
}

export interface RoleBody {
  name: string;
  description: string;
  databaseNames: string[];
  collectionNames: string[];
  readWriteAccess: string[];
}

export type ShareItem =
  | { userId: string; roleType: "custom"; roleId: string }
  | { userId: string; roleType: "mongodb"; mongodbRole: string; mongodbDatabase: string };

export interface Share {
  id: string;
  user_id: string;
  user: { _id: string; fullName: string; email: string } | null;
  role_type: "custom" | "mongodb";
  role: { _id: string | null; name: string; description: string; database_names: string[]; collection_names: string[]; read_write_access: string[] } | null;
  role_id: string | null;
  db_name: string | null;
  mongodb_username: string | null;
  credential_status?: string;
  connection_id?: string;
}

export interface OrganizationShareSummary {
  connection_id: string;
  connection_name: string;
  shared_count: number;
  last_updated: string | null;
}

export interface ShareStats {
  cloud_connection_count: number;
  roles_count: number;
  total_users_count: number;
}

export interface TeamMember {
  userId: string;
  email: string;
  fullName: string;
}

export const roleService = {
  createRole: (body: RoleBody & { connectionId: string }) => requestData<TeamRole>(cloudApi.post(ROLES, body), "Failed to create role"),
  getRoles: (connectionId: string) => requestData<TeamRole[]>(cloudApi.get(ROLES, { params: { connection_id: connectionId } }), "Failed to fetch roles"),
  updateRole: (id: string, body: RoleBody) => requestData<TeamRole>(cloudApi.put(`${ROLES}/${encodeURIComponent(id)}`, body), "Failed to update role"),
  deleteRole: (id: string) => requestData<unknown>(cloudApi.delete(`${ROLES}/${encodeURIComponent(id)}`), "Failed to delete role"),
};

export const sharedConnectionService = {
  shareConnection: (body: { connectionId: string; shares: ShareItem[] }) => requestData<Share[]>(cloudApi.post(SHARED, body), "Failed to share connection"),
  updateShare: (body: { connectionId: string; shares: [ShareItem] }) => requestData<Share>(cloudApi.put(SHARED, body), "Failed to update shared access"),
  getReceivedShares: () => requestData<Share[]>(cloudApi.get(SHARED), "Failed to fetch shared connections"),
  getAllSharedConnectionsByOrganization: () =>
    requestEnvelope<OrganizationShareSummary[]>(cloudApi.get(`${SHARED}/organization`), "Failed to fetch organization shared connections"),
  getSharedConnectionsByConnection: (connectionId: string) =>
    requestData<Share[]>(cloudApi.get(`${SHARED}/connection/${encodeURIComponent(connectionId)}`), "Failed to fetch connection shares"),
  deleteSharedConnection: (shareId: string) => requestData<unknown>(cloudApi.delete(`${SHARED}/${encodeURIComponent(shareId)}`), "Failed to remove shared access"),
  getStats: () => requestData<ShareStats>(cloudApi.get(`${SHARED}/stats`), "Failed to fetch shared connection stats"),
};

// Plain calls: a failure carries the answer's message, else the fallback.
async function plain<T>(pending: Promise<import("../../../shared/cloud/errors.ts").HttpAnswer>, fallback: string): Promise<T> {
  try {
    const answer = await pending;
    const body = answer.body as { success?: unknown; message?: unknown; error?: unknown } | null;
    if (answer.status >= 400 || !body || typeof body !== "object") {
      const message = typeof body?.message === "string" ? body.message : typeof body?.error === "string" ? body.error : fallback;
      throw Object.assign(new Error(message), { status: answer.status, code: (body as { code?: string } | null)?.code });
    }
    return body as T;
  } catch (error) {
    if (error instanceof Error && "status" in error) throw error;
    throw toApiRequestError(error, fallback);
  }
}

export const teamMembersService = {
  getTeamMembers: (params: Record<string, string> = {}) => plain<{ success: boolean; data: { members: TeamMember[] } }>(cloudApi.get(CLOUD_ENDPOINTS.TEAM_MEMBERS, { params }), "Failed to fetch team members"),
  getActiveTeamMembers: () =>
    plain<{ success: boolean; data: { members: TeamMember[] } }>(cloudApi.get(`${CLOUD_ENDPOINTS.TEAMS}/active-members`), "Failed to fetch active team members"),
};
