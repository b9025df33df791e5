import { readFileSync } from "node:fs";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../shared/localBackend/index.ts";
import { installBackendPage, startStandin, type Standin } from "../../testKit/localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "../../testKit/mongoStandin.ts";
import { useConnectionStore, type ConnectionState } from "./connectionStore.ts";
import { reduceQueryReply, reduceShellReply, reduceSqlReply, resultKey, type QueryResultState } from "./queryResults.ts";
import { useQueryResultsStore } from "./queryResultsStore.ts";
import { useTabsStore } from "./tabsStore.ts";

const fixture = JSON.parse(readFileSync(new URL("../../../standins/local-backend/fixtures/document-format.json", import.meta.url), "utf8"));

describe("resultKey", () => {
  it.each([
    ["c1", "db", "SQL_RESULT", "SQL_RESULT"],
    ["c1", "db", "", "c1/db/SHELL"],
    ["c1", "db", "SHELL", "c1/db/SHELL"],
    ["c1", "db", "users", "c1/db/users"],
  ])("%s %s %s -> %s", (c, db, coll, key) => expect(resultKey(c, db, coll)).toBe(key));
});

describe("reduceQueryReply", () => {
  it("reads the fixture's reply: documents, paging, copy texts and types", () => {
    const reduced = reduceQueryReply(fixture.query_reply.reply);
    expect(reduced.documents).toEqual(fixture.query_reply.reply.result.slice(0, 3));
    expect(reduced.metadata).toMatchObject({ hasNext: true, nextSkip: 23, resultTypes: ["t0", "t1", "t0"] });
    expect(reduced.metadata.clipboardData).toEqual(fixture.query_reply.stored);
    expect(reduced.metadata.clipboardSourceData).toBe(reduced.documents);
    expect(reduced.metadata.resultTypeSourceData).toBe(reduced.documents);
    expect(reduced.metadata).not.toHaveProperty("clipboard_data");
  });

  it.each([
    ["an empty reply", { result: [] }, 0, { hasNext: false, nextSkip: 0 }],
    ["a page without its marker keeps its last document", { result: [{ _id: 1 }, { _id: 2 }] }, 2, { hasNext: false, nextSkip: 0 }],
    ["a jump's position and total", { result: [{ _id: 1 }, { _metadata: { hasNext: false, nextSkip: 1, position: "end", totalCount: 1 } }] }, 1, { position: "end", totalCount: 1 }],
  ])("%s", (_name, reply, count, metadata) => {
    const reduced = reduceQueryReply(reply);
    expect(reduced.documents).toHaveLength(count);
    expect(reduced.metadata).toMatchObject(metadata);
  });

  it("ignores copy texts and types that do not cover every document", () => {
    const reduced = reduceQueryReply({
      result: [{ _id: 1 }, { _id: 2 }, { _metadata: { hasNext: false, nextSkip: 2, clipboard_data: [{ _id: 1 }] } }],
      result_types: ["t0", "nope"],
      result_type_schemas: { t0: {} },
    });
    expect(reduced.metadata.clipboardData).toBeUndefined();
    expect(reduced.metadata.resultTypes).toBeUndefined();
  });

  it("turns an error object into the error text, and an empty one into none", () => {
    expect(reduceQueryReply({ result: [], error: { message: "unknown operator: $nosuch", code: 2 } }).error).toBe("unknown operator: $nosuch");
    expect(reduceQueryReply({ result: [], error: {} }).error).toBeNull();
  });
});

describe("reduceShellReply", () => {
  const run = { query: "db.c.find()", skip: 20, page: 2, pageSize: 20, tabId: "t1" };
  it.each([
    ["a list", { success: true, result: { data: [{ a: 1 }, { a: 2 }], _metadata: { hasNext: true, pagination_key: "k", total_count: 50 } } }, 2, null],
    ["a single value", { success: true, result: { data: { ok: 1 }, _metadata: {} } }, 1, null],
    ["an error text", { success: false, error: "boom", result: { data: [] } }, 0, "boom"],
    ["an error object", { success: false, error: { message: "bad" }, result: {} }, 0, "bad"],
    ["an error in the first document", { success: false, result: { data: [{ error: "inner" }] } }, 1, "inner"],
  ])("reads %s", (_name, reply, count, error) => {
    const reduced = reduceShellReply(reply, run);
    expect(reduced.documents).toHaveLength(count);
    expect(reduced.error).toBe(error);
    expect(reduced.metadata.nextSkip).toBe(20 + count);
    expect(reduced.metadata.executedShellQuery).toBe(reply.success ? run.query : undefined);
  });

  it("keeps the paging key, total, capture flag and switched database", () => {
    const reduced = reduceShellReply(
      { success: true, result: { data: [], _metadata: { pagination_key: "k", total_count: 7, truncated: true, switched_database: "admin", tab_id: "other" } } },
      run,
    );
    expect(reduced.metadata).toMatchObject({ paginationKey: "k", totalCount: 7, truncated: true, tabId: "other", shellPage: 2, shellPageSize: 20 });
    expect(reduced.switchedDatabase).toBe("admin");
  });
});

describe("reduceSqlReply", () => {
  it.each([
    ["a count operation", { success: true, operation: "COUNT_DOCUMENTS", result: { count: 4 } }, [{ count: 4 }], 4],
    ["a numeric count", { success: true, operation: "COUNT_DOCUMENTS", result: 9 }, [{ count: 9 }], 9],
    ["a page with its marker", { success: true, result: [{ a: 1 }, { _metadata: { hasNext: true, nextSkip: 1, totalCount: 3 } }] }, [{ a: 1 }], 3],
    ["a page whose last item is a row", { success: true, result: [{ a: 1 }, { a: 2 }] }, [{ a: 1 }, { a: 2 }], undefined],
    ["an object with a count", { success: true, result: { count: 2 } }, [{ count: 2 }], 2],
  ])("reads %s", (_name, reply, documents, total) => {
    const reduced = reduceSqlReply(reply);
    expect(reduced.documents).toEqual(documents);
    expect(reduced.metadata.totalCount).toBe(total);
  });

  it.each([
    [{ success: false, error: { message: "no table" } }, "no table"],
    [{ success: false, message: "bad sql" }, "bad sql"],
    [{ success: false }, "SQL execution failed"],
  ])("gives the failure text of %j", (reply, error) => expect(reduceSqlReply(reply).error).toBe(error));
});

describe("executeQuery against the stand-ins", () => {
  let standin: Standin;
  let mongo: RunningMongo;
  let page: ReturnType<typeof installBackendPage>;
  let connectionId = "";
  const initialConnections = useConnectionStore.getState();
  const initial = useQueryResultsStore.getState();
  const store = () => useQueryResultsStore.getState();
  const tabId = "tab-1";
  const run = (extra: Record<string, unknown> = {}, signal?: AbortSignal) =>
    store().executeQuery({ tabId, connectionId, database: "shop", collection: "items", filter: {}, pageLimit: 5, page: 1, ...extra }, signal);

  beforeAll(async () => {
    [standin, mongo] = await Promise.all([startStandin(), startMongoStandin()]);
  });
  afterAll(async () => {
    await Promise.all([standin?.stop(), mongo?.stop()]);
  });
  beforeEach(async () => {
    page = installBackendPage(standin, `results-${Math.random().toString(36).slice(2)}`);
    resetCloudSession();
    mongoServiceClient.clearPort();
    useConnectionStore.setState(initialConnections as ConnectionState, true);
    useQueryResultsStore.setState(initial as QueryResultState, true);
    useTabsStore.setState({ tabs: [{ id: tabId, type: "collection", title: "items", connectionId: "", database: "shop", collection: "items" }] } as never);
    await standin.clearDelays();
    const created = await mongoServiceClient.createConnection({
      name: "Shop",
      server: { type: "standalone", host: "127.0.0.1", port: mongo.port },
      auth: { mechanism: "none", auth_source: "admin" },
      ssl: { enabled: false },
      options: { serverSelectionTimeoutMS: 2000 },
    });
    connectionId = created.data.id;
    await useConnectionStore.getState().connectToDatabase(connectionId);
  });
  afterEach(() => page.bridge.uninstall());

  // Seeded straight through the driver the stand-in ships, since this page writes no documents yet.
  const DRIVER = new URL("../../../standins/local-backend/node_modules/mongodb/lib/index.js", import.meta.url).href;
  const seed = async (count: number) => {
    const { MongoClient } = (await import(/* @vite-ignore */ DRIVER)) as {
      MongoClient: new (uri: string) => {
        db: (name: string) => { collection: (name: string) => { deleteMany: (f: object) => Promise<unknown>; insertMany: (d: object[]) => Promise<unknown> } };
        close: () => Promise<void>;
      };
    };
    const client = new MongoClient(mongo.uri);
    await client.db("shop").collection("items").deleteMany({});
    await client.db("shop").collection("items").insertMany(Array.from({ length: count }, (_, i) => ({ n: i })));
    await client.close();
  };

  it("publishes a page under the tab's key and clears the loading mark", async () => {
    await seed(12);
    await run({ sort: { n: 1 } });
    const key = resultKey(connectionId, "shop", "items");
    expect(store().documents[tabId]?.[key]).toHaveLength(5);
    expect(store().getDocumentMetadata(tabId, connectionId, "shop", "items")).toMatchObject({ hasNext: true, nextSkip: 5 });
    expect(typeof store().getExecutionTime(tabId, connectionId, "shop", "items")).toBe("number");
    expect(useTabsStore.getState().tabs[0]?.isLoading).toBe(false);
  });

  it("keeps a refused query's message and sets the execute error", async () => {
    await run({ filter: { n: { $nosuch: 1 } } });
    expect(store().executeError).toBe(true);
    expect(store().error).toMatch(/\$nosuch/);
    expect(store().getDocuments(tabId, connectionId, "shop", "items")).toEqual([]);
  });

  it("lets a cancelled run leave no rows and no error", async () => {
    await seed(3);
    await standin.hold({ method: "POST", path: `/api/v1/mongo/execute/${connectionId}` });
    const controller = new AbortController();
    const running = run({}, controller.signal);
    await standin.untilHeld();
    controller.abort();
    await expect(running).resolves.toBeUndefined();
    expect(store().error).toBeNull();
    expect(store().getDocuments(tabId, connectionId, "shop", "items")).toEqual([]);
    expect(useTabsStore.getState().tabs[0]?.isLoading).toBe(false);
  });

  it("never lets a late older run overwrite a newer one", async () => {
    await seed(8);
    await standin.hold({ method: "POST", path: `/api/v1/mongo/execute/${connectionId}` });
    const older = run({ filter: { n: { $lt: 2 } } });
    await standin.untilHeld();
    await run({ filter: { n: { $gte: 6 } }, sort: { n: 1 } });
    await standin.release();
    await older;
    const rows = store().getDocuments(tabId, connectionId, "shop", "items") as Array<{ n: number }>;
    expect(rows.map((row) => row.n)).toEqual([6, 7]);
    expect(useTabsStore.getState().tabs[0]?.isLoading).toBe(false);
  });
});
