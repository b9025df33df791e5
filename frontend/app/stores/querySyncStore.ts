// The text side of each tab's query (the five fields of the collection view); the visual
// builder keeps its side beside it.
import { createPersistedStore, validateQuerySyncStore } from "./persistence/index.ts";

export interface TextQuery {
  query: string;
  projection: string;
  sort: string;
  limit: string;
  skip: string;
}

export interface TabQueryState {
  textQuery: TextQuery;
  visualQuery: { match: Record<string, unknown>; sort: unknown[]; projection: unknown[]; limit: string; skip: string };
  visualError: string | null;
  visualValidationError: string | null;
  lastChangedBy: "text" | "visual" | null;
  syncInProgress: boolean;
}

export const EMPTY_TEXT_QUERY: TextQuery = Object.freeze({ query: "{}", projection: "{}", sort: "{}", limit: "", skip: "" });

const freshState = (): TabQueryState => ({
  textQuery: { ...EMPTY_TEXT_QUERY },
  visualQuery: { match: {}, sort: [], projection: [], limit: "", skip: "" },
  visualError: null,
  visualValidationError: null,
  lastChangedBy: null,
  syncInProgress: false,
});

export interface QuerySyncState {
  tabStates: Record<string, TabQueryState>;
  getTabState: (tabId: string) => TabQueryState;
  initializeTabState: (tabId: string) => void;
  updateTextQuery: (tabId: string, change: Partial<TextQuery>) => void;
  resetQueries: (tabId: string) => void;
  clearTabState: (tabId: string) => void;
}

export const useQuerySyncStore = createPersistedStore<QuerySyncState>(
  (set, get) => ({
    tabStates: {},
    getTabState: (tabId) => get().tabStates[tabId] ?? freshState(),
    initializeTabState: (tabId) => {
      if (get().tabStates[tabId]) return;
      set({ tabStates: { ...get().tabStates, [tabId]: freshState() } });
    },
    updateTextQuery: (tabId, change) => {
      const current = get().getTabState(tabId);
      set({
        tabStates: {
          ...get().tabStates,
          [tabId]: { ...current, textQuery: { ...current.textQuery, ...change }, lastChangedBy: "text" },
        },
      });
    },
    resetQueries: (tabId) => set({ tabStates: { ...get().tabStates, [tabId]: freshState() } }),
    clearTabState: (tabId) => {
      set({ tabStates: Object.fromEntries(Object.entries(get().tabStates).filter(([id]) => id !== tabId)) });
    },
  }),
  { key: "query-sync-store", version: 1, scope: "user-org", persist: ["tabStates"], validate: validateQuerySyncStore },
);
