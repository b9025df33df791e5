// Saved queries in the local backend; list, create, load and update answer in `data`.
import { BACKEND_ENDPOINTS, mongoServiceClient, query, segments } from "../../../shared/localBackend/index.ts";

export type QueryType = "query" | "aggregation" | "shell" | "sql";

export interface StageRecord {
  operator: string;
  query: string;
  enabled: boolean;
}

export interface SavedQuery {
  id: string;
  name: string;
  description?: string;
  type: QueryType;
  connection_id?: string;
  database?: string;
  collectionName?: string;
  created_at?: string;
  updated_at?: string;
  filter?: unknown;
  projection?: unknown;
  sort?: unknown;
  stages?: StageRecord[];
  raw?: string;
}

export type SavedQueryBody = Omit<SavedQuery, "id" | "created_at" | "updated_at">;

export const SAVED_QUERY_ERRORS = {
  save: "Failed to save query",
  list: "Failed to fetch queries",
  load: "Failed to load query",
  update: "Failed to update query",
  delete: "Failed to delete query",
} as const;

const PATH = BACKEND_ENDPOINTS.QUERY_PERSIST_SERVICE;

async function dataOf<T>(method: string, path: string, body: unknown, fallback: string): Promise<T> {
  const reply = await mongoServiceClient.makeRequest<{ data?: T } | null>(
    path,
    { method, ...(body === undefined ? {} : { body: JSON.stringify(body) }) },
    fallback,
  );
  return reply?.data as T;
}

export const SavedQueryService = {
  saveQuery: (body: SavedQueryBody) => dataOf<SavedQuery>("POST", PATH, body, SAVED_QUERY_ERRORS.save),
  listQueries: (type?: QueryType, skip?: number, limit?: number, connection?: string) =>
    dataOf<unknown[]>("GET", PATH + query({ query_type: type, connection_id: connection, skip, limit }), undefined, SAVED_QUERY_ERRORS.list),
  loadQuery: (id: string) => dataOf<SavedQuery>("GET", PATH + segments(id), undefined, SAVED_QUERY_ERRORS.load),
  updateQuery: (id: string, body: SavedQueryBody) => dataOf<SavedQuery>("PUT", PATH + segments(id), body, SAVED_QUERY_ERRORS.update),
  deleteQuery: (id: string) =>
    mongoServiceClient.makeRequest<{ success?: boolean } | null>(PATH + segments(id), { method: "DELETE" }, SAVED_QUERY_ERRORS.delete),
};
