// A collection's indexes per index tab: its context, the last lists and the load generation
// that keeps an older, slower load from overwriting a newer one.
import { errorMessageOf, mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { createMemoryStore } from "../../../shared/persistence/index.ts";

// Besides the kinds the dialog offers, a listed index may carry others ("hashed", "2d").
export type IndexKeyKind = 1 | -1 | "text" | "2dsphere" | "hashed" | (string & {});

/** One field of an index key. Keys are lists, never objects: an object would put names such as "0" first. */
export type IndexKey = [field: string, kind: IndexKeyKind];

export interface IndexInfo {
  name: string;
  key_pattern: IndexKey[];
  unique: boolean;
  sparse: boolean;
  background: boolean;
  expireAfterSeconds: number | null;
}

export interface IndexStats {
  name: string;
  type: string;
  properties: string;
  size: string;
  usage: string;
}

export interface IndexSpec {
  keys: IndexKey[];
  name?: string;
  unique: boolean;
  sparse: boolean;
  background: boolean;
  expireAfterSeconds?: number;
}

// A backend may send the key as an object (whose integer-like names JSON.parse has already
// moved first); the list form keeps the index's order.
function withKeyList(index: IndexInfo): IndexInfo {
  const pattern: unknown = index.key_pattern;
  if (Array.isArray(pattern)) return index;
  const entries = pattern !== null && typeof pattern === "object" ? Object.entries(pattern as Record<string, IndexKeyKind>) : [];
  return { ...index, key_pattern: entries };
}

export interface IndexTabData {
  indexes: IndexInfo[];
  indexStats: IndexStats[];
  connectionId: string;
  database: string;
  collection: string;
  loading: boolean;
  error: string | null;
  loadGeneration: number;
}

export const CONTEXT_NOT_SET = "Connection context not set";

export interface IndexManagementState {
  tabData: Record<string, IndexTabData>;
  setContext: (tabId: string, connectionId: string, database: string, collection: string) => void;
  loadIndexes: (tabId: string) => Promise<void>;
  createIndex: (tabId: string, spec: IndexSpec) => Promise<unknown>;
  dropIndex: (tabId: string, name: string) => Promise<void>;
  cleanupTab: (tabId: string) => void;
}

const emptyTab = (): IndexTabData => ({
  indexes: [],
  indexStats: [],
  connectionId: "",
  database: "",
  collection: "",
  loading: false,
  error: null,
  loadGeneration: 0,
});

const hasContext = (data: IndexTabData | undefined): data is IndexTabData =>
  !!data && !!data.connectionId && !!data.database && !!data.collection;

export const useIndexManagementStore = createMemoryStore<IndexManagementState>(
  (set, get) => {
    const patch = (tabId: string, change: Partial<IndexTabData>) =>
      set({ tabData: { ...get().tabData, [tabId]: { ...(get().tabData[tabId] ?? emptyTab()), ...change } } });

    // Sends a change, then reloads both lists; a failure is stored and passed on.
    const change = async <T>(tabId: string, send: (data: IndexTabData) => Promise<T>): Promise<T> => {
      const data = get().tabData[tabId];
      if (!hasContext(data)) throw new Error(CONTEXT_NOT_SET);
      patch(tabId, { loading: true });
      try {
        const reply = await send(data);
        await get().loadIndexes(tabId);
        // the explorer shows a count per collection; it must not go stale behind this tab
        await useConnectionStore.getState().fetchIndexCount(data.connectionId, data.database, data.collection).catch(() => undefined);
        return reply;
      } catch (error) {
        patch(tabId, { error: errorMessageOf(error), loading: false });
        throw error;
      }
    };

    return {
      tabData: {},

      setContext: (tabId, connectionId, database, collection) =>
        patch(tabId, { connectionId, database, collection, error: null }),

      loadIndexes: async (tabId) => {
        const data = get().tabData[tabId];
        if (!hasContext(data)) {
          patch(tabId, { error: CONTEXT_NOT_SET });
          return;
        }
        const generation = data.loadGeneration + 1;
        patch(tabId, { loadGeneration: generation, loading: true, error: null });
        const current = () => get().tabData[tabId]?.loadGeneration === generation;
        try {
          const { connectionId, database, collection } = data;
          const [indexes, indexStats] = await Promise.all([
            mongoServiceClient.listIndexes(connectionId, database, collection),
            mongoServiceClient.listIndexStats(connectionId, database, collection, true),
          ]);
          if (!current()) return;
          patch(tabId, {
            indexes: Array.isArray(indexes) ? indexes.map(withKeyList) : [],
            indexStats: Array.isArray(indexStats) ? indexStats : [],
            loading: false,
          });
        } catch (error) {
          if (!current()) return;
          patch(tabId, { error: errorMessageOf(error), loading: false });
        }
      },

      createIndex: (tabId, spec) =>
        change(tabId, (data) =>
          mongoServiceClient.createIndex(data.connectionId, data.database, data.collection, spec as unknown as Record<string, unknown>),
        ),

      dropIndex: async (tabId, name) => {
        await change(tabId, (data) => mongoServiceClient.dropIndex(data.connectionId, data.database, data.collection, name));
      },

      cleanupTab: (tabId) => {
        const rest = { ...get().tabData };
        delete rest[tabId];
        set({ tabData: rest });
      },
    };
  },
  { key: "index-management-store", scope: "user-org" },
);
