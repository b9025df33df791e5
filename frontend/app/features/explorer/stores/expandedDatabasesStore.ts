// Which databases the explorer shows expanded, as "connectionId:database" keys.
import { createPersistedStore, validateDatabasesStore } from "../../../shared/persistence/index.ts";

export function databaseKey(connectionId: string, database: string): string {
  return `${connectionId}:${database}`;
}

export interface DatabasesState {
  expandedDatabases: string[];
  addExpandedDatabase: (key: string) => void;
  removeExpandedDatabase: (key: string) => void;
  clearExpandedDatabases: () => void;
  removeExpandedDatabasesForConnection: (connectionId: string) => void;
}

export const useDatabasesStore = createPersistedStore<DatabasesState>(
  (set, get) => ({
    expandedDatabases: [],
    addExpandedDatabase: (key) => {
      if (!get().expandedDatabases.includes(key)) set({ expandedDatabases: [...get().expandedDatabases, key] });
    },
    removeExpandedDatabase: (key) => set({ expandedDatabases: get().expandedDatabases.filter((k) => k !== key) }),
    clearExpandedDatabases: () => set({ expandedDatabases: [] }),
    removeExpandedDatabasesForConnection: (connectionId) =>
      set({ expandedDatabases: get().expandedDatabases.filter((k) => !k.startsWith(`${connectionId}:`)) }),
  }),
  {
    key: "databases-store",
    version: 1,
    scope: "user-org",
    persist: ["expandedDatabases"],
    validate: validateDatabasesStore,
  },
);
