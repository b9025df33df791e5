// The recorded runs shown in the "Query History" dialog, ten at a time.
import { mongoServiceClient, ABORTED_CODE, MongoServiceError } from "../../shared/localBackend/index.ts";
import { readListPage } from "../queryToolbar/savedQueries/pagedList.ts";
import type { QueryType, StageRecord } from "../queryToolbar/savedQueries/savedQueryService.ts";
import { createMemoryStore } from "../../shared/persistence/index.ts";

export const QUERY_HISTORY_TEXTS = {
  fetchFailed: "Failed to fetch history",
  fetchMoreFailed: "Failed to fetch more history",
  clearFailed: "Failed to clear history",
} as const;

export interface HistoryEntry {
  id: string;
  name?: string;
  description?: string;
  operation_type?: string;
  timestamp?: string;
  database?: string;
  collection?: string;
  connection_id?: string;
  filter?: unknown;
  projection?: unknown;
  sort?: unknown;
  stages?: StageRecord[];
  raw?: string;
}

export interface QueryHistoryState {
  history: HistoryEntry[];
  isLoading: boolean;
  hasNext: boolean;
  nextSkip: number;
  error: string | null;
  connectionId: string | null;
  queryType: QueryType | null;
  totalCount: number | null;
  pageSize: number;
  fetchHistory: (connectionId: string, type: QueryType, signal?: AbortSignal) => Promise<void>;
  fetchMoreHistory: () => Promise<void>;
  clearHistory: (connectionId: string) => Promise<void>;
  reset: () => void;
}

export const isCancelled = (error: unknown) =>
  (error instanceof MongoServiceError && error.code === ABORTED_CODE) || (error instanceof DOMException && error.name === "AbortError");

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

const EMPTY = { history: [], isLoading: false, hasNext: true, nextSkip: 0, error: null, connectionId: null, queryType: null, totalCount: null };

export const useQueryHistoryStore = createMemoryStore<QueryHistoryState>(
  (set, get) => {
    let request = 0;
    const fetchPage = async (skip: number, append: boolean, fallback: string, signal?: AbortSignal) => {
      const { connectionId, queryType, pageSize } = get();
      if (!connectionId) return;
      const mine = ++request;
      set({ isLoading: true, error: null });
      try {
        const reply = await mongoServiceClient.getQueryHistory(connectionId, { skip, limit: pageSize, ...(queryType ? { type: queryType } : {}) }, signal);
        if (mine !== request) return;
        const page = readListPage<HistoryEntry>(reply, skip, pageSize);
        set((state) => ({
          history: append ? [...state.history, ...page.entries] : page.entries,
          hasNext: page.hasNext,
          nextSkip: page.nextSkip,
          isLoading: false,
        }));
      } catch (error) {
        if (mine !== request) return;
        if (isCancelled(error)) {
          set({ isLoading: false });
          throw error;
        }
        set({ isLoading: false, error: messageOf(error, fallback) });
        throw error;
      }
    };
    return {
      ...EMPTY,
      pageSize: 10,
      fetchHistory: async (connectionId, type, signal) => {
        set({ connectionId, queryType: type });
        await fetchPage(0, false, QUERY_HISTORY_TEXTS.fetchFailed, signal);
      },
      fetchMoreHistory: async () => {
        const { isLoading, hasNext, nextSkip } = get();
        if (isLoading || !hasNext) return;
        await fetchPage(nextSkip, true, QUERY_HISTORY_TEXTS.fetchMoreFailed).catch(() => undefined);
      },
      clearHistory: async (connectionId) => {
        try {
          await mongoServiceClient.deleteQueryHistory(connectionId);
          set({ history: [], hasNext: false, nextSkip: 0, totalCount: null });
        } catch (error) {
          set({ error: messageOf(error, QUERY_HISTORY_TEXTS.clearFailed) });
          throw error;
        }
      },
      reset: () => {
        request++;
        set({ ...EMPTY });
      },
    };
  },
  { key: "query-history-store", scope: "user-org" },
);
