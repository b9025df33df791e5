// The index store and the edit action against the real local backend and MongoDB stand-ins.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { replaceIndex } from "../indexes/indexActions.ts";
import { mongoServiceClient, resetCloudSession } from "../../../shared/localBackend/index.ts";
import { installBackendPage, openStandinConnection, startStandin, type Standin } from "../../../../testKit/localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "../../../../testKit/mongoStandin.ts";
import { CONTEXT_NOT_SET, useIndexManagementStore, type IndexInfo } from "./indexManagementStore.ts";

let standin: Standin;
let mongo: RunningMongo;
let page: ReturnType<typeof installBackendPage>;
let connectionId = "";
// the sample's customers: many share a loyalty tier
const collection = "customers";
let testNumber = 0;
const tab = "index-tab";
const store = () => useIndexManagementStore.getState();
const data = () => store().tabData[tab]!;
const statsPath = () => `/api/v1/indexes/${connectionId}/shop/${collection}/indexes/stats`;

beforeAll(async () => {
  [standin, mongo] = await Promise.all([startStandin(), startMongoStandin({ sample: true })]);
});
afterAll(async () => {
  await Promise.all([standin?.stop(), mongo?.stop()]);
});

beforeEach(async () => {
  page = installBackendPage(standin, `index-user-${++testNumber}`);
  resetCloudSession();
  mongoServiceClient.clearPort();
  connectionId = await openStandinConnection(mongo.port);
  await Promise.all([standin.clearScripts(), standin.clearDelays()]);
  store().cleanupTab(tab);
  store().setContext(tab, connectionId, "shop", collection);
});
afterEach(async () => {
  for (const name of ["createdAt_1", "tier", "ordered"]) await mongoServiceClient.dropIndex(connectionId, "shop", collection, name).catch(() => undefined);
  page.bridge.uninstall();
});

describe("loadIndexes", () => {
  it("keeps the newer of two overlapping loads", async () => {
    await standin.hold({ method: "GET", path: statsPath() });
    const older = store().loadIndexes(tab);
    await standin.untilHeld();
    await mongoServiceClient.createIndex(connectionId, "shop", collection, { keys: [["createdAt", 1]] });
    await store().loadIndexes(tab);
    expect(data().indexStats.map((row) => row.name)).toContain("createdAt_1");
    await standin.release();
    await older;
    expect(data().indexStats.map((row) => row.name)).toContain("createdAt_1");
    expect(data().indexes.map((index) => index.name)).toContain("createdAt_1");
    expect(data()).toMatchObject({ loading: false, error: null, loadGeneration: 2 });
  });

  it("keeps an index key's order, integer-like names and a hashed field included, from the create to the list", async () => {
    const keys: IndexInfo["key_pattern"] = [["b", 1], ["1", -1], ["0", "hashed"]];
    await store().createIndex(tab, { keys, name: "ordered", unique: false, sparse: false, background: true });
    expect(data().indexes.find((index) => index.name === "ordered")?.key_pattern).toEqual(keys);
  });

  it("without a context says so and sends nothing", async () => {
    store().cleanupTab(tab);
    await standin.clearRequests();
    await store().loadIndexes(tab);
    expect(data().error).toBe(CONTEXT_NOT_SET);
    await expect(store().dropIndex(tab, "a_1")).rejects.toThrow(CONTEXT_NOT_SET);
    expect((await standin.requests()).filter((r) => r.url.startsWith("/api/v1"))).toEqual([]);
  });
});

describe("replaceIndex", () => {
  const old: IndexInfo = { name: "tier", key_pattern: [["loyalty.tier", 1]], unique: false, sparse: false, background: false, expireAfterSeconds: null };

  beforeEach(async () => {
    await store().createIndex(tab, { keys: [["loyalty.tier", 1]], name: "tier", unique: false, sparse: false, background: false });
  });

  it("changes the TTL by dropping and re-creating the index", async () => {
    await replaceIndex(tab, old, { keys: [["loyalty.tier", 1]], name: "tier", unique: false, sparse: false, background: true, expireAfterSeconds: 60 });
    expect(data().indexes.find((index) => index.name === "tier")).toMatchObject({ expireAfterSeconds: 60 });
  });

  it("puts the old index back when the server refuses the new one", async () => {
    // a unique index over the shared tiers is refused
    await expect(
      replaceIndex(tab, old, { keys: [["loyalty.tier", 1]], name: "tier_unique", unique: true, sparse: false, background: true }),
    ).rejects.toThrow(/duplicate key/i);
    const indexes = await mongoServiceClient.listIndexes(connectionId, "shop", collection);
    expect(indexes.filter((index) => index.name.startsWith("tier")).map((index) => [index.name, index.unique])).toEqual([["tier", false]]);
    expect(data().indexes.map((index) => index.name)).toContain("tier");
    expect(data().loading).toBe(false);
  });
});
