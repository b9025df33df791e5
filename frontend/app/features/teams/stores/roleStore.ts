// Custom team roles per cloud connection, keyed by the cloud's id of the connection.
import { roleService, type RoleBody, type TeamRole } from "../api/teamServices.ts";
import { toCloudConnectionId } from "../api/connectionIds.ts";
import { createMemoryStore } from "../../../shared/persistence/index.ts";
import { messageOf, requireOrganization } from "./teamOrganization.ts";

export const NO_CONNECTION = "No connection selected";

export interface RoleState {
  rolesByConnection: Record<string, TeamRole[]>;
  loading: boolean;
  error: string | null;
  selectedRole: TeamRole | null;
  currentConnectionId: string | null;
  getRolesForConnection: (id: string) => TeamRole[];
  clearRolesForConnection: (id: string) => void;
  fetchRoles: (id: string) => Promise<TeamRole[]>;
  createRole: (body: RoleBody) => Promise<TeamRole>;
  updateRole: (id: string, body: RoleBody) => Promise<TeamRole>;
  deleteRole: (id: string) => Promise<void>;
  selectRole: (role: TeamRole | null) => void;
  clearError: () => void;
  setCurrentConnectionId: (id: string | null) => void;
}

export const useRoleStore = createMemoryStore<RoleState>(
  (set, get) => {
    const current = () => {
      const id = get().currentConnectionId;
      if (!id) throw new Error(NO_CONNECTION);
      return id;
    };
    return {
      rolesByConnection: {},
      loading: false,
      error: null,
      selectedRole: null,
      currentConnectionId: null,
      getRolesForConnection: (id) => get().rolesByConnection[toCloudConnectionId(id)] ?? [],
      clearRolesForConnection: (id) => {
        const rest = { ...get().rolesByConnection };
        delete rest[toCloudConnectionId(id)];
        set({ rolesByConnection: rest });
      },
      fetchRoles: async (id) => {
        requireOrganization();
        const canonical = toCloudConnectionId(id);
        set({ loading: true, error: null, currentConnectionId: canonical });
        try {
          const roles = await roleService.getRoles(canonical);
          set({ rolesByConnection: { ...get().rolesByConnection, [canonical]: roles }, loading: false });
          return roles;
        } catch (error) {
          set({ loading: false, error: messageOf(error, "Failed to fetch roles") });
          throw error;
        }
      },
      createRole: async (body) => {
        requireOrganization();
        const id = current();
        const role = await roleService.createRole({ ...body, connectionId: id });
        set({ rolesByConnection: { ...get().rolesByConnection, [id]: [...(get().rolesByConnection[id] ?? []), role] } });
        return role;
      },
      updateRole: async (roleId, body) => {
        requireOrganization();
        const id = current();
        const role = await roleService.updateRole(roleId, body);
        const list = (get().rolesByConnection[id] ?? []).map((entry) => (entry.id === roleId ? role : entry));
        set({ rolesByConnection: { ...get().rolesByConnection, [id]: list }, selectedRole: get().selectedRole?.id === roleId ? role : get().selectedRole });
        return role;
      },
      deleteRole: async (roleId) => {
        requireOrganization();
        const id = current();
        await roleService.deleteRole(roleId);
        const list = (get().rolesByConnection[id] ?? []).filter((entry) => entry.id !== roleId);
        set({ rolesByConnection: { ...get().rolesByConnection, [id]: list }, selectedRole: get().selectedRole?.id === roleId ? null : get().selectedRole });
      },
      selectRole: (role) => set({ selectedRole: role }),
      clearError: () => set({ error: null }),
      setCurrentConnectionId: (id) => set({ currentConnectionId: id === null ? null : toCloudConnectionId(id) }),
    };
  },
  { key: "role-store", scope: "user-org" },
);
