// The persistence engine behind every named store: records in IndexedDB
// "tarnwick-state", one per store and scope, written after a debounce,
// cleaned by the store's validator on the way in and out, re-bound when the
// signed-in user or organisation changes.
import { openDB, type IDBPDatabase } from "idb";
import { create, type StateCreator, type StoreApi, type UseBoundStore } from "zustand";
import { activeProfiler } from "../localBackend/transportProfiler.ts";
import { isPlainObject } from "./validators.ts";

export const DATABASE_NAME = "tarnwick-state";
export const DATABASE_VERSION = 1;
export const RECORDS_STORE = "records";
export const MIGRATION_MARKER_ID = "__meta__:legacy-migrated";
export const LEGACY_UI_STORE_KEY = "ui-store";
export const DEFAULT_DEBOUNCE_MS = 500;

export const NO_INDEXED_DB = "IndexedDB is not available in this environment.";
export const STATE_FAILS_VALIDATOR = "The current state does not pass its own validator.";

export type PersistenceScope = "global" | "user" | "user-org";
export type PersistenceOperation = "open" | "read" | "write" | "migrate" | "clear";

export interface PersistenceIdentity {
  userId: string;
  orgId: string | null;
}

export interface PersistenceErrorEvent {
  key: string | null;
  operation: PersistenceOperation;
  error: unknown;
}

export interface StoredRecord {
  id: string;
  store: string;
  version: number;
  json: string;
  updatedAt: number;
}

export type Fields = Record<string, unknown>;

export interface PersistedStoreOptions {
  key: string;
  version: number;
  scope: PersistenceScope;
  persist: readonly string[];
  validate: (fields: Fields) => Fields | undefined;
  mergeByEntry?: readonly string[];
  debounceMs?: number;
  onReset?: () => void;
}

export interface MemoryStoreOptions {
  key: string;
  scope: PersistenceScope;
  onReset?: () => void;
}

export interface StartPersistenceOptions {
  /** The identity of legacy data, from its entries by name (e.g. "auth-store"). */
  legacyIdentity?: (entries: Record<string, unknown>) => PersistenceIdentity | null;
}

const KEY_PATTERN = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;
const SCOPES: readonly string[] = ["global", "user", "user-org"];

interface Entry {
  kind: "persisted" | "memory";
  key: string;
  scope: PersistenceScope;
  version: number;
  persist: readonly string[];
  mergeByEntry: ReadonlySet<string>;
  validate: (fields: Fields) => Fields | undefined;
  debounceMs: number;
  initialData: Fields;
  onReset: (() => void) | undefined;
  api: StoreApi<Fields>;
  recordId: string | null;
  hydrated: boolean;
  cycle: number;
  settled: Promise<void>;
  settle: () => void;
  dirtyFields: Set<string>;
  dirtyEntries: Map<string, Set<string>>;
  timer: ReturnType<typeof setTimeout> | null;
  lastText: string | null;
  chain: Promise<void>;
  lastWriteError: unknown;
  applying: boolean;
}

// --- module state (one page)
const entries = new Map<string, Entry>();
const entryByApi = new WeakMap<object, Entry>();
const errorListeners = new Set<(event: PersistenceErrorEvent) => void>();
let identity: PersistenceIdentity | null = null;
let database: IDBPDatabase | null = null;
let opening: Promise<IDBPDatabase | null> | null = null;
let started: Promise<void> | null = null;
let releaseLoads: () => void = () => {};
const loadsReleased = new Promise<void>((resolve) => {
  releaseLoads = resolve;
});
let stopped = false;

function report(key: string | null, operation: PersistenceOperation, error: unknown) {
  for (const listener of errorListeners) {
    try {
      listener({ key, operation, error });
    } catch {
      // a listener's own failure must not break persistence
    }
  }
}

export function onPersistenceError(listener: (event: PersistenceErrorEvent) => void): () => void {
  errorListeners.add(listener);
  return () => errorListeners.delete(listener);
}

// --- the database

function openDatabase(): Promise<IDBPDatabase | null> {
  if (database) return Promise.resolve(database);
  if (opening) return opening;
  if (typeof indexedDB === "undefined") {
    report(null, "open", new Error(NO_INDEXED_DB));
    return Promise.resolve(null);
  }
  opening = openDB(DATABASE_NAME, DATABASE_VERSION, {
    upgrade(db) {
      if (!db.objectStoreNames.contains(RECORDS_STORE)) db.createObjectStore(RECORDS_STORE, { keyPath: "id" });
    },
  }).then(
    (db) => {
      database = db;
      opening = null;
      return db;
    },
    (error: unknown) => {
      // not remembered: the next operation tries again
      opening = null;
      report(null, "open", error);
      return null;
    },
  );
  return opening;
}

// --- record ids

function encodeSegment(value: string): string {
  return encodeURIComponent(value);
}

export function recordIdFor(key: string, scope: PersistenceScope, who: PersistenceIdentity | null): string | null {
  if (scope === "global") return key;
  if (!who) return null;
  const user = `${key}@u:${encodeSegment(who.userId)}`;
  if (scope === "user") return user;
  return `${user}/o:${who.orgId ? encodeSegment(who.orgId) : ""}`;
}

function belongsToUser(id: string, userId: string): boolean {
  const at = id.indexOf("@");
  if (at < 0) return false;
  const scopePart = id.slice(at + 1);
  const user = `u:${encodeSegment(userId)}`;
  return scopePart === user || scopePart.startsWith(`${user}/o:`);
}

// --- declarations

function declarationError(message: string): Error {
  return new Error(message);
}

function checkKeyAndScope(key: string, scope: unknown) {
  if (typeof key !== "string" || !KEY_PATTERN.test(key)) {
    throw declarationError(`Invalid store key "${String(key)}": use lowercase words joined by "-".`);
  }
  if (entries.has(key)) throw declarationError(`Duplicate store key "${key}": every store needs its own key.`);
  if (typeof scope !== "string" || !SCOPES.includes(scope)) {
    throw declarationError(`Store "${key}" has an invalid persistence scope "${String(scope)}".`);
  }
}

function dataFields(state: Fields): Fields {
  const data: Fields = {};
  for (const [name, value] of Object.entries(state)) {
    if (typeof value !== "function") data[name] = value;
  }
  return data;
}

function checkPersistedDeclaration(options: PersistedStoreOptions, initialData: Fields) {
  const { key } = options;
  if (!Number.isInteger(options.version) || options.version < 1) {
    throw declarationError(`Store "${key}" needs a positive integer version.`);
  }
  const persist = options.persist as unknown;
  if (!Array.isArray(persist) || persist.length === 0 || new Set(persist).size !== persist.length) {
    throw declarationError(`Store "${key}" needs a non-empty persist allowlist without duplicates.`);
  }
  if (typeof options.validate !== "function") throw declarationError(`Store "${key}" needs a validate function.`);
  for (const field of options.mergeByEntry ?? []) {
    if (!options.persist.includes(field)) {
      throw declarationError(`Store "${key}" merges "${field}" by entry but does not persist it.`);
    }
  }
  const debounce = options.debounceMs ?? DEFAULT_DEBOUNCE_MS;
  if (typeof debounce !== "number" || !Number.isFinite(debounce) || debounce < 0) {
    throw declarationError(`Store "${key}" has an invalid debounce.`);
  }
  for (const field of options.persist) {
    if (!Object.hasOwn(initialData, field)) {
      throw declarationError(`Store "${key}" persists "${field}", which is not a data field of its initial state.`);
    }
  }
}

function newEntry(
  kind: Entry["kind"],
  key: string,
  scope: PersistenceScope,
  api: StoreApi<Fields>,
  extra: Partial<Entry>,
): Entry {
  const entry: Entry = {
    kind,
    key,
    scope,
    version: 1,
    persist: [],
    mergeByEntry: new Set(),
    validate: () => undefined,
    debounceMs: DEFAULT_DEBOUNCE_MS,
    initialData: dataFields(api.getState()),
    onReset: undefined,
    api,
    recordId: null,
    hydrated: false,
    cycle: 0,
    settled: Promise.resolve(),
    settle: () => {},
    dirtyFields: new Set(),
    dirtyEntries: new Map(),
    timer: null,
    lastText: null,
    chain: Promise.resolve(),
    lastWriteError: null,
    applying: false,
    ...extra,
  };
  entries.set(key, entry);
  entryByApi.set(api, entry);
  return entry;
}

export function createPersistedStore<T extends object>(
  creator: StateCreator<T, [], []>,
  options: PersistedStoreOptions,
): UseBoundStore<StoreApi<T>> {
  checkKeyAndScope(options.key, options.scope);
  const useStore = create<T>()(creator);
  const api = useStore as unknown as StoreApi<Fields>;
  const initialData = dataFields(api.getState());
  checkPersistedDeclaration(options, initialData);
  const entry = newEntry("persisted", options.key, options.scope, api, {
    version: options.version,
    persist: [...options.persist],
    mergeByEntry: new Set(options.mergeByEntry ?? []),
    validate: options.validate,
    debounceMs: options.debounceMs ?? DEFAULT_DEBOUNCE_MS,
    initialData,
    onReset: options.onReset,
  });
  api.subscribe((state, previous) => trackChange(entry, state, previous));
  const id = recordIdFor(entry.key, entry.scope, identity);
  if (id !== null) bind(entry, id);
  return useStore;
}

export function createMemoryStore<T extends object>(
  creator: StateCreator<T, [], []>,
  options: MemoryStoreOptions,
): UseBoundStore<StoreApi<T>> {
  checkKeyAndScope(options.key, options.scope);
  const useStore = create<T>()(creator);
  const entry = newEntry("memory", options.key, options.scope, useStore as unknown as StoreApi<Fields>, {
    onReset: options.onReset,
  });
  entry.recordId = recordIdFor(entry.key, entry.scope, identity);
  return useStore;
}

// --- change tracking and writing

function trackChange(entry: Entry, state: Fields, previous: Fields) {
  if (entry.applying) return;
  let changed = false;
  for (const field of entry.persist) {
    const before = previous[field];
    const after = state[field];
    if (before === after) continue;
    changed = true;
    if (entry.hydrated) continue;
    if (entry.dirtyFields.has(field)) continue;
    if (entry.mergeByEntry.has(field) && isPlainObject(before) && isPlainObject(after)) {
      const keys = entry.dirtyEntries.get(field) ?? new Set<string>();
      for (const name of new Set([...Object.keys(before), ...Object.keys(after)])) {
        if (before[name] !== after[name]) keys.add(name);
      }
      entry.dirtyEntries.set(field, keys);
    } else {
      entry.dirtyFields.add(field);
      entry.dirtyEntries.delete(field);
    }
  }
  if (changed && entry.hydrated) scheduleWrite(entry);
}

function scheduleWrite(entry: Entry) {
  if (entry.timer !== null) clearTimeout(entry.timer);
  entry.timer = setTimeout(() => {
    entry.timer = null;
    void write(entry);
  }, entry.debounceMs);
}

function pick(source: Fields, names: readonly string[]): Fields {
  const out: Fields = {};
  for (const name of names) if (Object.hasOwn(source, name)) out[name] = source[name];
  return out;
}

/** Takes the state now (synchronously) and queues its put; resolves when the put is done. */
function write(entry: Entry): Promise<void> {
  const db = database;
  if (stopped || !entry.hydrated || entry.recordId === null || db === null) return entry.chain;
  const validated = entry.validate(pick(entry.api.getState(), entry.persist));
  if (validated === undefined) {
    report(entry.key, "write", new Error(STATE_FAILS_VALIDATOR));
    return entry.chain;
  }
  const profiler = activeProfiler();
  const traceId = profiler?.latest?.();
  const encoding = profiler && traceId ? profiler.start(traceId, "persistence.json_encode") : null;
  let json: string;
  try {
    json = JSON.stringify(pick(validated, entry.persist));
  } catch (error) {
    if (encoding) profiler?.end(encoding, { store: entry.key });
    report(entry.key, "write", error);
    return entry.chain;
  }
  if (encoding) profiler?.end(encoding, { store: entry.key, length: json.length });
  if (json === entry.lastText) return entry.chain;
  const id = entry.recordId;
  entry.lastText = json;
  const record: StoredRecord = { id, store: entry.key, version: entry.version, json, updatedAt: Date.now() };
  entry.chain = entry.chain.then(async () => {
    const putting = profiler && traceId ? profiler.start(traceId, "persistence.indexeddb_put") : null;
    try {
      await db.put(RECORDS_STORE, record);
      entry.lastWriteError = null;
    } catch (error) {
      report(entry.key, "write", error);
      entry.lastWriteError = error;
      if (entry.recordId === id && entry.lastText === json) entry.lastText = null;
    } finally {
      if (putting) profiler?.end(putting, { store: entry.key });
    }
  });
  return entry.chain;
}

async function flushEntry(entry: Entry): Promise<void> {
  if (entry.timer !== null || entry.lastWriteError) {
    if (entry.timer !== null) clearTimeout(entry.timer);
    entry.timer = null;
    await write(entry);
  } else {
    await entry.chain;
  }
  if (entry.lastWriteError) throw entry.lastWriteError;
}

// --- loading

function bind(entry: Entry, id: string | null) {
  entry.recordId = id;
  entry.cycle += 1;
  if (entry.timer !== null) clearTimeout(entry.timer);
  entry.timer = null;
  entry.hydrated = false;
  entry.lastText = null;
  entry.lastWriteError = null;
  entry.settled = new Promise<void>((resolve) => {
    entry.settle = resolve;
  });
  void load(entry, entry.cycle);
}

function applyWithoutWriting(entry: Entry, patch: Fields) {
  entry.applying = true;
  try {
    entry.api.setState(patch);
  } finally {
    entry.applying = false;
  }
}

function cleanRecord(entry: Entry, record: StoredRecord | undefined): { fields: Fields; asItStood: boolean } {
  if (!record || record.version !== entry.version || typeof record.json !== "string") {
    return { fields: {}, asItStood: false };
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(record.json);
  } catch {
    return { fields: {}, asItStood: false };
  }
  if (!isPlainObject(parsed)) return { fields: {}, asItStood: false };
  const validated = entry.validate(pick(parsed, entry.persist));
  const fields = validated === undefined ? {} : pick(validated, entry.persist);
  return { fields, asItStood: JSON.stringify(fields) === record.json };
}

function merge(entry: Entry, loaded: Fields): Fields {
  const current = entry.api.getState();
  const patch: Fields = {};
  for (const [field, value] of Object.entries(loaded)) {
    if (entry.dirtyFields.has(field)) continue;
    const dirtyKeys = entry.dirtyEntries.get(field);
    const now = current[field];
    if (dirtyKeys && entry.mergeByEntry.has(field) && isPlainObject(value) && isPlainObject(now)) {
      const merged: Fields = { ...value };
      for (const name of dirtyKeys) {
        if (Object.hasOwn(now, name)) merged[name] = now[name];
        else delete merged[name];
      }
      patch[field] = merged;
    } else {
      patch[field] = value;
    }
  }
  return patch;
}

async function load(entry: Entry, cycle: number): Promise<void> {
  if (entry.recordId === null) {
    entry.settle();
    return;
  }
  await loadsReleased;
  if (entry.cycle !== cycle) return;
  const db = await openDatabase();
  if (entry.cycle !== cycle) return;
  if (db === null) {
    entry.settle();
    return;
  }
  let record: StoredRecord | undefined;
  try {
    record = (await db.get(RECORDS_STORE, entry.recordId)) as StoredRecord | undefined;
  } catch (error) {
    // settled but never hydrated: nothing is written over data we could not read
    report(entry.key, "read", error);
    if (entry.cycle === cycle) entry.settle();
    return;
  }
  if (entry.cycle !== cycle) return;
  const { fields, asItStood } = cleanRecord(entry, record);
  const wasDirty = entry.dirtyFields.size > 0 || entry.dirtyEntries.size > 0;
  applyWithoutWriting(entry, merge(entry, fields));
  entry.dirtyFields.clear();
  entry.dirtyEntries.clear();
  if (asItStood && !wasDirty && record) entry.lastText = record.json;
  entry.hydrated = true;
  entry.settle();
  if (wasDirty) scheduleWrite(entry);
}

// --- start and migration

async function readLegacyEntries(): Promise<Record<string, unknown>> {
  const found: Record<string, unknown> = {};
  try {
    const raw = globalThis.localStorage?.getItem(LEGACY_UI_STORE_KEY);
    if (raw) {
      const parsed: unknown = JSON.parse(raw);
      if (isPlainObject(parsed) && isPlainObject(parsed.state)) found[LEGACY_UI_STORE_KEY] = parsed.state;
    }
  } catch {
    // unparsable legacy values are skipped
  }
  return found;
}

async function migrate(db: IDBPDatabase, options: StartPersistenceOptions) {
  try {
    if (await db.get(RECORDS_STORE, MIGRATION_MARKER_ID)) return;
    const legacy = await readLegacyEntries();
    if (Object.keys(legacy).length > 0) {
      const who = options.legacyIdentity ? options.legacyIdentity(legacy) : null;
      for (const entry of entries.values()) {
        if (entry.kind !== "persisted") continue;
        const id = recordIdFor(entry.key, entry.scope, who);
        const own = legacy[entry.key];
        if (id === null || !isPlainObject(own)) continue;
        const validated = entry.validate(pick(own, entry.persist));
        const fields = validated === undefined ? {} : pick(validated, entry.persist);
        if (Object.keys(fields).length === 0) continue;
        if (await db.get(RECORDS_STORE, id)) continue;
        const record: StoredRecord = {
          id,
          store: entry.key,
          version: entry.version,
          json: JSON.stringify(fields),
          updatedAt: Date.now(),
        };
        await db.put(RECORDS_STORE, record);
      }
    }
    const marker: StoredRecord = {
      id: MIGRATION_MARKER_ID,
      store: "__meta__",
      version: 1,
      json: "true",
      updatedAt: Date.now(),
    };
    await db.put(RECORDS_STORE, marker);
  } catch (error) {
    report(null, "migrate", error);
  }
}

function deleteLegacyStorage(): void {
  try {
    globalThis.localStorage?.removeItem(LEGACY_UI_STORE_KEY);
  } catch (error) {
    report(null, "migrate", error);
  }
}

export function startPersistence(options: StartPersistenceOptions = {}): Promise<void> {
  if (started) return started;
  started = (async () => {
    const db = await openDatabase();
    if (db) await migrate(db, options);
    deleteLegacyStorage();
    releaseLoads();
  })();
  return started;
}

// --- identity

function sameIdentity(a: PersistenceIdentity | null, b: PersistenceIdentity | null): boolean {
  if (a === null || b === null) return a === b;
  return a.userId === b.userId && (a.orgId ?? null) === (b.orgId ?? null);
}

function resetEntry(entry: Entry) {
  applyWithoutWriting(entry, structuredClone(entry.initialData));
  entry.onReset?.();
}

function rebindScoped(forceReset: boolean) {
  for (const entry of entries.values()) {
    if (entry.scope === "global") continue;
    const oldId = entry.recordId;
    const newId = recordIdFor(entry.key, entry.scope, identity);
    if (oldId === newId && !forceReset) continue;
    if (entry.kind === "memory") {
      // the same rule as below, without a record: what was made before the first identity stays
      entry.recordId = newId;
      if (forceReset || oldId !== null) resetEntry(entry);
      continue;
    }
    // the pending change goes to the record it was made for, before the reset
    if (oldId !== null && (entry.timer !== null || entry.lastWriteError)) {
      if (entry.timer !== null) clearTimeout(entry.timer);
      entry.timer = null;
      void write(entry);
    }
    const reset = forceReset || oldId !== null;
    if (reset) {
      resetEntry(entry);
      entry.dirtyFields.clear();
      entry.dirtyEntries.clear();
    }
    bind(entry, newId);
  }
}

const identityListeners = new Set<(who: PersistenceIdentity | null) => void>();

/** Called after the stores were bound to a new identity (their records are loading then). */
export function onPersistenceIdentityChange(listener: (who: PersistenceIdentity | null) => void): () => void {
  identityListeners.add(listener);
  return () => identityListeners.delete(listener);
}

function announceIdentity() {
  for (const listener of identityListeners) {
    try {
      listener(getPersistenceIdentity());
    } catch {
      // a listener's failure must not break the binding
    }
  }
}

export function setPersistenceIdentity(next: PersistenceIdentity | null): void {
  const normalised = next ? { userId: next.userId, orgId: next.orgId ?? null } : null;
  if (sameIdentity(identity, normalised)) return;
  identity = normalised;
  rebindScoped(false);
  announceIdentity();
}

export function getPersistenceIdentity(): PersistenceIdentity | null {
  return identity ? { ...identity } : null;
}

export function resetUserScopedState(): void {
  identity = null;
  rebindScoped(true);
}

export function whenHydrated(store: object): Promise<void> {
  const entry = entryByApi.get(store);
  if (!entry || entry.kind === "memory") return Promise.resolve();
  return entry.settled;
}

export async function flushPersistence(): Promise<void> {
  const results = await Promise.allSettled(
    [...entries.values()].filter((entry) => entry.kind === "persisted").map(flushEntry),
  );
  const failure = results.find((result) => result.status === "rejected");
  if (failure) throw failure.reason;
}

export async function clearUserPersistedData(userId: string): Promise<void> {
  let firstError: unknown = null;
  const fail = (error: unknown) => {
    report(null, "clear", error);
    firstError ??= error;
  };
  identity = null;
  rebindScoped(true);
  await Promise.allSettled([...entries.values()].map((entry) => entry.chain));
  const db = await openDatabase();
  if (db) {
    try {
      const ids = (await db.getAllKeys(RECORDS_STORE)) as string[];
      for (const id of ids) {
        if (typeof id === "string" && belongsToUser(id, userId)) {
          try {
            await db.delete(RECORDS_STORE, id);
          } catch (error) {
            fail(error);
          }
        }
      }
    } catch (error) {
      fail(error);
    }
  }
  for (const entry of entries.values()) {
    if (entry.kind !== "persisted" || entry.scope !== "global") continue;
    try {
      await flushEntry(entry);
    } catch (error) {
      fail(error);
    }
  }
  if (firstError) throw firstError;
}

export async function clearAllPersistedData(): Promise<void> {
  stopped = true;
  for (const entry of entries.values()) {
    if (entry.timer !== null) clearTimeout(entry.timer);
    entry.timer = null;
  }
  await Promise.allSettled([...entries.values()].map((entry) => entry.chain));
  try {
    const db = await openDatabase();
    if (db) await db.clear(RECORDS_STORE);
    globalThis.localStorage?.removeItem(LEGACY_UI_STORE_KEY);
  } catch (error) {
    report(null, "clear", error);
    throw error;
  }
}
