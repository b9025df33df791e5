// Shares of cloud connections, the organisation's summary and the team's members. Custom-role
// shares are the cloud's alone; anything with a MongoDB role goes through the local backend,
// which also makes and drops the share's database login.
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { toCloudConnectionId } from "../api/connectionIds.ts";
import {
  sharedConnectionService,
  teamMembersService,
  type OrganizationShareSummary,
  type Share,
  type ShareItem,
  type ShareStats,
  type TeamMember,
} from "../api/teamServices.ts";
import { createMemoryStore } from "../../../shared/persistence/index.ts";
import { isOrganizationOwner, messageOf, requireOrganization } from "./teamOrganization.ts";

export const ORG_OWNER_ONLY = "Only organization owners can access this endpoint";

/** Where a share request goes: the cloud when every item is custom, else the local backend. */
export const shareRoute = (items: ShareItem[]): "cloud" | "local" => (items.every((item) => item.roleType === "custom") ? "cloud" : "local");

/** Where an edit goes: the cloud only when a custom share stays custom. */
export const updateRoute = (share: Share, item: ShareItem): "cloud" | "local" => (share.role_type === "custom" && item.roleType === "custom" ? "cloud" : "local");

export interface SharedConnectionState {
  sharedConnectionsByConnection: Record<string, Share[]>;
  allSharedConnections: Share[];
  organizationSharedConnections: OrganizationShareSummary[];
  pagination: unknown;
  loading: boolean;
  error: string | null;
  selectedSharedConnection: Share | null;
  currentConnectionId: string | null;
  teamMembers: TeamMember[];
  loadingTeamMembers: boolean;
  stats: ShareStats | null;
  getSharedConnectionsForConnection: (id: string) => Share[];
  clearSharedConnectionsForConnection: (id: string) => void;
  fetchTeamMembers: () => Promise<TeamMember[]>;
  fetchAllSharedConnections: () => Promise<void>;
  fetchAllSharedConnectionsByOrganization: () => Promise<void>;
  fetchSharedConnectionsByConnection: (id: string) => Promise<Share[]>;
  shareConnection: (body: { connectionId: string; shares: ShareItem[] }) => Promise<unknown>;
  updateShare: (share: Share, body: { connectionId: string; shares: [ShareItem] }) => Promise<unknown>;
  deleteSharedConnection: (share: Share) => Promise<{ databaseLoginRemoved: boolean | null }>;
  selectSharedConnection: (share: Share | null) => void;
  clearError: () => void;
  setCurrentConnectionId: (id: string | null) => void;
  fetchStats: () => Promise<void>;
}

export const useSharedConnectionStore = createMemoryStore<SharedConnectionState>(
  (set, get) => {
    async function fetching<T>(fallback: string, work: () => Promise<T>): Promise<T> {
      set({ loading: true, error: null });
      try {
        const value = await work();
        set({ loading: false });
        return value;
      } catch (error) {
        set({ loading: false, error: messageOf(error, fallback) });
        throw error;
      }
    }
    return {
      sharedConnectionsByConnection: {},
      allSharedConnections: [],
      organizationSharedConnections: [],
      pagination: null,
      loading: false,
      error: null,
      selectedSharedConnection: null,
      currentConnectionId: null,
      teamMembers: [],
      loadingTeamMembers: false,
      stats: null,
      getSharedConnectionsForConnection: (id) => get().sharedConnectionsByConnection[toCloudConnectionId(id)] ?? [],
      clearSharedConnectionsForConnection: (id) => {
        const rest = { ...get().sharedConnectionsByConnection };
        delete rest[toCloudConnectionId(id)];
        set({ sharedConnectionsByConnection: rest });
      },
      fetchTeamMembers: async () => {
        requireOrganization();
        set({ loadingTeamMembers: true });
        try {
          const answer = await teamMembersService.getActiveTeamMembers();
          if (!answer.success) throw new Error("Failed to fetch team members");
          const members = answer.data?.members ?? [];
          set({ teamMembers: members, loadingTeamMembers: false });
          return members;
        } catch {
          set({ loadingTeamMembers: false });
          return [];
        }
      },
      fetchAllSharedConnections: async () => {
        requireOrganization();
        const shares = await fetching("Failed to fetch shared connections", () => sharedConnectionService.getReceivedShares());
        set({ allSharedConnections: shares });
      },
      fetchAllSharedConnectionsByOrganization: async () => {
        requireOrganization();
        if (!isOrganizationOwner()) throw new Error(ORG_OWNER_ONLY);
        const envelope = await fetching("Failed to fetch organization shared connections", () => sharedConnectionService.getAllSharedConnectionsByOrganization());
        set({ organizationSharedConnections: envelope.data, pagination: envelope.pagination ?? null });
      },
      fetchSharedConnectionsByConnection: async (id) => {
        requireOrganization();
        const canonical = toCloudConnectionId(id);
        set({ currentConnectionId: canonical });
        const shares = await fetching("Failed to fetch connection shares", () => sharedConnectionService.getSharedConnectionsByConnection(canonical));
        set({ sharedConnectionsByConnection: { ...get().sharedConnectionsByConnection, [canonical]: shares } });
        return shares;
      },
      shareConnection: async ({ connectionId, shares }) => {
        requireOrganization();
        const body = { connectionId: toCloudConnectionId(connectionId), shares };
        return shareRoute(shares) === "cloud" ? sharedConnectionService.shareConnection(body) : mongoServiceClient.createTeamShares(body);
      },
      updateShare: async (share, { connectionId, shares }) => {
        requireOrganization();
        const body = { connectionId: toCloudConnectionId(connectionId), shares };
        return updateRoute(share, shares[0]) === "cloud" ? sharedConnectionService.updateShare(body) : mongoServiceClient.updateTeamShare(body);
      },
      deleteSharedConnection: async (share) => {
        requireOrganization();
        let databaseLoginRemoved: boolean | null = null;
        if (share.role_type === "mongodb") {
          const reply = await mongoServiceClient.deleteTeamShare(share.id);
          databaseLoginRemoved = reply?.database_login_removed ?? null;
        } else await sharedConnectionService.deleteSharedConnection(share.id);
        const map = Object.fromEntries(
          Object.entries(get().sharedConnectionsByConnection).map(([id, list]) => [id, list.filter((entry) => entry.id !== share.id)]),
        );
        set({
          sharedConnectionsByConnection: map,
          selectedSharedConnection: get().selectedSharedConnection?.id === share.id ? null : get().selectedSharedConnection,
        });
        return { databaseLoginRemoved };
      },
      selectSharedConnection: (share) => set({ selectedSharedConnection: share }),
      clearError: () => set({ error: null }),
      setCurrentConnectionId: (id) => set({ currentConnectionId: id === null ? null : toCloudConnectionId(id) }),
      fetchStats: async () => {
        try {
          set({ stats: await sharedConnectionService.getStats() });
        } catch (error) {
          set({ error: messageOf(error, "Failed to fetch shared connection stats") });
        }
      },
    };
  },
  { key: "shared-connection-store", scope: "user-org" },
);
