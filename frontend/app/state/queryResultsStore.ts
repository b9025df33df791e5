// The query results store: every tab's result sets and its runs, in memory only, reset with
// the user and organisation.
import { createMemoryStore } from "../shared/persistence/index.ts";
import { createQueryResultSlice, type QueryResultState } from "./queryResults.ts";

export const useQueryResultsStore = createMemoryStore<QueryResultState>(
  (set, get) => ({ ...createQueryResultSlice<QueryResultState>(set, get), error: null, isLoading: false }),
  { key: "query-results-store", scope: "user-org" },
);
