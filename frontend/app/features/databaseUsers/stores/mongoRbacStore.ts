// Users and roles per RBAC tab: the tab's connection and database, the page of roles and users
// it shows, and what went wrong. Nothing here outlives the tab.
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { classifyRbacError, type RbacErrorKind, type RbacOperation } from "../api/classify.ts";
import { MongoRbacService } from "../api/mongoRbacService.ts";
import type { ListMetadata, MongoRole, MongoUser, RoleDefinition, RoleFilter, RoleRef, UserDefinition } from "../api/records.ts";
import { readMutation, readRoles, readUsers, type Mutation } from "../api/replies.ts";
import { registerConnectionCleanup } from "../../../state/connectionStore.ts";
import { createMemoryStore } from "../../../shared/persistence/index.ts";
import { registerTabCleanup } from "../../../state/tabsStore.ts";

export const DEFAULT_TAB = "default";
export const PAGE_SIZE = 5;

export const CONTEXT_MISSING = {
  fetchRoles: "Connection context not set for fetching roles",
  fetchUsers: "Connection context not set for fetching users",
  createRole: "Connection context not set for creating role",
  updateRole: "Connection context not set for updating role",
  deleteRole: "Connection context not set for deleting role",
  createUser: "Connection context not set for creating user",
  deleteUser: "Connection context not set for deleting user",
  updateUserRoles: "Connection context not set for updating user roles",
} as const;

export interface RbacTabData {
  roles: MongoRole[];
  users: MongoUser[];
  currentConnectionId: string | null;
  currentDbContext: string | null;
  loading: boolean;
  error: string | null;
  errorKind: RbacErrorKind | null;
  metadata: ListMetadata;
}

export interface FetchState {
  loading: boolean;
  pending: boolean;
}

export interface MongoRbacState {
  availableDatabases: string[];
  tabData: Record<string, RbacTabData>;
  fetchState: Record<string, FetchState>;
  initializeTabData: (tab?: string) => void;
  cleanupTab: (tab?: string) => void;
  setContext: (connectionId: string, database: string, tab?: string) => void;
  setAvailableDatabases: (names: string[]) => void;
  clearError: (tab?: string) => void;
  getCurrentTabData: (tab?: string) => RbacTabData;
  resetConnection: (connectionId: string) => void;
  fetchRoles: (filter?: RoleFilter, force?: boolean, tab?: string, skip?: number, limit?: number) => Promise<void>;
  fetchUsers: (force?: boolean, tab?: string, skip?: number, limit?: number) => Promise<void>;
  fetchRolesForDatabase: (connectionId: string, database: string) => Promise<string[]>;
  createRole: (definition: RoleDefinition, tab?: string) => Promise<unknown | null>;
  updateRole: (name: string, definition: RoleDefinition, tab?: string) => Promise<unknown | null>;
  deleteRole: (name: string, tab?: string, filter?: RoleFilter) => Promise<boolean>;
  createUser: (definition: UserDefinition, tab?: string) => Promise<unknown | null>;
  deleteUser: (name: string, tab?: string) => Promise<boolean>;
  updateUserRoles: (name: string, roles: RoleRef[], tab?: string) => Promise<unknown | boolean>;
}

const emptyMetadata = (): ListMetadata => ({ totalCount: 0, hasNext: false, nextSkip: null });

export const emptyTabData = (): RbacTabData => ({
  roles: [],
  users: [],
  currentConnectionId: null,
  currentDbContext: null,
  loading: false,
  error: null,
  errorKind: null,
  metadata: emptyMetadata(),
});

const EMPTY_TAB: RbacTabData = Object.freeze(emptyTabData()) as RbacTabData;

type Context = { connectionId: string; database: string };

const without = <T>(map: Record<string, T>, key: string): Record<string, T> =>
  Object.fromEntries(Object.entries(map).filter(([k]) => k !== key));

export const useMongoRbacStore = createMemoryStore<MongoRbacState>(
  (set, get) => {
    const patch = (tab: string, change: Partial<RbacTabData>) =>
      set({ tabData: { ...get().tabData, [tab]: { ...(get().tabData[tab] ?? emptyTabData()), ...change } } });

    const contextOf = (tab: string): Context | null => {
      const data = get().tabData[tab];
      return data?.currentConnectionId && data.currentDbContext
        ? { connectionId: data.currentConnectionId, database: data.currentDbContext }
        : null;
    };
    // A reply that arrives after the tab moved to another context, or was closed, is dropped.
    const stillOn = (tab: string, context: Context) => {
      const now = contextOf(tab);
      return !!now && now.connectionId === context.connectionId && now.database === context.database;
    };

    const setFetch = (tab: string, state: FetchState) => set({ fetchState: { ...get().fetchState, [tab]: state } });
    const pendingRoles = new Map<string, { filter: RoleFilter; skip: number; limit: number }>();

    const fail = (tab: string, error: unknown, operation: RbacOperation, database: string) => {
      const { kind, message } = classifyRbacError(error, operation, database);
      patch(tab, { loading: false, error: message, errorKind: kind });
    };

    // Runs one change: needs the context, reports the failure in the tab, refreshes on success.
    // A reply that does not read as done fails like a thrown error, through the same classifier.
    const change = async (
      tab: string,
      mutation: Mutation,
      call: (context: Context) => Promise<unknown>,
      refresh: () => Promise<void>,
    ): Promise<{ ok: true; reply: unknown } | { ok: false }> => {
      const context = contextOf(tab);
      if (!context) {
        patch(tab, { error: CONTEXT_MISSING[mutation], errorKind: "request_failed" });
        return { ok: false };
      }
      patch(tab, { loading: true });
      try {
        const reply = await call(context);
        const read = readMutation(mutation, reply);
        if (!read.ok) {
          fail(tab, new Error(read.message), mutation, context.database);
          return { ok: false };
        }
        patch(tab, { loading: false, error: null, errorKind: null });
        await refresh();
        return { ok: true, reply };
      } catch (error) {
        fail(tab, error, mutation, context.database);
        return { ok: false };
      }
    };

    return {
      availableDatabases: [],
      tabData: {},
      fetchState: {},

      initializeTabData: (tab = DEFAULT_TAB) => {
        if (!get().tabData[tab]) set({ tabData: { ...get().tabData, [tab]: emptyTabData() } });
      },
      cleanupTab: (tab = DEFAULT_TAB) => {
        set({ tabData: without(get().tabData, tab), fetchState: without(get().fetchState, tab) });
      },
      setContext: (connectionId, database, tab = DEFAULT_TAB) =>
        patch(tab, {
          currentConnectionId: connectionId,
          currentDbContext: database,
          roles: [],
          users: [],
          error: null,
          errorKind: null,
          metadata: emptyMetadata(),
        }),
      setAvailableDatabases: (names) => set({ availableDatabases: [...names] }),
      clearError: (tab = DEFAULT_TAB) => patch(tab, { error: null, errorKind: null }),
      getCurrentTabData: (tab = DEFAULT_TAB) => get().tabData[tab] ?? EMPTY_TAB,
      resetConnection: (connectionId) => {
        const tabData = { ...get().tabData };
        for (const [tab, data] of Object.entries(tabData)) {
          if (data.currentConnectionId === connectionId) tabData[tab] = emptyTabData();
        }
        set({ tabData, availableDatabases: [] });
      },

      fetchRoles: async (filter = "all", force = false, tab = DEFAULT_TAB, skip = 0, limit = PAGE_SIZE) => {
        const context = contextOf(tab);
        if (!context) {
          patch(tab, { error: CONTEXT_MISSING.fetchRoles, errorKind: "request_failed" });
          return;
        }
        const state = get().fetchState[tab];
        if (state?.loading || state?.pending) {
          // a forced fetch (the refresh after a change) runs once the one in flight is done
          if (force) pendingRoles.set(tab, { filter, skip, limit });
          if (force && state.loading) setFetch(tab, { loading: true, pending: true });
          return;
        }
        setFetch(tab, { loading: true, pending: false });
        patch(tab, { loading: true });
        try {
          const reply = await MongoRbacService.listRoles(context.connectionId, context.database, filter, skip, limit);
          if (!stillOn(tab, context)) return;
          const read = readRoles(reply);
          if (!read.ok) {
            patch(tab, { roles: [] });
            fail(tab, new Error(read.message), "listRoles", context.database);
            return;
          }
          const { items, metadata } = read.value;
          patch(tab, {
            loading: false,
            roles: items,
            error: null,
            errorKind: null,
            metadata: metadata ?? { totalCount: items.length, hasNext: false, nextSkip: null },
          });
        } catch (error) {
          if (!stillOn(tab, context)) return;
          patch(tab, { roles: [] });
          fail(tab, error, "listRoles", context.database);
        } finally {
          if (get().fetchState[tab]) setFetch(tab, { loading: false, pending: false });
          const next = pendingRoles.get(tab);
          pendingRoles.delete(tab);
          if (next && get().tabData[tab]) await get().fetchRoles(next.filter, true, tab, next.skip, next.limit);
        }
      },

      // users have no guard against overlapping fetches, so forcing changes nothing
      // eslint-disable-next-line @typescript-eslint/no-unused-vars
      fetchUsers: async (_force = false, tab = DEFAULT_TAB, skip = 0, limit = PAGE_SIZE) => {
        const context = contextOf(tab);
        if (!context) {
          patch(tab, { error: CONTEXT_MISSING.fetchUsers, errorKind: "request_failed" });
          return;
        }
        patch(tab, { loading: true });
        try {
          const reply = await MongoRbacService.listUsers(context.connectionId, context.database, skip, limit);
          if (!stillOn(tab, context)) return;
          const read = readUsers(reply);
          if (!read.ok) {
            patch(tab, { users: [] });
            fail(tab, new Error(read.message), "listUsers", context.database);
            return;
          }
          const { items, metadata } = read.value;
          patch(tab, {
            loading: false,
            users: items,
            error: null,
            errorKind: null,
            metadata: metadata ?? { totalCount: items.length, hasNext: false, nextSkip: null },
          });
        } catch (error) {
          if (!stillOn(tab, context)) return;
          patch(tab, { users: [] });
          fail(tab, error, "listUsers", context.database);
        }
      },

      fetchRolesForDatabase: async (connectionId, database) => {
        try {
          const names = await mongoServiceClient.getRoleList(connectionId, database);
          return Array.isArray(names) ? names.filter((name): name is string => typeof name === "string") : [];
        } catch {
          return [];
        }
      },

      createRole: async (definition, tab = DEFAULT_TAB) => {
        const done = await change(
          tab,
          "createRole",
          (c) => MongoRbacService.createRole(c.connectionId, c.database, definition),
          () => get().fetchRoles("all", true, tab, 0, PAGE_SIZE),
        );
        return done.ok ? done.reply : null;
      },
      updateRole: async (name, definition, tab = DEFAULT_TAB) => {
        const done = await change(
          tab,
          "updateRole",
          (c) => MongoRbacService.updateRole(c.connectionId, c.database, name, definition),
          () => get().fetchRoles("all", true, tab, 0, PAGE_SIZE),
        );
        return done.ok ? done.reply : null;
      },
      deleteRole: async (name, tab = DEFAULT_TAB, filter = "all") => {
        const done = await change(
          tab,
          "deleteRole",
          (c) => MongoRbacService.deleteRole(c.connectionId, c.database, name),
          () => get().fetchRoles(filter, true, tab, 0, PAGE_SIZE),
        );
        return done.ok;
      },
      createUser: async (definition, tab = DEFAULT_TAB) => {
        const done = await change(
          tab,
          "createUser",
          (c) => MongoRbacService.createUser(c.connectionId, c.database, definition),
          () => get().fetchUsers(true, tab, 0, PAGE_SIZE),
        );
        return done.ok ? done.reply : null;
      },
      deleteUser: async (name, tab = DEFAULT_TAB) => {
        const done = await change(
          tab,
          "deleteUser",
          (c) => MongoRbacService.deleteUser(c.connectionId, c.database, name),
          () => get().fetchUsers(true, tab, 0, PAGE_SIZE),
        );
        return done.ok;
      },
      updateUserRoles: async (name, roles, tab = DEFAULT_TAB) => {
        const done = await change(
          tab,
          "updateUserRoles",
          (c) => MongoRbacService.updateUserRoles(c.connectionId, c.database, name, roles),
          () => get().fetchUsers(true, tab, 0, PAGE_SIZE),
        );
        if (!done.ok) return false;
        const empty = done.reply === null || done.reply === undefined || (typeof done.reply === "object" && Object.keys(done.reply).length === 0);
        return empty ? true : done.reply;
      },
    };
  },
  { key: "mongo-rbac-store", scope: "user-org" },
);

// A closed connection leaves its RBAC tabs without context; a closed tab takes its data along,
// and the connection's entries too once no other RBAC tab uses it.
registerConnectionCleanup({ connectionClosed: (id) => useMongoRbacStore.getState().resetConnection(id) });
registerTabCleanup("mongodb-rbac", (tab, others) => {
  const store = useMongoRbacStore.getState();
  store.cleanupTab(tab.id);
  if (!others.some((other) => other.type === "mongodb-rbac" && other.connectionId === tab.connectionId)) {
    store.resetConnection(tab.connectionId);
  }
});
