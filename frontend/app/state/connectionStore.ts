// The saved connections, the open ones with their status, and the name and
// statistics caches of open connections. Every backend call goes through
// mongoServiceClient; no connection secret is kept here, in memory or stored.
import { frontendLogger } from "../shared/diagnostics/frontendLogger.ts";
import { errorMessageOf, isBackendUnreachableError, mongoServiceClient, MongoServiceError } from "../shared/localBackend/index.ts";
import { createPersistedStore, flushPersistence, validateConnectionStore } from "../shared/persistence/index.ts";

export const CONNECTION_STATUS_CHANGE_EVENT = "connection-status-change";
export const FAILED_TO_CONNECT_TO_DATABASE = "Failed to connect to database";
export const CONNECTION_NOT_FOUND = "Connection not found";

export const CONNECTION_LIST_ATTEMPTS = 5;
export const CONNECTION_LIST_RETRY_STEP_MS = 750;
export const COLLECTION_LIST_ATTEMPTS = 3;
export const COLLECTION_LIST_RETRY_STEP_MS = 1000;
export const COLLECTION_STATS_MAX_AGE_MS = 60000;

export type ConnectionStatus = "pending" | "connected" | "disconnected" | "error";

export interface ConnectionSummary {
  id: string;
  name: string;
  uri?: string;
  folder_id?: string | null;
  source?: "local" | "cloud";
  is_shared?: boolean;
  credential_status?: string;
  created_at?: string;
  description?: string;
  read_only?: boolean;
}

export interface CollectionEntry {
  name: string;
  /** null: not counted yet; -1: counting failed */
  indexCount: number | null;
  isLoadingCount: boolean;
}

export interface DatabaseEntry {
  name: string;
  collections: CollectionEntry[];
}

export interface OpenConnection {
  id: string;
  name: string;
  is_connected: boolean;
  created_at?: string;
  description?: string;
  read_only?: boolean;
  source?: "local" | "cloud";
  folder_id?: string;
  is_shared?: boolean;
  credential_status?: string;
  databases: DatabaseEntry[];
}

export interface StatusMetadata {
  lastUpdated: number;
  lastConnectedAt?: number;
}

export interface ConnectionHealth {
  lastChecked: number;
  consecutiveFailures: number;
}

export interface CachedStats {
  data: Record<string, unknown>;
  timestamp: number;
}

export interface ExportPlanRequest {
  connectionId: string;
  operation: string;
  collection: string;
  database: string;
  query?: unknown;
  sort?: unknown;
  skip?: number;
  limit?: number;
  project?: unknown;
  pipeline?: unknown[];
}

export interface ConnectionState {
  availableConnections: ConnectionSummary[];
  selectedConnections: OpenConnection[];
  isLoading: boolean;
  error: string | null;
  connectionStatus: Record<string, ConnectionStatus>;
  connectionStatusMetadata: Record<string, StatusMetadata>;
  connectionHealth: Record<string, ConnectionHealth>;
  loadingCollections: Record<string, boolean>;
  collectionCache: Record<string, string[]>;
  schemas: Record<string, Record<string, Record<string, { types: string; description: string }>>>;
  detailedCollectionStatsCache: Record<string, CachedStats>;
  loadingDetailedStats: Record<string, boolean>;
  teamConnections: Record<string, unknown>;
  loadingTeamConnection: boolean;

  fetchAvailableConnections: () => Promise<boolean>;
  selectConnection: (id: string) => Promise<void>;
  closeConnection: (id: string) => Promise<void>;
  closeAllConnections: () => Promise<void>;
  closeOtherConnections: (keepId: string) => Promise<void>;
  deleteConnection: (id: string) => Promise<void>;
  deleteAllConnnection: () => void;
  connectToDatabase: (id: string) => Promise<void>;
  fetchDatabases: (id: string) => Promise<void>;
  fetchCollections: (id: string, database: string, force?: boolean) => Promise<void>;
  refreshConnection: (id: string) => Promise<void>;
  fetchDetailedCollectionStats: (
    id: string,
    database: string,
    collection: string,
    force?: boolean,
  ) => Promise<Record<string, unknown> | null>;
  fetchIndexCount: (id: string, database: string, collection: string) => Promise<void>;
  updateConnectionFolder: (id: string, folderId: string | null) => Promise<void>;
  setConnectionStatus: (id: string, status: ConnectionStatus) => void;
  updateConnectionState: (id: string, partial: Partial<OpenConnection>) => void;
  clearConnectionStatus: (id: string) => void;
  getConnection: (id: string) => OpenConnection | ConnectionSummary | undefined;
  getConnectionLastConnectedAt: (id: string) => number | undefined;
  fetchTeamConnectionDetails: (id: string, database?: string) => Promise<unknown>;
  getExportPlan: (request: ExportPlanRequest) => Promise<unknown>;
}

// --- what other stores clear when a connection goes (explorer, tabs, users-and-roles tabs)

export interface ConnectionCleanup {
  /** One connection was closed or deleted. */
  connectionClosed?: (connectionId: string) => void;
  /** Before every open connection closes at once: the connection tabs go first. */
  beforeCloseAll?: () => void | Promise<void>;
  /** Every connection is gone (close all, forget all). */
  allClosed?: () => void;
}

const cleanups = new Set<ConnectionCleanup>();

export function registerConnectionCleanup(cleanup: ConnectionCleanup): () => void {
  cleanups.add(cleanup);
  return () => cleanups.delete(cleanup);
}

function runCleanups(step: (cleanup: ConnectionCleanup) => void | Promise<void>): Promise<void> {
  const pending: Promise<void>[] = [];
  for (const cleanup of cleanups) {
    try {
      const result = step(cleanup);
      if (result) pending.push(result.catch(() => undefined));
    } catch {
      // one part's failed clean-up must not keep the connection open
    }
  }
  return Promise.all(pending).then(() => undefined);
}

// --- generations: raised each time a connection's status is cleared; an older operation is stale

const generations = new Map<string, number>();

const generationOf = (id: string) => generations.get(id) ?? 0;

export const collectionKey = (id: string, database: string) => `${id}:${database}`;
export const statsKey = (id: string, database: string, collection: string) => `${id}:${database}:${collection}`;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

const OPEN_FIELDS = ["created_at", "description", "read_only", "source", "folder_id", "is_shared", "credential_status"] as const;

/**
 * The open entry from the backend's open reply: only the fields the front-end
 * reads, so nothing else of the reply (a password, certificate contents) is
 * kept or persisted.
 */
export function openEntryFrom(reply: unknown, id: string, databases: DatabaseEntry[] = []): OpenConnection {
  const source = reply !== null && typeof reply === "object" ? (reply as Record<string, unknown>) : {};
  const entry: OpenConnection = {
    id: typeof source.id === "string" && source.id ? source.id : id,
    name: typeof source.name === "string" ? source.name : "",
    is_connected: source.is_connected === true,
    databases,
  };
  for (const field of OPEN_FIELDS) {
    const value = source[field];
    if (value !== undefined && value !== null) (entry as unknown as Record<string, unknown>)[field] = value;
  }
  return entry;
}

/** Names from a list of names or of {name} records. */
export function namesOf(reply: unknown): string[] {
  if (!Array.isArray(reply)) return [];
  return reply
    .map((item) => (typeof item === "string" ? item : item && typeof item === "object" ? (item as { name?: unknown }).name : undefined))
    .filter((name): name is string => typeof name === "string");
}

function collectionsFrom(names: readonly string[], previous: readonly CollectionEntry[] = []): CollectionEntry[] {
  return names.map((name) => {
    const known = previous.find((entry) => entry.name === name);
    return known ? { ...known } : { name, indexCount: null, isLoadingCount: false };
  });
}

function isRetryableListFailure(error: unknown): boolean {
  if (isBackendUnreachableError(error)) return true;
  if (error instanceof MongoServiceError && error.status === 503) return true;
  const message = errorMessageOf(error);
  return message.includes("Backend is not available") || message.includes("Backend is starting");
}

function omitKeys<T>(map: Record<string, T>, drop: (key: string) => boolean): Record<string, T> {
  return Object.fromEntries(Object.entries(map).filter(([key]) => !drop(key)));
}

function isEmptyValue(value: unknown): boolean {
  if (value === undefined || value === null || value === "") return true;
  if (Array.isArray(value)) return value.length === 0;
  if (typeof value === "object") return Object.keys(value).length === 0;
  return false;
}

/** The body of an export-plan request: optional members only when given and non-empty. */
export function exportPlanBody(request: ExportPlanRequest): Record<string, unknown> {
  const body: Record<string, unknown> = {
    operation: request.operation,
    collection: request.collection,
    database: request.database,
  };
  for (const field of ["query", "sort", "project"] as const) {
    if (!isEmptyValue(request[field])) body[field] = request[field];
  }
  if (typeof request.skip === "number") body.skip = request.skip;
  if (typeof request.limit === "number") body.limit = request.limit;
  if (Array.isArray(request.pipeline) && request.pipeline.length > 0) body.pipeline = request.pipeline;
  return body;
}

function dispatchStatusChange(): void {
  if (typeof window !== "undefined") window.dispatchEvent(new Event(CONNECTION_STATUS_CHANGE_EVENT));
}

export const useConnectionStore = createPersistedStore<ConnectionState>(
  (set, get) => {
    const isOpen = (id: string) => get().selectedConnections.some((entry) => entry.id === id);

    /** Current while the generation is unchanged and, if open at the start, still open. */
    const guard = (id: string) => {
      const generation = generationOf(id);
      const wasOpen = isOpen(id);
      return () => generationOf(id) === generation && (!wasOpen || isOpen(id));
    };

    /** Closed and not reopened: late work for it does nothing. */
    const closedSinceOpen = (id: string) => generations.has(id) && get().connectionStatus[id] === undefined;

    const updateEntry = (id: string, change: (entry: OpenConnection) => OpenConnection) =>
      set({ selectedConnections: get().selectedConnections.map((entry) => (entry.id === id ? change(entry) : entry)) });

    const updateDatabase = (id: string, database: string, change: (entry: DatabaseEntry) => DatabaseEntry) =>
      updateEntry(id, (entry) => ({
        ...entry,
        databases: entry.databases.map((db) => (db.name === database ? change(db) : db)),
      }));

    const updateCollection = (id: string, database: string, collection: string, change: Partial<CollectionEntry>) =>
      updateDatabase(id, database, (db) => ({
        ...db,
        collections: db.collections.map((entry) => (entry.name === collection ? { ...entry, ...change } : entry)),
      }));

    const databasesFromCache = (id: string, names: readonly string[], previous: readonly DatabaseEntry[] = []) => {
      const cache = get().collectionCache;
      return names.map((name) => ({
        name,
        collections: collectionsFrom(cache[collectionKey(id, name)] ?? [], previous.find((db) => db.name === name)?.collections),
      }));
    };

    const listDatabaseNames = async (id: string) => namesOf(await mongoServiceClient.listDatabases(id));
    const listCollectionNames = async (id: string, database: string) =>
      namesOf(await mongoServiceClient.listCollections(id, database));

    const forgetLocally = (id: string) => {
      get().clearConnectionStatus(id);
      void runCleanups((cleanup) => cleanup.connectionClosed?.(id));
      set({
        selectedConnections: get().selectedConnections.filter((entry) => entry.id !== id),
        connectionHealth: omitKeys(get().connectionHealth, (key) => key === id),
      });
    };

    return {
      availableConnections: [],
      selectedConnections: [],
      isLoading: false,
      error: null,
      connectionStatus: {},
      connectionStatusMetadata: {},
      connectionHealth: {},
      loadingCollections: {},
      collectionCache: {},
      schemas: {},
      detailedCollectionStatsCache: {},
      loadingDetailedStats: {},
      teamConnections: {},
      loadingTeamConnection: false,

      fetchAvailableConnections: async () => {
        set({ isLoading: true, error: null });
        for (let attempt = 1; ; attempt += 1) {
          try {
            const list = await mongoServiceClient.getConnections();
            set({ availableConnections: Array.isArray(list) ? list : [], isLoading: false });
            return true;
          } catch (error) {
            if (attempt >= CONNECTION_LIST_ATTEMPTS || !isRetryableListFailure(error)) {
              set({ error: errorMessageOf(error) || "Failed to fetch connections", isLoading: false });
              return false;
            }
          }
          await sleep(CONNECTION_LIST_RETRY_STEP_MS * attempt);
        }
      },

      selectConnection: async (id) => {
        set({ isLoading: true, error: null });
        try {
          const reply = await mongoServiceClient.initializeConnection(id);
          if (!reply || (reply as { is_connected?: unknown }).is_connected !== true) {
            throw new MongoServiceError(FAILED_TO_CONNECT_TO_DATABASE, 500);
          }
          const names = await listDatabaseNames(id);
          const entry = openEntryFrom(reply, id, names.map((name) => ({ name, collections: [] })));
          set({
            selectedConnections: [...get().selectedConnections.filter((open) => open.id !== id), entry],
            isLoading: false,
          });
          get().setConnectionStatus(id, "connected");
        } catch (error) {
          const message = errorMessageOf(error);
          frontendLogger.error("connection", "selectConnection failed", {
            connectionId: id,
            message,
            name: error instanceof Error ? error.name : undefined,
            status: error instanceof MongoServiceError ? error.status : undefined,
            stack: error instanceof Error ? error.stack : undefined,
          });
          set({ error: message, isLoading: false });
          throw error;
        }
      },

      closeConnection: async (id) => {
        set({ isLoading: true });
        await mongoServiceClient.closeConnection(id).catch(() => false);
        forgetLocally(id);
        set({ isLoading: false, error: null });
        dispatchStatusChange();
        await flushPersistence().catch(() => undefined);
      },

      closeAllConnections: async () => {
        await runCleanups((cleanup) => cleanup.beforeCloseAll?.());
        await Promise.all(get().selectedConnections.map((entry) => get().closeConnection(entry.id)));
        await runCleanups((cleanup) => cleanup.allClosed?.());
        dispatchStatusChange();
      },

      closeOtherConnections: async (keepId) => {
        const others = get().selectedConnections.filter((entry) => entry.id !== keepId);
        await Promise.all(others.map((entry) => get().closeConnection(entry.id)));
        dispatchStatusChange();
      },

      deleteConnection: async (id) => {
        await mongoServiceClient.deleteConnection(id);
        forgetLocally(id);
        set({ availableConnections: get().availableConnections.filter((entry) => entry.id !== id) });
        await flushPersistence().catch(() => undefined);
      },

      deleteAllConnnection: () => {
        void runCleanups((cleanup) => cleanup.allClosed?.());
        set({ availableConnections: [], selectedConnections: [] });
      },

      connectToDatabase: async (id) => {
        const reply = await mongoServiceClient.initializeConnection(id);
        if (!reply || (reply as { is_connected?: unknown }).is_connected !== true) {
          throw new MongoServiceError(FAILED_TO_CONNECT_TO_DATABASE, 500);
        }
        if (isOpen(id)) {
          updateEntry(id, (entry) => {
            const fresh = openEntryFrom(reply, id, entry.databases);
            return { ...entry, ...fresh, databases: entry.databases };
          });
          get().setConnectionStatus(id, "connected");
        }
      },

      fetchDatabases: async (id) => {
        if (closedSinceOpen(id)) return;
        const current = guard(id);
        set({ isLoading: true });
        try {
          const names = await listDatabaseNames(id);
          if (!current()) return;
          updateEntry(id, (entry) => ({ ...entry, databases: databasesFromCache(id, names, entry.databases) }));
          set({ isLoading: false });
          if (isOpen(id)) get().setConnectionStatus(id, "connected");
        } catch (error) {
          if (!current()) return;
          if (isOpen(id)) get().setConnectionStatus(id, "error");
          set({ error: errorMessageOf(error), isLoading: false });
          throw error;
        }
      },

      fetchCollections: async (id, database, force = false) => {
        if (closedSinceOpen(id)) return;
        const key = collectionKey(id, database);
        const cached = get().collectionCache[key];
        const write = (names: string[]) =>
          updateDatabase(id, database, (db) => ({ ...db, collections: collectionsFrom(names, db.collections) }));
        if (cached && cached.length > 0 && !force) {
          write(cached);
          return;
        }
        const current = guard(id);
        const setLoading = (loading: boolean) =>
          set({
            loadingCollections: loading
              ? { ...get().loadingCollections, [key]: true }
              : omitKeys(get().loadingCollections, (entry) => entry === key),
          });
        setLoading(true);
        for (let attempt = 1; ; attempt += 1) {
          try {
            const names = await listCollectionNames(id, database);
            if (!current()) return;
            set({ collectionCache: { ...get().collectionCache, [key]: names } });
            write(names);
            setLoading(false);
            return;
          } catch (error) {
            if (attempt >= COLLECTION_LIST_ATTEMPTS) {
              if (current()) setLoading(false);
              throw error;
            }
            if (!current()) return;
            await sleep(COLLECTION_LIST_RETRY_STEP_MS * attempt);
            if (!current()) return;
            await mongoServiceClient.initializeConnection(id).catch(() => undefined);
            if (!current()) return;
          }
        }
      },

      refreshConnection: async (id) => {
        // Only an open connection has an explorer entry to rebuild.
        if (!isOpen(id)) return;
        const current = guard(id);
        const names = await listDatabaseNames(id);
        if (!current()) return;
        const prefix = `${id}:`;
        set({
          collectionCache: omitKeys(get().collectionCache, (key) => key.startsWith(prefix)),
          detailedCollectionStatsCache: omitKeys(get().detailedCollectionStatsCache, (key) => key.startsWith(prefix)),
        });
        const open = get().selectedConnections.find((entry) => entry.id === id);
        const shown = (open?.databases ?? []).filter((db) => db.collections.length > 0 && names.includes(db.name));
        const lists = await Promise.all(shown.map(async (db) => [db.name, await listCollectionNames(id, db.name)] as const));
        if (!current()) return;
        const cache = { ...get().collectionCache };
        for (const [database, collections] of lists) cache[collectionKey(id, database)] = collections;
        set({ collectionCache: cache });
        updateEntry(id, (entry) => ({ ...entry, databases: databasesFromCache(id, names, entry.databases) }));
      },

      fetchDetailedCollectionStats: async (id, database, collection, force = false) => {
        const key = statsKey(id, database, collection);
        const cached = get().detailedCollectionStatsCache[key];
        if (cached && !force && Date.now() - cached.timestamp < COLLECTION_STATS_MAX_AGE_MS) return cached.data;
        set({ loadingDetailedStats: { ...get().loadingDetailedStats, [key]: true } });
        try {
          const data = (await mongoServiceClient.getDetailedCollectionStats(id, database, collection)) ?? {};
          set({
            detailedCollectionStatsCache: { ...get().detailedCollectionStatsCache, [key]: { data, timestamp: Date.now() } },
            loadingDetailedStats: omitKeys(get().loadingDetailedStats, (entry) => entry === key),
          });
          if (typeof data.Indexes === "number") updateCollection(id, database, collection, { indexCount: data.Indexes });
          return data;
        } catch (error) {
          set({
            error: `Failed to fetch stats for ${collection}: ${errorMessageOf(error)}`,
            loadingDetailedStats: omitKeys(get().loadingDetailedStats, (entry) => entry === key),
          });
          return null;
        }
      },

      fetchIndexCount: async (id, database, collection) => {
        updateCollection(id, database, collection, { isLoadingCount: true });
        try {
          const indexes = await mongoServiceClient.listIndexes(id, database, collection);
          updateCollection(id, database, collection, {
            indexCount: Array.isArray(indexes) ? indexes.length : 0,
            isLoadingCount: false,
          });
        } catch (error) {
          updateCollection(id, database, collection, { indexCount: -1, isLoadingCount: false });
          throw error;
        }
      },

      updateConnectionFolder: async (id, folderId) => {
        const connection = get().availableConnections.find((entry) => entry.id === id);
        if (!connection) throw new MongoServiceError(CONNECTION_NOT_FOUND, 404);
        const next = folderId || null;
        const previous = connection.folder_id || null;
        if (next === previous) return;
        const setFolder = (value: string | null) =>
          set({
            availableConnections: get().availableConnections.map((entry) => {
              if (entry.id !== id) return entry;
              const moved = { ...entry };
              if (value) moved.folder_id = value;
              else delete moved.folder_id;
              return moved;
            }),
          });
        setFolder(next);
        try {
          await mongoServiceClient.updateConnectionFolder(id, next);
        } catch (error) {
          setFolder(previous);
          throw error;
        }
      },

      setConnectionStatus: (id, status) => {
        if (get().connectionStatus[id] === status) return;
        const now = Date.now();
        const health = get().connectionHealth[id];
        let nextHealth: ConnectionHealth;
        if (status === "connected") nextHealth = { lastChecked: now, consecutiveFailures: 0 };
        else if (status === "disconnected" || status === "error") {
          nextHealth = { lastChecked: now, consecutiveFailures: (health?.consecutiveFailures ?? 0) + 1 };
        } else nextHealth = health ?? { lastChecked: now, consecutiveFailures: 0 };
        const previous = get().connectionStatusMetadata[id];
        const lastConnectedAt = status === "connected" ? now : previous?.lastConnectedAt;
        set({
          connectionStatus: { ...get().connectionStatus, [id]: status },
          connectionHealth: { ...get().connectionHealth, [id]: nextHealth },
          connectionStatusMetadata: {
            ...get().connectionStatusMetadata,
            [id]: lastConnectedAt === undefined ? { lastUpdated: now } : { lastUpdated: now, lastConnectedAt },
          },
        });
      },

      updateConnectionState: (id, partial) => updateEntry(id, (entry) => ({ ...entry, ...partial })),

      clearConnectionStatus: (id) => {
        generations.set(id, generationOf(id) + 1);
        const previous = get().connectionStatusMetadata[id];
        const metadata = omitKeys(get().connectionStatusMetadata, (key) => key === id);
        if (previous?.lastConnectedAt !== undefined) {
          metadata[id] = { lastUpdated: Date.now(), lastConnectedAt: previous.lastConnectedAt };
        }
        const prefix = `${id}:`;
        set({
          connectionStatus: omitKeys(get().connectionStatus, (key) => key === id),
          connectionHealth: omitKeys(get().connectionHealth, (key) => key === id),
          connectionStatusMetadata: metadata,
          loadingCollections: omitKeys(get().loadingCollections, (key) => key.startsWith(prefix)),
        });
      },

      getConnection: (id) =>
        get().selectedConnections.find((entry) => entry.id === id) ?? get().availableConnections.find((entry) => entry.id === id),

      getConnectionLastConnectedAt: (id) => get().connectionStatusMetadata[id]?.lastConnectedAt,

      fetchTeamConnectionDetails: async (id, database) => {
        set({ loadingTeamConnection: true });
        try {
          const details = await mongoServiceClient.getTeamConnectionDetails(id, database);
          set({ teamConnections: { ...get().teamConnections, [id]: details }, loadingTeamConnection: false });
          return details;
        } catch (error) {
          set({ loadingTeamConnection: false });
          throw error;
        }
      },

      getExportPlan: (request) => mongoServiceClient.getExportPlan(request.connectionId, exportPlanBody(request)),
    };
  },
  {
    key: "connection-store",
    version: 1,
    scope: "user-org",
    persist: [
      "selectedConnections",
      "connectionStatus",
      "connectionStatusMetadata",
      "collectionCache",
      "schemas",
      "detailedCollectionStatsCache",
    ],
    mergeByEntry: ["connectionStatus", "connectionStatusMetadata", "collectionCache", "schemas", "detailedCollectionStatsCache"],
    validate: validateConnectionStore,
  },
);
