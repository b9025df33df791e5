// The saved-query and history stores against the real local backend stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../shared/localBackend/index.ts";
import { installBackendPage, startStandin, type Standin } from "../../../testKit/localBackendStandin.ts";
import { useQueryHistoryStore } from "./queryHistoryStore.ts";
import { useQueryPersistStore } from "./queryPersistStore.ts";

let standin: Standin;
let page: ReturnType<typeof installBackendPage>;
let testNumber = 0;
const saved = () => useQueryPersistStore.getState();
const history = () => useQueryHistoryStore.getState();
const initialSaved = saved();

beforeAll(async () => {
  standin = await startStandin();
});
afterAll(() => standin?.stop());
beforeEach(async () => {
  page = installBackendPage(standin, `saved-query-user-${++testNumber}`);
  resetCloudSession();
  mongoServiceClient.clearPort();
  useQueryPersistStore.setState(initialSaved, true);
  history().reset();
  await standin.clearScripts();
  await standin.clearDelays();
});
afterEach(() => page.bridge.uninstall());

describe("useQueryPersistStore", () => {
  it("pages twelve saved queries as 5, 5 and 2 and then asks no more", async () => {
    for (let i = 0; i < 12; i++) await saved().saveQuery({ name: `q${i}`, type: "query", connection_id: "c1", filter: { n: i } });
    await saved().saveQuery({ name: "other connection", type: "query", connection_id: "c2" });
    saved().initializeQueries("query", "c1");
    await saved().loadQueries("query", "c1");
    const sizes = [saved().savedQueries.length];
    await saved().fetchMoreQueries();
    sizes.push(saved().savedQueries.length);
    await saved().fetchMoreQueries();
    sizes.push(saved().savedQueries.length);
    expect(sizes).toEqual([5, 10, 12]);
    expect(saved().hasNext).toBe(false);
    await standin.clearRequests();
    await saved().fetchMoreQueries();
    expect((await standin.requests()).filter((r) => r.url.startsWith("/api/v1/queries"))).toEqual([]);
    expect(new Set(saved().savedQueries.map((q) => q.name)).size).toBe(12);
  });

  it("updates in place, deletes on success, and keeps the backend's message on failure", async () => {
    const first = await saved().saveQuery({ name: "a", type: "aggregation", stages: [] });
    const updated = await saved().updateQuery(first.id, { name: "b", type: "aggregation", stages: [] });
    expect(saved().savedQueries.map((q) => [q.id, q.name])).toEqual([[first.id, "b"]]);
    expect(updated.name).toBe("b");
    await saved().deleteQuery(first.id);
    expect(saved().savedQueries).toEqual([]);
    await expect(saved().deleteQuery(first.id)).rejects.toThrow("Query not found");
    await standin.script({ method: "GET", path: "/api/v1/queries", status: 500, body: { detail: "disk full" } });
    await saved().loadQueries("aggregation", "c1");
    expect(saved().error).toBe("disk full");
  });
});

describe("useQueryHistoryStore", () => {
  it("a cancelled request leaves the list as it was; a failure keeps its message", async () => {
    await standin.hold({ method: "GET", path: "/api/v1/query-history/" });
    const controller = new AbortController();
    const pending = history().fetchHistory("c1", "query", controller.signal);
    await standin.untilHeld();
    controller.abort();
    await expect(pending).rejects.toThrow();
    expect(history()).toMatchObject({ history: [], error: null, isLoading: false });
    await standin.script({ method: "GET", path: "/api/v1/query-history/", status: 500, body: { detail: "history broke" } });
    await expect(history().fetchHistory("c1", "query")).rejects.toThrow("history broke");
    expect(history().error).toBe("history broke");
  });
});
