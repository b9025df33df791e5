// Per-tab result sets of find, aggregate, shell and SQL runs, the slice the query results
// store (queryResultsStore.ts) is made of. Turning a reply into a result set is pure, so every reply shape is testable
// without its endpoint.
import { queryProfiler } from "../shared/diagnostics/queryProfiler.ts";
import { ABORTED_CODE, errorMessageOf, mongoServiceClient, MongoServiceError } from "../shared/localBackend/index.ts";
import { useTabsStore } from "./tabsStore.ts";

export const SQL_RESULT_KEY = "SQL_RESULT";
export const SHELL_COLLECTION = "SHELL";
export const SQL_EXECUTION_FAILED = "SQL execution failed";

export type ResultDocument = unknown;

export interface ResultMetadata {
  hasNext: boolean;
  nextSkip: number;
  paginationKey?: string | null;
  totalCount?: number;
  truncated?: boolean;
  executedShellQuery?: string;
  shellPage?: number;
  shellPageSize?: number;
  tabId?: string;
  position?: "start" | "end";
  clipboardData?: unknown[];
  clipboardSourceData?: ResultDocument[];
  resultTypes?: string[];
  resultTypeSchemas?: Record<string, unknown>;
  resultTypeSourceData?: ResultDocument[];
  [extra: string]: unknown;
}

export function resultKey(connectionId: string, database: string, collection: string): string {
  if (collection === SQL_RESULT_KEY) return SQL_RESULT_KEY;
  if (collection === "" || collection === SHELL_COLLECTION) return `${connectionId}/${database}/${SHELL_COLLECTION}`;
  return `${connectionId}/${database}/${collection}`;
}

export interface ResultSet {
  documents: ResultDocument[];
  executionTime: number | undefined;
  metadata: ResultMetadata;
}

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);
const hasMetadata = (item: unknown): item is { _metadata: unknown } => isObject(item) && "_metadata" in item;
const finite = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : undefined);

function withClipboard(metadata: ResultMetadata, documents: ResultDocument[], clipboard: unknown): void {
  if (Array.isArray(clipboard) && clipboard.length === documents.length && clipboard.every((entry) => entry !== undefined)) {
    metadata.clipboardData = clipboard;
    metadata.clipboardSourceData = documents;
  }
}

function withResultTypes(metadata: ResultMetadata, documents: ResultDocument[], reply: Json): void {
  const types = reply.result_types;
  const schemas = reply.result_type_schemas;
  if (!Array.isArray(types) || types.length !== documents.length || !isObject(schemas)) return;
  if (!types.every((type) => typeof type === "string" && Object.hasOwn(schemas, type))) return;
  metadata.resultTypes = types as string[];
  metadata.resultTypeSchemas = schemas;
  metadata.resultTypeSourceData = documents;
}

// The trailing paging marker is dropped only when it is one: a page whose last item is a
// document keeps that document.
function splitMarker(result: unknown): { documents: ResultDocument[]; marker: Json | null } {
  const documents = Array.isArray(result) ? [...result] : [];
  const last = documents.at(-1);
  if (!hasMetadata(last)) return { documents, marker: null };
  documents.pop();
  return { documents, marker: isObject(last._metadata) ? last._metadata : {} };
}

export interface QueryReduction extends ResultSet {
  error: string | null;
}

export function reduceQueryReply(reply: unknown): QueryReduction {
  const body = isObject(reply) ? reply : {};
  const { documents, marker } = splitMarker(body.result);
  const { clipboard_data: clipboard, ...rest } = marker ?? {};
  const metadata: ResultMetadata = { hasNext: false, nextSkip: 0, ...rest };
  withClipboard(metadata, documents, clipboard);
  withResultTypes(metadata, documents, body);
  const error = isObject(body.error) && Object.keys(body.error).length > 0 ? String(body.error.message ?? "") : null;
  return { documents, executionTime: finite(body.execution_time), metadata, error };
}

export interface ShellRun {
  query: string;
  skip: number;
  page: number;
  pageSize: number;
  tabId: string;
}

export interface ShellReduction extends ResultSet {
  error: string | null;
  switchedDatabase: string | null;
  totalCountIsExact: unknown;
}

export function reduceShellReply(reply: unknown, run: ShellRun): ShellReduction {
  const body = isObject(reply) ? reply : {};
  const result = isObject(body.result) ? body.result : {};
  const data = result.data;
  const documents: ResultDocument[] = Array.isArray(data) ? [...data] : data === undefined ? [] : [data];
  const meta = isObject(result._metadata) ? result._metadata : {};
  const metadata: ResultMetadata = {
    hasNext: meta.hasNext === true,
    nextSkip: run.skip + documents.length,
    paginationKey: typeof meta.pagination_key === "string" ? meta.pagination_key : null,
    truncated: meta.truncated === true,
    shellPage: run.page,
    shellPageSize: run.pageSize,
    tabId: typeof meta.tab_id === "string" ? meta.tab_id : run.tabId,
  };
  const total = finite(meta.total_count);
  if (total !== undefined) metadata.totalCount = total;
  if (body.success === true) metadata.executedShellQuery = run.query;
  withClipboard(metadata, documents, meta.clipboard_data);
  withResultTypes(metadata, documents, body);
  const first = documents[0];
  let error: string | null = null;
  if (typeof body.error === "string") error = body.error;
  else if (isObject(body.error) && typeof body.error.message === "string") error = body.error.message;
  else if (isObject(first) && typeof first.error === "string") error = first.error;
  return {
    documents,
    executionTime: finite(body.execution_time),
    metadata,
    error,
    switchedDatabase: typeof meta.switched_database === "string" && meta.switched_database !== "" ? meta.switched_database : null,
    totalCountIsExact: meta.total_count_is_exact,
  };
}

export interface SqlReduction extends ResultSet {
  error: string | null;
}

export function reduceSqlReply(reply: unknown): SqlReduction {
  const body = isObject(reply) ? reply : {};
  if (body.success !== true) {
    const error = isObject(body.error) && typeof body.error.message === "string" ? body.error.message : typeof body.message === "string" ? body.message : SQL_EXECUTION_FAILED;
    return { documents: [], executionTime: undefined, metadata: { hasNext: false, nextSkip: 0 }, error };
  }
  const result = body.result;
  let documents: ResultDocument[] = [];
  let metadata: ResultMetadata = { hasNext: false, nextSkip: 0 };
  const countOf = (value: unknown) => (typeof value === "number" ? value : isObject(value) && typeof value.count === "number" ? value.count : 0);
  if (body.operation === "COUNT_DOCUMENTS") {
    const n = countOf(result);
    documents = [{ count: n }];
    metadata.totalCount = n;
  } else if (Array.isArray(result)) {
    const split = splitMarker(result);
    documents = split.documents;
    if (split.marker) {
      const m = split.marker;
      metadata = {
        hasNext: typeof m.hasNext === "boolean" ? m.hasNext : false,
        nextSkip: typeof m.nextSkip === "number" ? m.nextSkip : 0,
        paginationKey: typeof m.paginationKey === "string" ? m.paginationKey : null,
      };
      const total = finite(m.totalCount);
      if (total !== undefined) metadata.totalCount = total;
      withClipboard(metadata, documents, m.clipboard_data);
    }
  } else if (isObject(result) && "count" in result) {
    documents = [{ count: result.count }];
    const total = finite(result.count);
    if (total !== undefined) metadata.totalCount = total;
  }
  withResultTypes(metadata, documents, body);
  return { documents, executionTime: finite(body.execution_time), metadata, error: null };
}

export interface QueryRunRequest {
  tabId: string;
  connectionId: string;
  database: string;
  collection: string;
  operation?: "FIND" | "AGGREGATE";
  position?: "start" | "end";
  [field: string]: unknown;
}

export interface SqlRunRequest {
  tabId: string;
  connectionId: string;
  database: string;
  sql: string;
  page?: number;
  pageLimit?: number;
  skip?: number;
  limit?: number;
}

export type SqlExecutor = (request: Record<string, unknown>, connectionId: string, signal: AbortSignal) => Promise<unknown>;

export interface QueryResultState {
  documents: Record<string, Record<string, ResultDocument[]>>;
  executionTime: Record<string, Record<string, number | undefined>>;
  documentMetadata: Record<string, Record<string, ResultMetadata>>;
  shellError: Record<string, Record<string, string | null>>;
  executeError: boolean;
  error: string | null;
  isLoading: boolean;

  executeQuery: (request: QueryRunRequest, abortSignal?: AbortSignal) => Promise<void>;
  executeShell: (
    tabId: string,
    connectionId: string,
    database: string,
    query: string,
    page?: number,
    pageSize?: number,
    paginationKey?: string | null,
    abortSignal?: AbortSignal,
  ) => Promise<void>;
  executeSql: (request: SqlRunRequest, abortSignal?: AbortSignal) => Promise<void>;
  getDocuments: (tabId: string, connectionId: string, database: string, collection: string) => ResultDocument[];
  getExecutionTime: (tabId: string, connectionId: string, database: string, collection: string) => number | undefined;
  getDocumentMetadata: (tabId: string, connectionId: string, database: string, collection: string) => ResultMetadata;
  getShellErrorMsg: (tabId: string, connectionId: string, database: string, collection: string) => string | null | undefined;
  clearDocuments: (tabId: string) => void;
  /** A closed tab: its runs end unpublished and every result field keyed by it goes. */
  releaseTab: (tabId: string) => void;
  clearShellOutput: (tabId: string, connectionId: string, database: string) => void;
  updateDocumentInStore: (tabId: string, connectionId: string, database: string, collection: string, document: ResultDocument) => void;
  addDocumentToStore: (tabId: string, connectionId: string, database: string, collection: string, document: ResultDocument) => void;
  removeDocumentFromStore: (tabId: string, connectionId: string, database: string, collection: string, documentId: unknown) => void;
}

export const RESULT_FIELDS = ["documents", "executionTime", "documentMetadata", "shellError"] as const;

const EMPTY_METADATA: ResultMetadata = Object.freeze({ hasNext: false, nextSkip: 0, paginationKey: null }) as ResultMetadata;
const EMPTY_DOCUMENTS: ResultDocument[] = Object.freeze([]) as unknown as ResultDocument[];

let sqlExecutor: SqlExecutor = async () => ({ success: false });
/** The SQL service installs how statements reach the backend. */
export function setSqlExecutor(executor: SqlExecutor): void {
  sqlExecutor = executor;
}

const idText = (value: unknown): string => {
  if (isObject(value)) {
    const inner = value.$oid ?? value._ZAD_TWCK_OBJECTID_FIELD;
    if (typeof inner === "string") return inner;
    return JSON.stringify(value);
  }
  return String(value);
};
const idOf = (document: unknown) => (isObject(document) ? idText(document._id) : undefined);

const isAborted = (error: unknown) => error instanceof MongoServiceError && error.code === ABORTED_CODE;

// Runs are numbered per tab: a new run aborts the older one, and only the newest publishes,
// sets errors or clears the loading mark.
class TabRuns {
  private readonly latest = new Map<string, { id: number; controller: AbortController }>();
  private counter = 0;

  begin(tabId: string, outer?: AbortSignal) {
    this.latest.get(tabId)?.controller.abort();
    const controller = new AbortController();
    if (outer) {
      if (outer.aborted) controller.abort();
      else outer.addEventListener("abort", () => controller.abort(), { once: true });
    }
    const id = ++this.counter;
    this.latest.set(tabId, { id, controller });
    return {
      signal: controller.signal,
      current: () => this.latest.get(tabId)?.id === id,
      finish: () => {
        if (this.latest.get(tabId)?.id === id) this.latest.delete(tabId);
      },
    };
  }

  /** Aborts the tab's run; its answer, if it still comes, is no longer current. */
  end(tabId: string) {
    this.latest.get(tabId)?.controller.abort();
    this.latest.delete(tabId);
  }
}

type Setter<S> = (partial: Partial<S>) => void;
type Getter<S> = () => S;

export function createQueryResultSlice<S extends QueryResultState>(set: Setter<S>, get: Getter<S>) {
  const runs = new TabRuns();
  const setLoading = (tabId: string, loading: boolean) => useTabsStore.getState().setTabLoading(tabId, loading);
  const trace = (tabId: string) => queryProfiler.forTab(tabId);

  const write = <F extends (typeof RESULT_FIELDS)[number]>(field: F, tabId: string, key: string, value: QueryResultState[F][string][string] | undefined) => {
    const all = get()[field] as Record<string, Record<string, unknown>>;
    const tab = { ...(all[tabId] ?? {}) };
    if (value === undefined) delete tab[key];
    else tab[key] = value;
    set({ [field]: { ...all, [tabId]: tab } } as unknown as Partial<S>);
  };

  const emptyKey = (tabId: string, key: string) => {
    write("documents", tabId, key, undefined);
    write("documentMetadata", tabId, key, undefined);
    write("executionTime", tabId, key, undefined);
  };

  const publish = (tabId: string, key: string, result: ResultSet) => {
    // The viewer's paint of these documents closes the run's trace.
    queryProfiler.attach(result.documents, trace(tabId));
    queryProfiler.measure(trace(tabId), "state.publish_results", () => {
      write("documents", tabId, key, result.documents);
      write("executionTime", tabId, key, result.executionTime);
      write("documentMetadata", tabId, key, result.metadata);
    });
  };

  const patch = (tabId: string, key: string, change: (documents: ResultDocument[]) => ResultDocument[]) => {
    const current = get().documents[tabId]?.[key];
    if (!current) return;
    write("documents", tabId, key, change(current));
  };

  const slice: Omit<QueryResultState, "error" | "isLoading"> = {
    documents: {},
    executionTime: {},
    documentMetadata: {},
    shellError: {},
    executeError: false,

    executeQuery: async (request, abortSignal) => {
      const { tabId, connectionId, database, collection } = request;
      const key = resultKey(connectionId, database, collection);
      const run = runs.begin(tabId, abortSignal);
      setLoading(tabId, true);
      set({ error: null, executeError: false } as Partial<S>);
      emptyKey(tabId, key);
      try {
        const body = { ...request, operation: request.operation ?? "FIND" };
        const reply = await queryProfiler.measureAsync(trace(tabId), "query.store_execution", () =>
          mongoServiceClient.executeQuery(connectionId, body, { includeTotal: request.position === "end", signal: run.signal }),
        );
        if (!run.current()) return;
        const reduced = reduceQueryReply(reply);
        if (reduced.error !== null) set({ error: reduced.error, executeError: true } as Partial<S>);
        publish(tabId, key, reduced);
      } catch (error) {
        if (!run.current() || isAborted(error)) return;
        set({ error: errorMessageOf(error) } as Partial<S>);
        throw error;
      } finally {
        if (run.current()) {
          setLoading(tabId, false);
          run.finish();
        }
      }
    },

    executeShell: async (tabId, connectionId, database, query, page = 1, pageSize = 20, paginationKey, abortSignal) => {
      const key = resultKey(connectionId, database, SHELL_COLLECTION);
      const skip = (page - 1) * pageSize;
      const previous = get().documentMetadata[tabId]?.[key];
      const run = runs.begin(tabId, abortSignal);
      setLoading(tabId, true);
      emptyKey(tabId, key);
      write("shellError", tabId, key, undefined);
      try {
        const reply = await mongoServiceClient.executeShell(
          connectionId,
          { database_name: database, query, skip, limit: pageSize, pagination_key: paginationKey ?? null, tab_id: tabId },
          run.signal,
        );
        if (!run.current()) return;
        const reduced = reduceShellReply(reply, { query, skip, page, pageSize, tabId });
        const { metadata } = reduced;
        if (paginationKey && previous?.executedShellQuery === query) {
          if (previous.totalCount !== undefined) metadata.totalCount = previous.totalCount;
          metadata.truncated = previous.truncated === true;
        } else if (metadata.executedShellQuery !== undefined && metadata.paginationKey && reduced.totalCountIsExact === false && !metadata.truncated) {
          try {
            metadata.totalCount = await mongoServiceClient.getShellCount(connectionId, metadata.paginationKey, tabId);
          } catch {
            delete metadata.totalCount;
          }
          if (!run.current()) return;
        }
        if (reduced.switchedDatabase) {
          const tabs = useTabsStore.getState();
          const tab = tabs.tabs.find((entry) => entry.id === tabId);
          const change: { database: string; title?: string } = { database: reduced.switchedDatabase };
          if (tab && tab.title.includes(" / ")) {
            const at = tab.title.lastIndexOf(" / ");
            if (!tab.title.slice(at + 3).includes("/")) change.title = tab.title.slice(0, at + 3) + reduced.switchedDatabase;
          }
          tabs.updateTab(tabId, change);
        }
        publish(tabId, key, reduced);
        write("shellError", tabId, key, reduced.error);
      } catch (error) {
        if (!run.current() || isAborted(error)) return;
        const message = errorMessageOf(error);
        set({ error: message } as Partial<S>);
        write("shellError", tabId, key, message);
        throw error;
      } finally {
        if (run.current()) {
          setLoading(tabId, false);
          run.finish();
        }
      }
    },

    executeSql: async (request, abortSignal) => {
      const { tabId, connectionId } = request;
      const key = SQL_RESULT_KEY;
      const run = runs.begin(tabId, abortSignal);
      set({ isLoading: true } as Partial<S>);
      setLoading(tabId, true);
      emptyKey(tabId, key);
      write("shellError", tabId, key, undefined);
      try {
        const reply = await sqlExecutor(
          { sql_query: request.sql, database: request.database, page: request.page, pageLimit: request.pageLimit, skip: request.skip, limit: request.limit },
          connectionId,
          run.signal,
        );
        if (!run.current()) return;
        const reduced = reduceSqlReply(reply);
        if (reduced.error !== null) {
          write("shellError", tabId, key, reduced.error);
          throw new Error(reduced.error);
        }
        publish(tabId, key, reduced);
        set({ error: null } as Partial<S>);
      } catch (error) {
        if (!run.current() || isAborted(error)) return;
        write("shellError", tabId, key, errorMessageOf(error));
        throw error;
      } finally {
        if (run.current()) {
          set({ isLoading: false } as Partial<S>);
          setLoading(tabId, false);
          run.finish();
        }
      }
    },

    getDocuments: (tabId, connectionId, database, collection) =>
      get().documents[tabId]?.[resultKey(connectionId, database, collection)] ?? EMPTY_DOCUMENTS,
    getExecutionTime: (tabId, connectionId, database, collection) =>
      get().executionTime[tabId]?.[resultKey(connectionId, database, collection)],
    getDocumentMetadata: (tabId, connectionId, database, collection) =>
      get().documentMetadata[tabId]?.[resultKey(connectionId, database, collection)] ?? EMPTY_METADATA,
    getShellErrorMsg: (tabId, connectionId, database, collection) =>
      get().shellError[tabId]?.[resultKey(connectionId, database, collection)] ?? undefined,

    clearDocuments: (tabId) => {
      const { documents, documentMetadata } = get();
      const rest = <T,>(map: Record<string, T>) => Object.fromEntries(Object.entries(map).filter(([id]) => id !== tabId));
      set({ documents: rest(documents), documentMetadata: rest(documentMetadata) } as Partial<S>);
    },
    releaseTab: (tabId) => {
      runs.end(tabId);
      get().clearDocuments(tabId);
      const state = get();
      const held = RESULT_FIELDS.filter((field) => tabId in (state[field] as Record<string, unknown>));
      if (held.length === 0) return;
      const without = (map: Record<string, unknown>) => Object.fromEntries(Object.entries(map).filter(([id]) => id !== tabId));
      set(Object.fromEntries(held.map((field) => [field, without(state[field] as Record<string, unknown>)])) as Partial<S>);
    },
    clearShellOutput: (tabId, connectionId, database) => {
      const key = resultKey(connectionId, database, SHELL_COLLECTION);
      emptyKey(tabId, key);
      write("shellError", tabId, key, undefined);
    },

    updateDocumentInStore: (tabId, connectionId, database, collection, document) =>
      patch(tabId, resultKey(connectionId, database, collection), (documents) => {
        const id = idOf(document);
        const at = documents.findIndex((entry) => idOf(entry) === id);
        if (at < 0) return [...documents, document];
        return documents.map((entry, i) => (i === at ? document : entry));
      }),
    addDocumentToStore: (tabId, connectionId, database, collection, document) =>
      patch(tabId, resultKey(connectionId, database, collection), (documents) => [...documents, document]),
    removeDocumentFromStore: (tabId, connectionId, database, collection, documentId) =>
      patch(tabId, resultKey(connectionId, database, collection), (documents) => documents.filter((entry) => idOf(entry) !== idText(documentId))),
  };
  return slice;
}
