// The persistence engine against an in-memory IndexedDB. Each test loads a
// fresh copy of the engine (its registry is per page) and a fresh database.
import "fake-indexeddb/auto";
import { IDBFactory, IDBObjectStore as FDBObjectStore } from "fake-indexeddb";
import { openDB } from "idb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installStorages } from "../../../testKit/fakeBridge.ts";
import type * as EngineModule from "./engine.ts";
import type { Fields, PersistedStoreOptions, StoredRecord } from "./engine.ts";
import { mapOf, finiteNumber, objectOf, text, listOf } from "./validators.ts";
import { fieldsValidator } from "./shapes.ts";

type Engine = typeof EngineModule;
let engine: Engine;
let errors: { key: string | null; operation: string; error: unknown }[];

beforeEach(async () => {
  (globalThis as { indexedDB?: unknown }).indexedDB = new IDBFactory();
  installStorages();
  vi.resetModules();
  engine = await import("./engine.ts");
  errors = [];
  engine.onPersistenceError((event) => errors.push(event));
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

async function records(): Promise<StoredRecord[]> {
  const db = await openDB("tarnwick-state", 1);
  const all = (await db.getAll("records")) as StoredRecord[];
  db.close();
  return all;
}

async function seed(...list: Omit<StoredRecord, "updatedAt">[]) {
  const db = await openDB("tarnwick-state", 1, {
    upgrade: (database) => void database.createObjectStore("records", { keyPath: "id" }),
  });
  for (const record of list) await db.put("records", { ...record, updatedAt: 1 });
  db.close();
}

interface ItemsState {
  items: Record<string, number>;
  note: string;
  setItem: (key: string, value: number) => void;
  dropItem: (key: string) => void;
  setNote: (note: string) => void;
}

const validateItems = fieldsValidator({ items: mapOf(finiteNumber), note: text });

function itemsStore(overrides: Partial<PersistedStoreOptions> = {}) {
  return engine.createPersistedStore<ItemsState>(
    (set, get) => ({
      items: {},
      note: "",
      setItem: (key, value) => set({ items: { ...get().items, [key]: value } }),
      dropItem: (key) => {
        const rest = { ...get().items };
        delete rest[key];
        set({ items: rest });
      },
      setNote: (note) => set({ note }),
    }),
    {
      key: "items-store",
      version: 1,
      scope: "user-org",
      persist: ["items", "note"],
      mergeByEntry: ["items"],
      validate: validateItems,
      ...overrides,
    },
  );
}

const record = (id: string, json: Fields, version = 1) => ({ id, store: id.split("@")[0]!, version, json: JSON.stringify(json) });

describe("declarations", () => {
  const base = (): PersistedStoreOptions => ({
    key: "good-store",
    version: 1,
    scope: "global",
    persist: ["a"],
    validate: (fields) => fields,
  });
  it.each<[string, Partial<PersistedStoreOptions> & Record<string, unknown>, string]>([
    ["a bad key", { key: "Bad_Key" }, 'Invalid store key "Bad_Key": use lowercase words joined by "-".'],
    ["a bad scope", { scope: "team" as never }, 'Store "good-store" has an invalid persistence scope "team".'],
    ["a bad version", { version: 1.5 }, 'Store "good-store" needs a positive integer version.'],
    ["an empty allowlist", { persist: [] }, 'Store "good-store" needs a non-empty persist allowlist without duplicates.'],
    ["a duplicated field", { persist: ["a", "a"] }, 'Store "good-store" needs a non-empty persist allowlist without duplicates.'],
    ["no validator", { validate: undefined as never }, 'Store "good-store" needs a validate function.'],
    ["an unpersisted merge field", { mergeByEntry: ["b"] }, 'Store "good-store" merges "b" by entry but does not persist it.'],
    ["a negative debounce", { debounceMs: -1 }, 'Store "good-store" has an invalid debounce.'],
    ["a function field", { persist: ["act"] }, 'Store "good-store" persists "act", which is not a data field of its initial state.'],
  ])("rejects %s", (_name, change, message) => {
    expect(() => engine.createPersistedStore(() => ({ a: 1, act: () => {} }), { ...base(), ...change })).toThrow(message);
  });

  it("rejects a second store with the same key, memory or persisted", () => {
    engine.createMemoryStore(() => ({ a: 1 }), { key: "twice", scope: "global" });
    expect(() => engine.createPersistedStore(() => ({ a: 1 }), { ...base(), key: "twice" })).toThrow(
      'Duplicate store key "twice": every store needs its own key.',
    );
  });
});

describe("loading and writing", () => {
  it("loads a global store's record through its validator", async () => {
    await seed(record("prefs-store", { size: 12, colour: 5 }));
    const store = engine.createPersistedStore(() => ({ size: 1, colour: "blue" }), {
      key: "prefs-store",
      version: 1,
      scope: "global",
      persist: ["size", "colour"],
      validate: fieldsValidator({ size: finiteNumber, colour: text }),
    });
    await engine.startPersistence();
    await engine.whenHydrated(store);
    expect(store.getState()).toEqual({ size: 12, colour: "blue" });
  });

  it("keeps the stored entries and the one changed before hydration; a deleted entry stays deleted", async () => {
    await seed(record("items-store@u:u1/o:o1", { items: { a: 1, b: 2, x: 9 }, note: "stored" }));
    const store = itemsStore();
    await engine.startPersistence();
    store.getState().setItem("b", 3);
    store.getState().setItem("x", 1);
    store.getState().dropItem("x");
    engine.setPersistenceIdentity({ userId: "u1", orgId: "o1" });
    await engine.whenHydrated(store);
    expect(store.getState().items).toEqual({ a: 1, b: 3 });
    expect(store.getState().note).toBe("stored");
    await engine.flushPersistence();
    const saved = (await records()).find((r) => r.store === "items-store");
    expect(JSON.parse(saved!.json)).toEqual({ items: { a: 1, b: 3 }, note: "stored" });
  });

  it("lets a field changed as a whole before hydration win over the stored one", async () => {
    await seed(record("items-store@u:u1/o:", { items: {}, note: "stored" }));
    const store = itemsStore();
    await engine.startPersistence();
    store.getState().setNote("typed before load");
    engine.setPersistenceIdentity({ userId: "u1", orgId: null });
    await engine.whenHydrated(store);
    expect(store.getState().note).toBe("typed before load");
  });

  it("writes once after the debounce, and not again for the same state", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const put = vi.spyOn(FDBObjectStore.prototype, "put");
    const store = itemsStore();
    await engine.startPersistence();
    engine.setPersistenceIdentity({ userId: "u1", orgId: "o1" });
    await engine.whenHydrated(store);
    const writesBefore = put.mock.calls.length; // the migration marker
    store.getState().setNote("a");
    store.getState().setNote("ab");
    await vi.advanceTimersByTimeAsync(499);
    expect(put.mock.calls.length).toBe(writesBefore);
    await vi.advanceTimersByTimeAsync(1);
    await engine.flushPersistence();
    expect(put.mock.calls.length).toBe(writesBefore + 1);
    store.setState({ items: { ...store.getState().items } }); // a new object, the same JSON
    await vi.advanceTimersByTimeAsync(500);
    await engine.flushPersistence();
    expect(put.mock.calls.length).toBe(writesBefore + 1);
  });

  it("ignores a record of another version and overwrites it at the next change", async () => {
    await seed(record("items-store@u:u1/o:o1", { items: { a: 1 }, note: "v2" }, 2));
    const store = itemsStore();
    await engine.startPersistence();
    engine.setPersistenceIdentity({ userId: "u1", orgId: "o1" });
    await engine.whenHydrated(store);
    expect(store.getState().note).toBe("");
    store.getState().setNote("v1 now");
    await engine.flushPersistence();
    const [saved] = await records().then((all) => all.filter((r) => r.store === "items-store"));
    expect([saved!.version, JSON.parse(saved!.json).note]).toEqual([1, "v1 now"]);
  });

  it("writes nothing after a read error, and reports it", async () => {
    await seed(record("items-store@u:u1/o:o1", { items: { a: 1 }, note: "precious" }));
    vi.spyOn(FDBObjectStore.prototype, "get").mockImplementation(() => {
      throw new Error("disk I/O error");
    });
    const store = itemsStore();
    await engine.startPersistence();
    engine.setPersistenceIdentity({ userId: "u1", orgId: "o1" });
    await engine.whenHydrated(store);
    vi.mocked(FDBObjectStore.prototype.get).mockRestore();
    store.getState().setNote("would overwrite");
    await engine.flushPersistence();
    expect(errors.map((e) => [e.key, e.operation])).toContainEqual(["items-store", "read"]);
    const saved = (await records()).find((r) => r.store === "items-store");
    expect(JSON.parse(saved!.json).note).toBe("precious");
  });

  it("reports a state that fails its own validator and writes nothing", async () => {
    const store = itemsStore({ validate: (fields) => (typeof fields.note === "string" && fields.note.length < 5 ? fields : undefined) });
    await engine.startPersistence();
    engine.setPersistenceIdentity({ userId: "u1", orgId: "o1" });
    await engine.whenHydrated(store);
    store.getState().setNote("far too long");
    await engine.flushPersistence();
    expect(errors.map((e) => [e.operation, (e.error as Error).message])).toEqual([
      ["write", "The current state does not pass its own validator."],
    ]);
    expect((await records()).some((r) => r.store === "items-store")).toBe(false);
  });

  it("records the encoding and the put under the latest trace while profiling", async () => {
    const { setTransportProfiler } = await import("../localBackend/transportProfiler.ts");
    const recorded: [string, string, Record<string, unknown> | undefined][] = [];
    setTransportProfiler({
      enabled: () => true,
      latest: () => "tw-1",
      forTab: () => undefined,
      start: (traceId, stage) => ({ traceId, stage }),
      end: (span, metadata) => recorded.push([span.traceId, span.stage, metadata]),
      serverTiming: () => {},
      attach: () => {},
    });
    const store = itemsStore({ scope: "global" });
    await engine.startPersistence();
    await engine.whenHydrated(store);
    store.getState().setNote("timed");
    await engine.flushPersistence();
    setTransportProfiler(null);
    expect(recorded).toEqual([
      ["tw-1", "persistence.json_encode", { store: "items-store", length: '{"items":{},"note":"timed"}'.length }],
      ["tw-1", "persistence.indexeddb_put", { store: "items-store" }],
    ]);
  });
});

describe("identity", () => {
  it("writes a pending change to the old organisation's record before switching", async () => {
    const store = itemsStore();
    await engine.startPersistence();
    engine.setPersistenceIdentity({ userId: "u1", orgId: "o1" });
    await engine.whenHydrated(store);
    store.getState().setNote("for o1");
    engine.setPersistenceIdentity({ userId: "u1", orgId: "o2" });
    expect(store.getState().note).toBe("");
    await engine.whenHydrated(store);
    await engine.flushPersistence();
    const byId = Object.fromEntries((await records()).map((r) => [r.id, JSON.parse(r.json)]));
    expect(byId["items-store@u:u1/o:o1"]).toEqual({ items: {}, note: "for o1" });
    expect(byId["items-store@u:u1/o:o2"]).toBeUndefined();
  });

  it("encodes a slash in a user id so it never splits the record id", async () => {
    const store = itemsStore();
    await engine.startPersistence();
    engine.setPersistenceIdentity({ userId: "team/u1", orgId: "o/1" });
    await engine.whenHydrated(store);
    store.getState().setNote("x");
    await engine.flushPersistence();
    expect((await records()).map((r) => r.id)).toContain("items-store@u:team%2Fu1/o:o%2F1");
  });

  it("clears the records of one user only: u1, not u10", async () => {
    await seed(
      record("items-store@u:u1/o:o1", { note: "u1" }),
      record("items-store@u:u1/o:", { note: "u1 alone" }),
      record("other-store@u:u1", { note: "u1 user scope" }),
      record("items-store@u:u10/o:o1", { note: "u10" }),
      record("items-store", { note: "global" }),
    );
    const store = itemsStore();
    await engine.startPersistence();
    engine.setPersistenceIdentity({ userId: "u1", orgId: "o1" });
    await engine.whenHydrated(store);
    await engine.clearUserPersistedData("u1");
    expect(engine.getPersistenceIdentity()).toBeNull();
    expect(store.getState().note).toBe("");
    expect((await records()).map((r) => r.id).sort()).toEqual(["__meta__:legacy-migrated", "items-store", "items-store@u:u10/o:o1"]);
  });

  it("resets memory stores and scoped stores when the user signs out", async () => {
    const memory = engine.createMemoryStore(() => ({ count: 0 }), { key: "clipboard-store", scope: "user-org" });
    const store = itemsStore();
    await engine.startPersistence();
    memory.setState({ count: 1 });
    engine.setPersistenceIdentity({ userId: "u1", orgId: "o1" });
    expect(memory.getState().count).toBe(1); // made before the first identity: kept
    engine.setPersistenceIdentity({ userId: "u1", orgId: "o2" });
    expect(memory.getState().count).toBe(0); // another organisation's workspace
    await engine.whenHydrated(store);
    memory.setState({ count: 3 });
    store.getState().setNote("mine");
    engine.resetUserScopedState();
    expect([memory.getState().count, store.getState().note]).toEqual([0, ""]);
  });
});

describe("migration", () => {
  const uiValidator = fieldsValidator({
    sidebarVisible: (v) => (typeof v === "boolean" ? v : undefined),
    panelSizes: mapOf(objectOf({ verticalSplit: finiteNumber, horizontalSplit: finiteNumber })),
    tags: listOf(text),
  });
  const uiStore = () =>
    engine.createPersistedStore(() => ({ sidebarVisible: true, panelSizes: {}, tags: [] as string[] }), {
      key: "ui-store",
      version: 1,
      scope: "global",
      persist: ["sidebarVisible", "panelSizes", "tags"],
      validate: uiValidator,
    });

  it("moves the legacy UI state into its record once and removes it", async () => {
    localStorage.setItem(
      "ui-store",
      JSON.stringify({ state: { sidebarVisible: false, panelSizes: { main: { verticalSplit: 60, horizontalSplit: 40 } }, tags: 7 } }),
    );
    const store = uiStore();
    await engine.startPersistence();
    await engine.whenHydrated(store);
    expect(store.getState()).toMatchObject({ sidebarVisible: false, panelSizes: { main: { verticalSplit: 60, horizontalSplit: 40 } }, tags: [] });
    expect(localStorage.getItem("ui-store")).toBeNull();
    const ids = (await records()).map((r) => r.id);
    expect(ids.sort()).toEqual(["__meta__:legacy-migrated", "ui-store"]);
  });

  it("finds the marker on a later start and never overwrites newer data with legacy data", async () => {
    await seed({ id: "__meta__:legacy-migrated", store: "__meta__", version: 1, json: "true" }, record("ui-store", { sidebarVisible: true }));
    localStorage.setItem("ui-store", JSON.stringify({ state: { sidebarVisible: false } }));
    const store = uiStore();
    await engine.startPersistence();
    await engine.whenHydrated(store);
    expect(store.getState().sidebarVisible).toBe(true);
    expect(localStorage.getItem("ui-store")).toBeNull();
  });
});

describe("without IndexedDB", () => {
  it("reports the open failure and keeps the stores in memory", async () => {
    delete (globalThis as { indexedDB?: unknown }).indexedDB;
    const store = itemsStore({ scope: "global" });
    await engine.startPersistence();
    await engine.whenHydrated(store);
    store.getState().setNote("in memory");
    await engine.flushPersistence();
    expect(store.getState().note).toBe("in memory");
    expect(errors.map((e) => [e.operation, (e.error as Error).message])).toContainEqual([
      "open",
      "IndexedDB is not available in this environment.",
    ]);
  });
});

describe("clearing everything", () => {
  it("deletes every record and stops writing for the rest of the page", async () => {
    const store = itemsStore({ scope: "global" });
    await engine.startPersistence();
    await engine.whenHydrated(store);
    store.getState().setNote("before");
    await engine.flushPersistence();
    await engine.clearAllPersistedData();
    store.getState().setNote("after");
    await engine.flushPersistence();
    expect(await records()).toEqual([]);
  });
});
