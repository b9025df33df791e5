// The open work tabs of the workspace, and the clean-up after a closed one.
import { nanoid } from "nanoid";
import { mongoServiceClient } from "../shared/localBackend/index.ts";
import { createPersistedStore, validateTabsStore, type TAB_TYPES } from "../shared/persistence/index.ts";

export type TabType = (typeof TAB_TYPES)[number];

export interface WorkTab {
  id: string;
  type: TabType;
  title: string;
  connectionId: string;
  database: string;
  collection: string;
  icon: string;
  shellQuery?: string;
  skipConnection?: boolean;
  url?: string;
  isLoading?: boolean;
}

export type NewTab = Omit<WorkTab, "id" | "icon"> & { icon?: string };

export const DEFAULT_TAB_ICON = "/code.svg";

const TYPE_ICONS: Partial<Record<TabType, string>> = {
  collection: "/nav-icons/collection.svg",
  aggregation: "/nav-icons/aggregate.svg",
  shell: "/nav-icons/m-shell.svg",
  "realtime-shell": "/nav-icons/m-shell.svg",
  indexes: "/nav-icons/filter.svg",
  import: "/nav-icons/import.svg",
  roles: "/nav-icons/mongodb-rbac.svg",
  "mongodb-roles": "/nav-icons/mongodb-rbac.svg",
  "mongodb-rbac": "/nav-icons/mongodb-rbac.svg",
  "shared-connection": "/nav-icons/share.svg",
  "shared-connection-all": "/nav-icons/share.svg",
  "external-url": "/nav-icons/report.svg",
  "sql-to-mongo": "/nav-icons/database.svg",
  "schema-analyzer": "/nav-icons/schema.svg",
};

export function defaultTabIcon(type: string): string {
  return TYPE_ICONS[type as TabType] ?? DEFAULT_TAB_ICON;
}

/**
 * What a closed tab leaves behind in other stores. The stores that keep per-tab state
 * (query sync, command history, terminal output, indexes, import, roles, result views)
 * register their own clean-up here, so closing a tab never needs to know them all.
 * `others` are the tabs that remain open.
 */
export type TabCleanup = (tab: WorkTab, others: readonly WorkTab[]) => void | Promise<void>;

const cleanups = new Map<string, Set<TabCleanup>>();
export const ANY_TAB_TYPE = "*";

export function registerTabCleanup(type: TabType | typeof ANY_TAB_TYPE, cleanup: TabCleanup): () => void {
  const set = cleanups.get(type) ?? new Set<TabCleanup>();
  set.add(cleanup);
  cleanups.set(type, set);
  return () => set.delete(cleanup);
}

const SHELL_TYPES: readonly string[] = ["shell", "realtime-shell"];

function disconnectShell(tab: WorkTab, keepalive = false): Promise<unknown> {
  return mongoServiceClient.disconnectShellConnection(tab.connectionId, tab.id, keepalive);
}

/** Runs every clean-up for a tab; failures never block closing it. */
function runCleanup(tab: WorkTab, others: readonly WorkTab[]): void {
  const run = (work: () => unknown) => {
    try {
      void Promise.resolve(work()).catch(() => undefined);
    } catch {
      // a clean-up failure leaves only stale state behind
    }
  };
  for (const cleanup of cleanups.get(ANY_TAB_TYPE) ?? []) run(() => cleanup(tab, others));
  if (!tab.connectionId) return;
  if (SHELL_TYPES.includes(tab.type)) run(() => disconnectShell(tab));
  for (const cleanup of cleanups.get(tab.type) ?? []) run(() => cleanup(tab, others));
}

export interface TabsState {
  tabs: WorkTab[];
  activeTabId: string | null;
  addTab: (tab: NewTab) => string;
  removeTab: (id: string) => void;
  setActiveTab: (id: string | null) => void;
  setTabLoading: (id: string, loading: boolean) => void;
  updateTab: (id: string, change: Partial<Omit<WorkTab, "id">>) => void;
  reorderTabs: (from: number, to: number) => void;
  removeTabsByConnectionId: (connectionId: string) => void;
  removeTabsByCollection: (connectionId: string, database: string, collection: string) => void;
  closeAllConnections: () => void;
  clearAllTabs: () => void;
  disconnectAllShellConnections: (options?: { keepalive?: boolean }) => Promise<void>;
  forceCleanupTab: (id: string) => void;
  cleanupAllTabs: () => void;
}

function removeWhere(state: TabsState, drop: (tab: WorkTab) => boolean): Partial<TabsState> {
  const remaining = state.tabs.filter((tab) => !drop(tab));
  for (const tab of state.tabs) if (drop(tab)) runCleanup(tab, remaining);
  const activeKept = remaining.some((tab) => tab.id === state.activeTabId);
  return { tabs: remaining, activeTabId: activeKept ? state.activeTabId : (remaining.at(-1)?.id ?? null) };
}

export const useTabsStore = createPersistedStore<TabsState>(
  (set, get) => ({
    tabs: [],
    activeTabId: null,
    addTab: (tab) => {
      const id = nanoid();
      const icon = tab.icon || defaultTabIcon(tab.type);
      set({ tabs: [...get().tabs, { ...tab, id, icon }], activeTabId: id });
      return id;
    },
    removeTab: (id) => {
      if (!get().tabs.some((tab) => tab.id === id)) return;
      set(removeWhere(get(), (tab) => tab.id === id));
    },
    setActiveTab: (id) => set({ activeTabId: id }),
    setTabLoading: (id, loading) =>
      set({ tabs: get().tabs.map((tab) => (tab.id === id ? { ...tab, isLoading: loading } : tab)) }),
    updateTab: (id, change) => set({ tabs: get().tabs.map((tab) => (tab.id === id ? { ...tab, ...change, id } : tab)) }),
    reorderTabs: (from, to) => {
      const tabs = [...get().tabs];
      if (from < 0 || from >= tabs.length || to < 0 || to >= tabs.length || from === to) return;
      const [moved] = tabs.splice(from, 1);
      tabs.splice(to, 0, moved as WorkTab);
      set({ tabs });
    },
    removeTabsByConnectionId: (connectionId) => set(removeWhere(get(), (tab) => tab.connectionId === connectionId)),
    removeTabsByCollection: (connectionId, database, collection) =>
      set(
        removeWhere(
          get(),
          (tab) => tab.connectionId === connectionId && tab.database === database && tab.collection === collection,
        ),
      ),
    closeAllConnections: () => set(removeWhere(get(), () => true)),
    clearAllTabs: () => {
      get().cleanupAllTabs();
      set({ tabs: [], activeTabId: null });
    },
    disconnectAllShellConnections: async (options = {}) => {
      const shells = get().tabs.filter((tab) => SHELL_TYPES.includes(tab.type) && tab.connectionId);
      await Promise.allSettled(shells.map((tab) => disconnectShell(tab, options.keepalive)));
    },
    forceCleanupTab: (id) => {
      const tab = get().tabs.find((t) => t.id === id);
      if (tab) runCleanup(tab, get().tabs.filter((t) => t.id !== id));
    },
    cleanupAllTabs: () => {
      for (const tab of get().tabs) runCleanup(tab, []);
    },
  }),
  {
    key: "tabs-store",
    version: 1,
    scope: "user-org",
    persist: ["tabs", "activeTabId"],
    validate: validateTabsStore,
  },
);

/** The shell sessions of open tabs end with the page, as far as the page can still send. */
export function installShellDisconnectAtUnload(): () => void {
  const onUnload = () => void useTabsStore.getState().disconnectAllShellConnections({ keepalive: true });
  window.addEventListener("beforeunload", onUnload);
  return () => window.removeEventListener("beforeunload", onUnload);
}
