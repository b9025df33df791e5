// Saved queries and the query history, kept per user and organisation. Lists are answered a
// page at a time, with a last item {_metadata: {hasNext, nextSkip}} as the front-end expects.
import { randomUUID } from "node:crypto";
import { badRequest, notFound } from "./errors.js";
import type { Scope } from "./identity.js";
import type { RunRequest } from "./queries.js";
import type { ScopedStore } from "./store.js";

export const SAVED_QUERIES_KEY = "saved_queries";
export const HISTORY_KEY = "query_history";
export const QUERY_NOT_FOUND = "Query not found";
export const HISTORY_ENTRY_NOT_FOUND = "History entry not found";
export const QUERY_TYPES = ["query", "aggregation", "shell", "sql"] as const;
// The oldest runs give way, so a busy user's file does not grow without end.
export const HISTORY_LIMIT = 1000;
const DEFAULT_PAGE = 20;

type Json = Record<string, unknown>;

export interface SavedQuery extends Json {
  id: string;
  name: string;
  type: string;
  created_at: string;
  updated_at: string;
}

export interface HistoryEntry extends Json {
  id: string;
  operation_type: string;
  type: string;
  timestamp: string;
}

export interface PageRequest {
  skip?: unknown;
  limit?: unknown;
}

export interface Metadata {
  _metadata: { hasNext: boolean; nextSkip: number };
}

const count = (value: unknown, fallback: number, min: number): number => {
  const number = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof number === "number" && Number.isInteger(number) && number >= min ? number : fallback;
};

export function page<T>(entries: T[], request: PageRequest): Array<T | Metadata> {
  const skip = count(request.skip, 0, 0);
  const limit = count(request.limit, DEFAULT_PAGE, 1);
  const shown = entries.slice(skip, skip + limit);
  return [...shown, { _metadata: { hasNext: skip + limit < entries.length, nextSkip: skip + shown.length } }];
}

// Entries kept in the same millisecond stay newest first too: the list is reversed before the stable sort.
const newestFirst = <T extends Json>(list: T[], key: string): T[] =>
  [...list].reverse().sort((a, b) => String(b[key]).localeCompare(String(a[key])));

const SAVED_FIELDS = ["name", "description", "type", "connection_id", "database", "collectionName", "filter", "projection", "sort", "stages", "raw"];

function savedBody(body: unknown): Json {
  if (!body || typeof body !== "object" || Array.isArray(body)) throw badRequest("Query body must be an object");
  const source = body as Json;
  if (typeof source.name !== "string" || source.name.trim() === "") throw badRequest("Query name cannot be empty");
  if (!QUERY_TYPES.includes(source.type as (typeof QUERY_TYPES)[number])) throw badRequest(`Unsupported query type: ${String(source.type)}`);
  const kept: Json = {};
  for (const field of SAVED_FIELDS) if (source[field] !== undefined) kept[field] = source[field];
  return kept;
}

export interface QueryListFilter extends PageRequest {
  query_type?: string;
  connection_id?: string;
}

export class SavedQueryService {
  constructor(private readonly store: ScopedStore) {}

  private all(scope: Scope): Promise<SavedQuery[]> {
    return this.store.read<SavedQuery[]>(scope, SAVED_QUERIES_KEY, []);
  }

  async list(scope: Scope, filter: QueryListFilter): Promise<Array<SavedQuery | Metadata>> {
    const matching = (await this.all(scope))
      .filter((query) => !filter.query_type || query.type === filter.query_type)
      .filter((query) => !filter.connection_id || query.connection_id === filter.connection_id);
    return page(newestFirst(matching, "updated_at"), filter);
  }

  async load(scope: Scope, id: string): Promise<SavedQuery> {
    const found = (await this.all(scope)).find((query) => query.id === id);
    if (!found) throw notFound(QUERY_NOT_FOUND);
    return found;
  }

  async create(scope: Scope, body: unknown): Promise<SavedQuery> {
    const now = new Date().toISOString();
    const query: SavedQuery = { ...savedBody(body), id: `query_${randomUUID()}`, created_at: now, updated_at: now } as SavedQuery;
    await this.store.update<SavedQuery[]>(scope, SAVED_QUERIES_KEY, [], (list) => [...list, query]);
    return query;
  }

  async update(scope: Scope, id: string, body: unknown): Promise<SavedQuery> {
    const fields = savedBody(body);
    let updated: SavedQuery | undefined;
    await this.store.update<SavedQuery[]>(scope, SAVED_QUERIES_KEY, [], (list) =>
      list.map((query) =>
        query.id === id ? (updated = { ...fields, id, created_at: query.created_at, updated_at: new Date().toISOString() } as SavedQuery) : query,
      ),
    );
    if (!updated) throw notFound(QUERY_NOT_FOUND);
    return updated;
  }

  async delete(scope: Scope, id: string): Promise<void> {
    let found = false;
    await this.store.update<SavedQuery[]>(scope, SAVED_QUERIES_KEY, [], (list) =>
      list.filter((query) => (query.id === id ? ((found = true), false) : true)),
    );
    if (!found) throw notFound(QUERY_NOT_FOUND);
  }
}

// The tab type each recorded operation belongs to.
const TYPE_OF_OPERATION: Readonly<Record<string, string>> = { FIND: "query", AGGREGATE: "aggregation" };

// A run's stage document as the stage list of an aggregation tab holds it.
function stageOf(stage: unknown): { operator: string; query: string; enabled: boolean } {
  const [operator = "", value = {}] = stage && typeof stage === "object" ? (Object.entries(stage)[0] ?? []) : [];
  return { operator, query: JSON.stringify(value), enabled: true };
}

export interface HistoryFilter extends PageRequest {
  connection_id?: string;
  type?: string;
}

export class QueryHistoryService {
  constructor(private readonly store: ScopedStore) {}

  async list(scope: Scope, filter: HistoryFilter): Promise<Array<HistoryEntry | Metadata>> {
    const matching = (await this.store.read<HistoryEntry[]>(scope, HISTORY_KEY, []))
      .filter((entry) => !filter.connection_id || entry.connection_id === filter.connection_id)
      .filter((entry) => !filter.type || entry.type === filter.type);
    return page(newestFirst(matching, "timestamp"), filter);
  }

  async recordRun(scope: Scope, connectionId: string, request: RunRequest): Promise<void> {
    const operation = typeof request.operation === "string" ? request.operation : "FIND";
    const type = TYPE_OF_OPERATION[operation];
    if (!type) return;
    const collection = typeof request.collection === "string" ? request.collection : "";
    const entry: HistoryEntry = {
      id: `history_${randomUUID()}`,
      name: `${operation === "FIND" ? "find" : "aggregate"} on ${collection}`,
      description: "",
      operation_type: operation,
      type,
      timestamp: new Date().toISOString(),
      database: typeof request.database === "string" ? request.database : "",
      collection,
      connection_id: connectionId,
      ...(operation === "FIND"
        ? { filter: request.filter ?? {}, projection: request.projection ?? {}, sort: request.sort ?? {} }
        : { stages: Array.isArray(request.pipeline) ? request.pipeline.map(stageOf) : [] }),
    };
    await this.store.update<HistoryEntry[]>(scope, HISTORY_KEY, [], (list) => [...list, entry].slice(-HISTORY_LIMIT));
  }

  /** A fresh shell run, its script as typed. */
  recordShell(scope: Scope, connectionId: string, database: string, script: string): Promise<void> {
    return this.recordText(scope, connectionId, database, "SHELL", "shell", { query: script });
  }

  /** A SQL statement as typed, on its first page. */
  recordSql(scope: Scope, connectionId: string, database: string, sql: string): Promise<void> {
    return this.recordText(scope, connectionId, database, "SQL", "sql", { query: sql, raw: sql });
  }

  private async recordText(scope: Scope, connectionId: string, database: string, operation: string, type: string, text: Json): Promise<void> {
    const entry: HistoryEntry = {
      id: `history_${randomUUID()}`,
      name: `${type} on ${database}`,
      description: "",
      operation_type: operation,
      type,
      timestamp: new Date().toISOString(),
      database,
      collection: "",
      connection_id: connectionId,
      ...text,
    };
    await this.store.update<HistoryEntry[]>(scope, HISTORY_KEY, [], (list) => [...list, entry].slice(-HISTORY_LIMIT));
  }

  async remove(scope: Scope, id: string): Promise<void> {
    let found = false;
    await this.store.update<HistoryEntry[]>(scope, HISTORY_KEY, [], (list) =>
      list.filter((entry) => (entry.id === id ? ((found = true), false) : true)),
    );
    if (!found) throw notFound(HISTORY_ENTRY_NOT_FOUND);
  }

  async clear(scope: Scope, connectionId: string): Promise<number> {
    let removed = 0;
    await this.store.update<HistoryEntry[]>(scope, HISTORY_KEY, [], (list) =>
      list.filter((entry) => (entry.connection_id === connectionId ? (removed++, false) : true)),
    );
    return removed;
  }
}
