// The connection store against the real local backend stand-in, which talks to
// the real MongoDB stand-in through the official driver.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { configureCloudSession, mongoServiceClient, resetCloudSession } from "../shared/localBackend/index.ts";
import { installBackendPage, startStandin, type LoggedRequest, type Standin } from "../../testKit/localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "../../testKit/mongoStandin.ts";
import { untilReal } from "../../testKit/realClock.ts";
import {
  CONNECTION_LIST_ATTEMPTS,
  CONNECTION_LIST_RETRY_STEP_MS,
  exportPlanBody,
  registerConnectionCleanup,
  FAILED_TO_CONNECT_TO_DATABASE,
  collectionKey,
  useConnectionStore,
  type ConnectionState,
} from "./connectionStore.ts";

let uid = "";
let testNumber = 0;
let standin: Standin;
let mongo: RunningMongo;
let page: ReturnType<typeof installBackendPage>;
let connectionId: string;
const initial = useConnectionStore.getState();
const store = () => useConnectionStore.getState();

beforeAll(async () => {
  [standin, mongo] = await Promise.all([startStandin(), startMongoStandin({ sample: true })]);
});
afterAll(async () => {
  await Promise.all([standin?.stop(), mongo?.stop()]);
});

beforeEach(async () => {
  // each test its own user, so its saved connections are its alone
  uid = `store-user-${++testNumber}`;
  page = installBackendPage(standin, uid);
  resetCloudSession();
  mongoServiceClient.clearPort();
  useConnectionStore.setState(initial as ConnectionState, true);
  await Promise.all([standin.clearScripts(), standin.clearDelays()]);
  const created = await mongoServiceClient.createConnection({
    name: "Sample",
    server: { type: "standalone", host: "127.0.0.1", port: mongo.port },
    auth: { mechanism: "none", auth_source: "admin" },
    ssl: { enabled: false },
    options: { serverSelectionTimeoutMS: 2000 },
  });
  connectionId = created.data.id;
  await standin.clearRequests();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  page.bridge.uninstall();
});

async function apiRequests(): Promise<LoggedRequest[]> {
  return (await standin.requests()).filter((request) => request.url.startsWith("/api/v1"));
}

describe("fetchAvailableConnections", () => {
  it("waits 750, 1500, 2250 and 3000 ms while the backend is starting", async () => {
    await standin.script({ path: "/api/v1/connections/", status: 503, body: { detail: "Backend is starting" }, times: 4 });
    const calls = { asked: 0, answered: 0 };
    const list = mongoServiceClient.getConnections.bind(mongoServiceClient);
    vi.spyOn(mongoServiceClient, "getConnections").mockImplementation(() => {
      calls.asked += 1;
      const answer = list();
      void answer.then(
        () => (calls.answered += 1),
        () => (calls.answered += 1),
      );
      return answer;
    });
    // Only the store's waits run on the fake clock; the requests to the stand-in stay real.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const listing = store().fetchAvailableConnections();
    for (let attempt = 1; attempt < CONNECTION_LIST_ATTEMPTS; attempt += 1) {
      // once the refusal is in, the store's wait has begun
      await untilReal(() => calls.answered === attempt);
      await vi.advanceTimersByTimeAsync(CONNECTION_LIST_RETRY_STEP_MS * attempt - 1);
      expect(calls.asked).toBe(attempt);
      await vi.advanceTimersByTimeAsync(1);
      expect(calls.asked).toBe(attempt + 1);
    }
    await expect(listing).resolves.toBe(true);
    const sent = (await apiRequests()).filter((request) => request.url === "/api/v1/connections/");
    expect(sent).toHaveLength(CONNECTION_LIST_ATTEMPTS);
    expect(store().availableConnections.map((entry) => entry.id)).toEqual([connectionId]);
    expect([store().isLoading, store().error]).toEqual([false, null]);
  });

  it.each([
    [401, "Session expired. Please sign in again."],
    [500, "Driver exploded"],
  ])("does not retry a %i", async (status, message) => {
    configureCloudSession({ refreshSession: () => Promise.reject(new Error("no session")) });
    await standin.script({ path: "/api/v1/connections/", status, body: { detail: "Driver exploded" } });
    await expect(store().fetchAvailableConnections()).resolves.toBe(false);
    expect(await apiRequests()).toHaveLength(1);
    expect([store().isLoading, store().error]).toEqual([false, message]);
  });
});

describe("opening and closing", () => {
  it("opens a connection with its databases and keeps no more of the open reply than it reads", async () => {
    await store().selectConnection(connectionId);
    const [open] = store().selectedConnections;
    expect(open).toMatchObject({ id: connectionId, name: "Sample", is_connected: true });
    expect(open?.databases.map((db) => db.name)).toEqual(expect.arrayContaining(["shop", "events"]));
    expect(store().connectionStatus[connectionId]).toBe("connected");

    await standin.script({
      path: `/api/v1/connections/${connectionId}`,
      status: 200,
      body: { id: connectionId, name: "Sample", is_connected: true, auth: { password: "hunter2" }, ssl: { certificate_passphrase: "pp" } },
    });
    await store().selectConnection(connectionId);
    expect(JSON.stringify(store().selectedConnections)).not.toMatch(/hunter2|"pp"|password/);
  });

  it("rejects an open reply that is not connected and leaves the connection closed", async () => {
    await standin.script({ path: `/api/v1/connections/${connectionId}`, status: 200, body: { id: connectionId, is_connected: false } });
    await expect(store().selectConnection(connectionId)).rejects.toThrow(FAILED_TO_CONNECT_TO_DATABASE);
    expect(store().selectedConnections).toEqual([]);
    expect(store().error).toBe(FAILED_TO_CONNECT_TO_DATABASE);
  });

  it("keeps a connection closed when its slow collection list answers after the close", async () => {
    await store().selectConnection(connectionId);
    await standin.hold({ path: `/api/v1/collections/${connectionId}/shop/list` });
    const listing = store().fetchCollections(connectionId, "shop");
    await standin.untilHeld();
    await store().closeConnection(connectionId);
    await standin.release();
    await listing;
    expect(store().selectedConnections).toEqual([]);
    expect(store().collectionCache).not.toHaveProperty(collectionKey(connectionId, "shop"));
    expect(store().connectionStatus).not.toHaveProperty(connectionId);
    expect(store().loadingCollections).toEqual({});
    // and a later call for the closed connection does nothing at all
    await store().fetchDatabases(connectionId);
    expect(store().selectedConnections).toEqual([]);
  });

  it("re-opens a connection the backend forgot, once, and lists its collections", async () => {
    await store().selectConnection(connectionId);
    expect(await standin.forgetClient(uid, connectionId)).toBe(true);
    await standin.clearRequests();
    await store().fetchCollections(connectionId, "shop");
    const shop = store().selectedConnections[0]?.databases.find((db) => db.name === "shop");
    expect(shop?.collections.map((entry) => entry.name)).toEqual(expect.arrayContaining(["customers", "orders", "products"]));
    expect(store().collectionCache[collectionKey(connectionId, "shop")]).toEqual(shop?.collections.map((entry) => entry.name));
    expect((await apiRequests()).map((request) => `${request.method} ${request.url}`)).toEqual([
      `GET /api/v1/collections/${connectionId}/shop/list`,
      `GET /api/v1/connections/${connectionId}`,
      `GET /api/v1/collections/${connectionId}/shop/list`,
    ]);
  });

  it("keeps the last-connected time through an error and a close", async () => {
    await store().selectConnection(connectionId);
    const connectedAt = store().getConnectionLastConnectedAt(connectionId);
    expect(connectedAt).toEqual(expect.any(Number));
    store().setConnectionStatus(connectionId, "error");
    store().setConnectionStatus(connectionId, "disconnected");
    expect(store().connectionHealth[connectionId]?.consecutiveFailures).toBe(2);
    expect(store().getConnectionLastConnectedAt(connectionId)).toBe(connectedAt);
    await store().closeConnection(connectionId);
    expect(store().getConnectionLastConnectedAt(connectionId)).toBe(connectedAt);
    expect(store().connectionHealth).not.toHaveProperty(connectionId);
    expect((await apiRequests()).some((request) => request.url === `/api/v1/connections/${connectionId}/close`)).toBe(true);
  });
});

describe("statistics and indexes", () => {
  it("asks for a collection's statistics once a minute unless forced, and its index count follows", async () => {
    await store().selectConnection(connectionId);
    await store().fetchCollections(connectionId, "shop");
    const first = await store().fetchDetailedCollectionStats(connectionId, "shop", "customers");
    // the sample's customers: _id, the unique e-mail and the address's 2dsphere index
    expect(first?.Indexes).toBe(3);
    await store().fetchDetailedCollectionStats(connectionId, "shop", "customers");
    await store().fetchDetailedCollectionStats(connectionId, "shop", "customers", true);
    const details = (await apiRequests()).filter((request) => request.url.endsWith("/shop/customers/details"));
    expect(details).toHaveLength(2);
    const customers = () =>
      store().selectedConnections[0]?.databases.find((db) => db.name === "shop")?.collections.find((entry) => entry.name === "customers");
    expect(customers()?.indexCount).toBe(3);

    const indexes = await mongoServiceClient.listIndexes(connectionId, "shop", "orders");
    expect(indexes.length).toBeGreaterThan(1);
    await store().fetchIndexCount(connectionId, "shop", "orders");
    const orders = store().selectedConnections[0]?.databases.find((db) => db.name === "shop")?.collections.find((entry) => entry.name === "orders");
    expect(orders).toMatchObject({ indexCount: indexes.length, isLoadingCount: false });
  });

  it("gives null and an error text when the statistics fail", async () => {
    await store().selectConnection(connectionId);
    await standin.script({ path: `/api/v1/collections/${connectionId}/shop/nope/details`, status: 500, body: { detail: "boom" } });
    await expect(store().fetchDetailedCollectionStats(connectionId, "shop", "nope")).resolves.toBeNull();
    expect(store().error).toBe("Failed to fetch stats for nope: boom");
  });
});

describe("updateConnectionFolder", () => {
  it("moves a connection, and puts it back when the backend refuses", async () => {
    await store().fetchAvailableConnections();
    await store().updateConnectionFolder(connectionId, "folder-a");
    expect(store().availableConnections[0]?.folder_id).toBe("folder-a");
    expect((await mongoServiceClient.getConnections())[0]?.folder_id).toBe("folder-a");

    await standin.script({ method: "PATCH", path: `/api/v1/connections/${connectionId}/folder`, status: 500, body: { detail: "disk full" } });
    await expect(store().updateConnectionFolder(connectionId, null)).rejects.toThrow("disk full");
    expect(store().availableConnections[0]?.folder_id).toBe("folder-a");
  });

  it("sends nothing for an unchanged folder and refuses an unknown connection", async () => {
    await store().fetchAvailableConnections();
    await standin.clearRequests();
    await store().updateConnectionFolder(connectionId, null);
    await expect(store().updateConnectionFolder("local_missing", "f")).rejects.toThrow("Connection not found");
    expect(await apiRequests()).toEqual([]);
  });
});

describe("closing several", () => {
  it("closes the others or all, and tells the other stores what went", async () => {
    const second = await mongoServiceClient.createConnection({
      name: "Second",
      server: { type: "standalone", host: "127.0.0.1", port: mongo.port },
    });
    await store().selectConnection(connectionId);
    await store().selectConnection(second.data.id);
    const seen: string[] = [];
    const unregister = registerConnectionCleanup({
      connectionClosed: (id) => seen.push(`closed ${id === connectionId ? "first" : "second"}`),
      beforeCloseAll: () => void seen.push("before all"),
      allClosed: () => seen.push("all closed"),
    });
    try {
      await store().closeOtherConnections(connectionId);
      expect(store().selectedConnections.map((entry) => entry.id)).toEqual([connectionId]);
      await store().closeAllConnections();
      expect(store().selectedConnections).toEqual([]);
    } finally {
      unregister();
    }
    expect(seen).toEqual(["closed second", "before all", "closed first", "all closed"]);
    const closes = (await apiRequests()).filter((request) => request.url.endsWith("/close"));
    expect(closes).toHaveLength(2);
  });
});

describe("exportPlanBody", () => {
  const base = { connectionId: "c", operation: "find", collection: "orders", database: "shop" };
  it.each([
    ["only what is given", {}, {}],
    ["zero skip and limit", { skip: 0, limit: 0 }, { skip: 0, limit: 0 }],
    ["an empty query, sort and pipeline left out", { query: {}, sort: {}, pipeline: [] }, {}],
    ["a filled query and pipeline", { query: { a: 1 }, pipeline: [{ $match: {} }] }, { query: { a: 1 }, pipeline: [{ $match: {} }] }],
  ])("sends %s", (_name, extra, expected) => {
    expect(exportPlanBody({ ...base, ...extra })).toEqual({ operation: "find", collection: "orders", database: "shop", ...expected });
  });
});
