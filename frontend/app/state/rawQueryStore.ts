// The last executed query of each tab, kept to re-run or export it.
import { createPersistedStore, validateRawQueryStore } from "../shared/persistence/index.ts";

export type RawQueryType = "query" | "aggregation" | "shell" | "sql";

export interface RawQueryEntry {
  type: RawQueryType;
  dbName: string;
  collectionName: string;
  parsedQuery: Record<string, unknown>;
  executedAt: number;
  rawBackup?: string;
  encodedQuery?: string;
}

export type RawQueryInput = Omit<RawQueryEntry, "executedAt">;

export interface RawQueryState {
  queries: Record<string, RawQueryEntry>;
  isExporting: boolean;
  setParsedQuery: (tabId: string, query: RawQueryInput) => void;
  getByCollection: (dbName: string, collectionName: string) => RawQueryEntry[];
  getRawQuery: (tabId: string) => RawQueryEntry | null;
  removeQuery: (tabId: string) => void;
  updateQueryTimestamp: (tabId: string) => void;
  startExport: () => void;
  endExport: () => void;
}

// While an export runs, the query it works from must not change under it.
export const useRawQueryStore = createPersistedStore<RawQueryState>(
  (set, get) => ({
    queries: {},
    isExporting: false,
    setParsedQuery: (tabId, query) => {
      const { isExporting, queries } = get();
      if (isExporting && queries[tabId]) return;
      set({ queries: { ...queries, [tabId]: { ...query, executedAt: Date.now() } } });
    },
    getByCollection: (dbName, collectionName) =>
      Object.values(get().queries).filter((entry) => entry.dbName === dbName && entry.collectionName === collectionName),
    getRawQuery: (tabId) => get().queries[tabId] ?? null,
    removeQuery: (tabId) => {
      const { isExporting, queries } = get();
      if (isExporting || !queries[tabId]) return;
      const rest = { ...queries };
      delete rest[tabId];
      set({ queries: rest });
    },
    updateQueryTimestamp: (tabId) => {
      const { isExporting, queries } = get();
      const entry = queries[tabId];
      if (isExporting || !entry) return;
      set({ queries: { ...queries, [tabId]: { ...entry, executedAt: Date.now() } } });
    },
    startExport: () => set({ isExporting: true }),
    endExport: () => set({ isExporting: false }),
  }),
  {
    key: "raw-query-store",
    version: 1,
    scope: "user-org",
    persist: ["queries"],
    mergeByEntry: ["queries"],
    validate: validateRawQueryStore,
  },
);
