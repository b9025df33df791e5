// Each collection tab's query in its two forms: the text of the five fields and the visual
// builder's model. Whichever side changed last wins; 500 ms after a tab's last change the
// other side is rebuilt from it, and a text the builder cannot show is never overwritten.
import { createPersistedStore, validateQuerySyncStore } from "../../shared/persistence/index.ts";
import { emptyVisualQuery, textToVisual, visualToText, type VisualQuery } from "../visualQueryCodec/visualQueryCodec.ts";

export interface TextQuery {
  query: string;
  projection: string;
  sort: string;
  limit: string;
  skip: string;
}

export interface TabQueryState {
  textQuery: TextQuery;
  visualQuery: VisualQuery;
  visualError: string | null;
  visualValidationError: string | null;
  lastChangedBy: "text" | "visual" | null;
  syncInProgress: boolean;
}
export type QuerySyncTabState = TabQueryState;

export const EMPTY_TEXT_QUERY: TextQuery = Object.freeze({ query: "{}", projection: "{}", sort: "{}", limit: "", skip: "" });
export const SYNC_DELAY_MS = 500;
export const SYNC_WRITE_DEBOUNCE_MS = 1000;
export const SYNC_TEXTS = {
  textNotShown: "Edit this query in the text fields above.",
  visualIncomplete: "Complete the condition below. Your query will update when the value is valid.",
} as const;

const freshState = (): TabQueryState => ({
  textQuery: { ...EMPTY_TEXT_QUERY },
  visualQuery: emptyVisualQuery(),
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
  updateVisualQuery: (tabId: string, visualQuery: VisualQuery) => void;
  syncTextToVisual: (tabId: string) => void;
  syncVisualToText: (tabId: string) => void;
  resetQueries: (tabId: string) => void;
  setSyncInProgress: (tabId: string, syncing: boolean) => void;
  clearTabState: (tabId: string) => void;
}

export const useQuerySyncStore = createPersistedStore<QuerySyncState>(
  (set, get) => {
    const put = (tabId: string, change: Partial<TabQueryState>) => {
      const current = get().getTabState(tabId);
      set({ tabStates: { ...get().tabStates, [tabId]: { ...current, ...change } } });
    };
    return {
      tabStates: {},
      getTabState: (tabId) => get().tabStates[tabId] ?? freshState(),
      initializeTabState: (tabId) => {
        const existing = get().tabStates[tabId];
        if (!existing) set({ tabStates: { ...get().tabStates, [tabId]: freshState() } });
        else if (existing.visualError === undefined) put(tabId, { visualError: null, visualValidationError: null, lastChangedBy: "text" });
      },
      updateTextQuery: (tabId, change) => {
        const current = get().getTabState(tabId);
        if (current.syncInProgress) return;
        put(tabId, { textQuery: { ...current.textQuery, ...change }, visualError: null, visualValidationError: null, lastChangedBy: "text" });
      },
      updateVisualQuery: (tabId, visualQuery) => {
        const current = get().getTabState(tabId);
        if (current.syncInProgress || current.visualError !== null || current.lastChangedBy === "text") return;
        if (JSON.stringify(visualQuery) === JSON.stringify(current.visualQuery)) return;
        put(tabId, { visualQuery, visualValidationError: null, lastChangedBy: "visual" });
      },
      syncTextToVisual: (tabId) => {
        const current = get().getTabState(tabId);
        if (current.lastChangedBy !== "text" || current.syncInProgress) return;
        put(tabId, { syncInProgress: true });
        const { query, projection, sort, limit, skip } = current.textQuery;
        const read = textToVisual(query, projection, sort, limit, skip);
        put(tabId, {
          ...(read.ok ? { visualQuery: read.value, visualError: null, visualValidationError: null } : { visualError: read.error || SYNC_TEXTS.textNotShown }),
          syncInProgress: false,
          lastChangedBy: null,
        });
      },
      syncVisualToText: (tabId) => {
        const current = get().getTabState(tabId);
        if (current.lastChangedBy !== "visual" || current.visualError !== null || current.syncInProgress) return;
        put(tabId, { syncInProgress: true });
        const written = visualToText(current.visualQuery);
        put(tabId, {
          ...(written.ok
            ? {
                textQuery: { query: written.value.query, projection: written.value.projection, sort: written.value.sort, limit: written.value.pageSize, skip: written.value.skip },
                visualValidationError: null,
              }
            : { visualValidationError: written.error || SYNC_TEXTS.visualIncomplete }),
          syncInProgress: false,
          lastChangedBy: null,
        });
      },
      resetQueries: (tabId) => set({ tabStates: { ...get().tabStates, [tabId]: freshState() } }),
      setSyncInProgress: (tabId, syncing) => put(tabId, { syncInProgress: syncing }),
      clearTabState: (tabId) => {
        cancelSync(tabId);
        set({ tabStates: Object.fromEntries(Object.entries(get().tabStates).filter(([id]) => id !== tabId)) });
      },
    };
  },
  {
    key: "query-sync-store",
    version: 1,
    scope: "user-org",
    persist: ["tabStates"],
    mergeByEntry: ["tabStates"],
    debounceMs: SYNC_WRITE_DEBOUNCE_MS,
    validate: validateQuerySyncStore,
  },
);

// One pending sync per tab, re-armed by each change of that tab's state.
const pendingSyncs = new Map<string, ReturnType<typeof setTimeout>>();

function cancelSync(tabId: string) {
  const timer = pendingSyncs.get(tabId);
  if (timer !== undefined) clearTimeout(timer);
  pendingSyncs.delete(tabId);
}

function armSync(tabId: string) {
  cancelSync(tabId);
  pendingSyncs.set(
    tabId,
    setTimeout(() => {
      pendingSyncs.delete(tabId);
      const store = useQuerySyncStore.getState();
      const state = store.tabStates[tabId];
      if (state?.lastChangedBy === "text") store.syncTextToVisual(tabId);
      else if (state?.lastChangedBy === "visual") store.syncVisualToText(tabId);
    }, SYNC_DELAY_MS),
  );
}

useQuerySyncStore.subscribe((state, previous) => {
  if (state.tabStates === previous.tabStates) return;
  for (const [tabId, tabState] of Object.entries(state.tabStates)) if (tabState !== previous.tabStates[tabId]) armSync(tabId);
  for (const tabId of Object.keys(previous.tabStates)) if (!Object.hasOwn(state.tabStates, tabId)) cancelSync(tabId);
});

if (typeof window !== "undefined") {
  window.addEventListener("pagehide", () => {
    for (const tabId of [...pendingSyncs.keys()]) cancelSync(tabId);
  });
}
