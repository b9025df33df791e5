// The saved queries shown in the "Load Saved Query" dialog, one page of five at a time.
import { readListPage } from "../queryToolbar/savedQueries/pagedList.ts";
import { SavedQueryService, type QueryType, type SavedQuery, type SavedQueryBody } from "../queryToolbar/savedQueries/savedQueryService.ts";
import { toast } from "../../shared/toast/toastCenter.ts";
import { createMemoryStore } from "../../shared/persistence/index.ts";

export const QUERY_PERSIST_TEXTS = {
  fetchFailed: "Failed to fetch queries",
  fetchMoreFailed: "Failed to fetch more queries",
  deletedTitle: "Query deleted",
  deletedDescription: "The query has been successfully deleted.",
  deleteFailedTitle: "Delete failed",
  deleteFailedDescription: "Failed to delete the query.",
} as const;

export interface QueryPersistState {
  savedQueries: SavedQuery[];
  loading: boolean;
  saving: boolean;
  error: string | null;
  hasNext: boolean;
  nextSkip: number;
  totalCount: number | null;
  pageSize: number;
  connectionId: string | null;
  queryType: QueryType | null;
  initializeQueries: (type: QueryType, connectionId: string | null) => void;
  loadQueries: (type: QueryType, connectionId: string | null) => Promise<void>;
  fetchMoreQueries: () => Promise<void>;
  saveQuery: (body: SavedQueryBody) => Promise<SavedQuery>;
  updateQuery: (id: string, body: SavedQueryBody) => Promise<SavedQuery>;
  deleteQuery: (id: string) => Promise<void>;
}

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

const putEntry = (list: SavedQuery[], entry: SavedQuery) =>
  list.some((q) => q.id === entry.id) ? list.map((q) => (q.id === entry.id ? entry : q)) : [entry, ...list];

export const useQueryPersistStore = createMemoryStore<QueryPersistState>(
  (set, get) => {
    // Only the newest list request may write the list.
    let request = 0;
    const fetchPage = async (skip: number, append: boolean, fallback: string) => {
      const { queryType, connectionId, pageSize } = get();
      const mine = ++request;
      set({ loading: true, error: null });
      try {
        const reply = await SavedQueryService.listQueries(queryType ?? undefined, skip, pageSize, connectionId ?? undefined);
        if (mine !== request) return;
        const page = readListPage<SavedQuery>(reply, skip, pageSize);
        set((state) => ({
          savedQueries: append ? [...state.savedQueries, ...page.entries] : page.entries,
          hasNext: page.hasNext,
          nextSkip: page.nextSkip,
          loading: false,
        }));
      } catch (error) {
        if (mine === request) set({ loading: false, error: messageOf(error, fallback) });
      }
    };
    const write = async (work: () => Promise<SavedQuery>) => {
      set({ saving: true, error: null });
      try {
        const saved = await work();
        set((state) => ({ saving: false, savedQueries: putEntry(state.savedQueries, saved) }));
        return saved;
      } catch (error) {
        set({ saving: false, error: messageOf(error, "") || null });
        throw error;
      }
    };
    return {
      savedQueries: [],
      loading: false,
      saving: false,
      error: null,
      hasNext: true,
      nextSkip: 0,
      totalCount: null,
      pageSize: 5,
      connectionId: null,
      queryType: null,
      initializeQueries: (type, connectionId) =>
        set({ savedQueries: [], hasNext: true, nextSkip: 0, error: null, queryType: type, connectionId }),
      loadQueries: async (type, connectionId) => {
        set({ queryType: type, connectionId });
        await fetchPage(0, false, QUERY_PERSIST_TEXTS.fetchFailed);
      },
      fetchMoreQueries: async () => {
        const { loading, hasNext, queryType, connectionId, nextSkip } = get();
        if (loading || !hasNext || !queryType || !connectionId) return;
        await fetchPage(nextSkip, true, QUERY_PERSIST_TEXTS.fetchMoreFailed);
      },
      saveQuery: (body) => write(() => SavedQueryService.saveQuery(body)),
      updateQuery: (id, body) => write(() => SavedQueryService.updateQuery(id, body)),
      deleteQuery: async (id) => {
        try {
          const reply = await SavedQueryService.deleteQuery(id);
          if (reply?.success === true) {
            set((state) => ({ savedQueries: state.savedQueries.filter((q) => q.id !== id) }));
            toast({ title: QUERY_PERSIST_TEXTS.deletedTitle, description: QUERY_PERSIST_TEXTS.deletedDescription });
          }
        } catch (error) {
          toast({
            title: QUERY_PERSIST_TEXTS.deleteFailedTitle,
            description: messageOf(error, QUERY_PERSIST_TEXTS.deleteFailedDescription),
            variant: "destructive",
          });
          throw error;
        }
      },
    };
  },
  { key: "query-persist-store", scope: "user-org" },
);
