// The explorer's connection refresh and its index counts against the real local backend and
// MongoDB stand-ins: the explorer must show what the server holds now, not what it cached.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../shared/localBackend/index.ts";
import { useConnectionStore, type ConnectionState } from "../../state/connectionStore.ts";
import { useIndexManagementStore } from "../schema/stores/indexManagementStore.ts";
import { installBackendPage, openStandinConnection, startStandin, type Standin } from "../../../testKit/localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "../../../testKit/mongoStandin.ts";
import { refreshConnection } from "../explorer/tree/explorerActions.ts";

let standin: Standin;
let mongo: RunningMongo;
let page: ReturnType<typeof installBackendPage>;
let connectionId = "";
let testNumber = 0;
const initial = useConnectionStore.getState();
const store = () => useConnectionStore.getState();
const shop = () => store().selectedConnections.find((entry) => entry.id === connectionId)?.databases.find((db) => db.name === "shop");

beforeAll(async () => {
  [standin, mongo] = await Promise.all([startStandin(), startMongoStandin({ sample: true })]);
}, 60000);
afterAll(async () => {
  await Promise.all([standin?.stop(), mongo?.stop()]);
});
beforeEach(async () => {
  page = installBackendPage(standin, `explorer-user-${++testNumber}`);
  resetCloudSession();
  mongoServiceClient.clearPort();
  useConnectionStore.setState(initial as ConnectionState, true);
  connectionId = await openStandinConnection(mongo.port);
  await store().selectConnection(connectionId);
  await store().fetchCollections(connectionId, "shop");
});
afterEach(() => page.bridge.uninstall());

describe("explorer refresh", () => {
  it("Refresh Connection lists collections made since the explorer last asked", async () => {
    const before = shop()!.collections.map((entry) => entry.name);
    const made = `made_elsewhere_${testNumber}`;
    await mongoServiceClient.createCollection(connectionId, "shop", made);
    await refreshConnection(connectionId);
    expect(shop()!.collections.map((entry) => entry.name).sort()).toEqual([...before, made].sort());
  });

  it("the explorer's index count follows a created and a dropped index", async () => {
    const tab = `indexes-${testNumber}`;
    const count = () => shop()!.collections.find((entry) => entry.name === "customers")?.indexCount;
    await store().fetchIndexCount(connectionId, "shop", "customers");
    const start = count()!;
    const indexes = useIndexManagementStore.getState();
    indexes.setContext(tab, connectionId, "shop", "customers");
    await indexes.createIndex(tab, { keys: [["createdAt", 1]], name: "createdAt_1", unique: false, sparse: false, background: false });
    expect(count()).toBe(start + 1);
    await indexes.dropIndex(tab, "createdAt_1");
    expect(count()).toBe(start);
    indexes.cleanupTab(tab);
  });
});
