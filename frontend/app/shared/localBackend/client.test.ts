// The local backend client against the real stand-in process on 127.0.0.1.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, installStorages, type FakeBridge } from "../../../testKit/fakeBridge.ts";
import { backendCommands, startStandin, type LoggedRequest, type Standin } from "../../../testKit/localBackendStandin.ts";
import {
  BACKEND_SLOW_TO_START,
  configureCloudSession,
  INVALID_DATABASE_NAME,
  isBackendUnreachableError,
  LocalBackendTransport,
  MongoServiceClient,
  MongoServiceError,
  resetCloudSession,
  SESSION_EXPIRED,
  setTransportProfiler,
} from "./index.ts";

let standin: Standin;
let bridge: FakeBridge;
let client: MongoServiceClient;

beforeAll(async () => {
  standin = await startStandin();
});

afterAll(async () => {
  await standin?.stop();
});

beforeEach(async () => {
  const { local, session } = installStorages();
  local.setItem("user", JSON.stringify({ id: "user-1" }));
  session.setItem("org", JSON.stringify({ orgId: "org-7" }));
  session.setItem("tw_session_cookie:uat_token", "access-1");
  bridge = installFakeBridge({
    ...backendCommands(standin),
    "plugin:app|version": () => "1.2.20",
  });
  resetCloudSession();
  client = new MongoServiceClient();
  await standin.clearScripts();
  await standin.clearRequests();
});

afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

async function apiRequests(): Promise<LoggedRequest[]> {
  return (await standin.requests()).filter((request) => request.url.startsWith("/api/v1"));
}

async function failure(promise: Promise<unknown>): Promise<MongoServiceError> {
  const error = await promise.then(
    () => {
      throw new Error("expected a failure");
    },
    (caught: unknown) => caught,
  );
  expect(error).toBeInstanceOf(MongoServiceError);
  return error as MongoServiceError;
}

describe("requests", () => {
  it("sends the standard headers with the user, token and organisation", async () => {
    await expect(client.getConnections()).resolves.toEqual([]);
    const [request] = await apiRequests();
    expect(request?.url).toBe("/api/v1/connections/");
    expect(request?.headers).toMatchObject({
      accept: "application/json",
      uid: "user-1",
      "content-type": "application/json",
      "x-client-type": "desktop",
      authorization: "Bearer access-1",
      "x-organization-id": "org-7",
    });
    expect(bridge.calls.filter((call) => call.cmd === "get_port")).toHaveLength(1);
  });

  it("lets a multipart upload set its own content type and leaves out the client type", async () => {
    await standin.script({ path: "/api/v1/data/c1/db1/import-plan", status: 200, body: { ok: true } });
    const file = new Blob(["a,b\n1,2\n"], { type: "text/csv" });
    await client.generateImportPlan("c1", "db1", file, { file_format: "csv", collection_name: "people" });
    const [request] = await apiRequests();
    expect(request?.headers["content-type"]).toMatch(/^multipart\/form-data; boundary=/);
    expect(request?.headers).not.toHaveProperty("x-client-type");
    expect(request?.headers.uid).toBe("user-1");
  });

  it("fails without a user before anything is sent", async () => {
    localStorage.removeItem("user");
    const error = await failure(client.getConnections());
    expect([error.message, error.status]).toEqual(["Missing authenticated user context", 401]);
    expect(await apiRequests()).toEqual([]);
  });

  it("keeps every path segment intact, whatever it holds", async () => {
    const error = await failure(client.getTaskStatus("a?b#%/ c"));
    expect([error.message, error.status, error.code]).toEqual(["Task not found: a?b#%/ c", 404, "TASK_NOT_FOUND"]);
    expect((await apiRequests())[0]?.url).toBe("/api/v1/tasks/status/a%3Fb%23%25%2F%20c");
  });

  it.each([
    [".", "/document/__id__?document_id=.&for_editing=true"],
    ["..", "/document/__id__?document_id=..&for_editing=true"],
    ["abc", "/document/abc?for_editing=true"],
  ])("reads document %j through %s", async (id, tail) => {
    await standin.script({ method: "GET", path: `/api/v1/collections/c1/db/coll${tail}`, status: 200, body: { _id: id } });
    await expect(client.getDocumentById("c1", "db", "coll", id)).resolves.toEqual({ _id: id });
    expect((await apiRequests())[0]?.url).toBe(`/api/v1/collections/c1/db/coll${tail}`);
  });

  it("sends a field change of the document \"..\" through the __id__ form", async () => {
    await standin.script({ method: "PATCH", path: "/api/v1/collections/c1/db/coll/document/__id__/field", status: 200, body: {} });
    await client.updateDocumentField("c1", "db", "coll", "..", { field: "a", value: 1 });
    expect((await apiRequests())[0]?.url).toBe("/api/v1/collections/c1/db/coll/document/__id__/field?document_id=..");
  });

  it.each(["my-db", "_db", "", "db name"])("refuses the database name %j before any request", async (name) => {
    const error = await failure(client.createDatabase("c1", name));
    expect(error.message).toBe(INVALID_DATABASE_NAME);
    expect(await apiRequests()).toEqual([]);
  });

  it("cancels by the signal, whatever the engine's text", async () => {
    const controller = new AbortController();
    controller.abort();
    const error = await failure(client.makeRequest("/connections/", {}, "x", controller.signal));
    expect([error.message, error.status, error.code]).toEqual(["Request cancelled", 0, "ABORTED"]);
  });

  it("leaves within the caller's task once the port, secret and client type are known", async () => {
    await client.getConnections();
    const fetching = vi.spyOn(globalThis, "fetch");
    try {
      const reply = client.getConnections();
      // no await in between: the renders the caller's state changes scheduled come after this send
      expect(fetching).toHaveBeenCalledTimes(1);
      await expect(reply).resolves.toEqual([]);
    } finally {
      fetching.mockRestore();
    }
  });
});

describe("profiling", () => {
  it("records the transport stages, the server's timings and the result under the tab's trace", async () => {
    const events: [string, string, unknown?][] = [];
    setTransportProfiler({
      enabled: () => true,
      forTab: (tabId) => (tabId === "tab-9" ? "tw-9" : undefined),
      start: (traceId, stage) => ({ traceId, stage }),
      end: (span, metadata) => events.push([span.traceId, span.stage, metadata]),
      serverTiming: (traceId, header) => events.push([traceId, "server-timing", header.includes("backend_total;dur=")]),
      attach: (result, traceId) => events.push([traceId, "attach", result]),
    });
    try {
      await standin.script({ path: "/api/v1/mongo/execute/c1", status: 200, body: [{ _metadata: { hasNext: false, nextSkip: 0 } }] });
      await client.executeQuery("c1", { tabId: "tab-9", connectionId: "c1" });
    } finally {
      setTransportProfiler(null);
    }
    expect(events.map(([trace, stage]) => `${trace} ${stage}`)).toEqual([
      "tw-9 transport.request_json_encode",
      "tw-9 transport.resolve_backend_and_port_ipc",
      "tw-9 transport.client_type_ipc",
      "tw-9 transport.prepare",
      "tw-9 transport.fetch_to_headers",
      "tw-9 transport.body_read_and_json_decode",
      "tw-9 server-timing",
      "tw-9 transport.response_console_log",
      "tw-9 attach",
    ]);
    expect(events[4]?.[2]).toEqual({ status: 200 });
    expect(events[6]?.[2]).toBe(true);
    expect((await apiRequests())[0]?.headers["x-tarnwick-profile"]).toBe("tw-9");
  });
});

describe("paths", () => {
  const file = new Blob(["[]"], { type: "application/json" });
  const cases: [string, (c: MongoServiceClient) => Promise<unknown>, string][] = [
    ["getConnections", (c) => c.getConnections(), "GET /api/v1/connections/"],
    ["createConnection", (c) => c.createConnection({ name: "x" }), "POST /api/v1/connections/?storage_type=local"],
    ["deleteConnection", (c) => c.deleteConnection("c 1"), "DELETE /api/v1/connections/c%201"],
    ["closeConnection", (c) => c.closeConnection("c1"), "POST /api/v1/connections/c1/close"],
    ["testConnection", (c) => c.testConnection({}), "POST /api/v1/connections/test"],
    ["initializeConnection", (c) => c.initializeConnection("c1"), "GET /api/v1/connections/c1"],
    ["getConnectionConfig", (c) => c.getConnectionConfig("c1"), "GET /api/v1/connections/c1/config"],
    ["updateConnectionConfig", (c) => c.updateConnectionConfig("c1", {}), "PATCH /api/v1/connections/c1/config"],
    ["updateConnectionFolder", (c) => c.updateConnectionFolder("c1", null), "PATCH /api/v1/connections/c1/folder"],
    ["getFolders", (c) => c.getFolders(), "GET /api/v1/folders/"],
    ["createFolder", (c) => c.createFolder("Work"), "POST /api/v1/folders/"],
    ["updateFolder", (c) => c.updateFolder("f/1", "Prod"), "PUT /api/v1/folders/f%2F1"],
    ["deleteFolder", (c) => c.deleteFolder("f1"), "DELETE /api/v1/folders/f1"],
    ["listIndexes", (c) => c.listIndexes("c1", "db", "a b"), "GET /api/v1/indexes/c1/db/a%20b/indexes"],
    ["listIndexStats", (c) => c.listIndexStats("c1", "db", "a"), "GET /api/v1/indexes/c1/db/a/indexes/stats?include_usage=true"],
    ["createIndex", (c) => c.createIndex("c1", "db", "a", { keys: { a: 1 } }), "POST /api/v1/indexes/c1/db/a/indexes"],
    ["dropIndex", (c) => c.dropIndex("c1", "db", "a", "a_1"), "DELETE /api/v1/indexes/c1/db/a/indexes/a_1"],
    ["dropIndex of a custom name", (c) => c.dropIndex("c1", "db", "a", "a#b/%?"), "DELETE /api/v1/indexes/c1/db/a/indexes/a%23b%2F%25%3F"],
    ["generateDatabaseSchema", (c) => c.generateDatabaseSchema("c1", "db", 50, true), "GET /api/v1/connections/c1/schema_generator/db?sample_size=50&force_refresh=true"],
    ["listDatabases", (c) => c.listDatabases("c1"), "GET /api/v1/databases/c1/list"],
    ["createDatabase", (c) => c.createDatabase("c1", "shop", false), "POST /api/v1/databases/c1/shop?with_dummy_collection=false"],
    ["dropDatabase", (c) => c.dropDatabase("c1", "shop"), "DELETE /api/v1/databases/c1/shop"],
    ["executeDatabaseCopy", (c) => c.executeDatabaseCopy({}), "POST /api/v1/databases/copy"],
    ["listCollections", (c) => c.listCollections("c1", "db"), "GET /api/v1/collections/c1/db/list"],
    ["createCollection", (c) => c.createCollection("c1", "db", "a?b"), "POST /api/v1/collections/c1/db/a%3Fb"],
    ["renameCollection", (c) => c.renameCollection("c1", "db", "a", "b"), "PUT /api/v1/collections/c1/db/a/rename"],
    ["dropCollection", (c) => c.dropCollection("c1", "db", "a"), "DELETE /api/v1/collections/c1/db/a"],
    ["clearCollection", (c) => c.clearCollection("c1", "db", "a"), "POST /api/v1/collections/c1/db/a/clear"],
    ["getDetailedCollectionStats", (c) => c.getDetailedCollectionStats("c1", "db", "a"), "GET /api/v1/collections/c1/db/a/details"],
    ["bulkDropCollections", (c) => c.bulkDropCollections("c1", "db", ["a"]), "POST /api/v1/collections/c1/db/actions/drop-multiple"],
    ["validateBulkCollectionCopy", (c) => c.validateBulkCollectionCopy({}), "POST /api/v1/collections/bulk-copy/validate"],
    ["executeBulkCollectionCopy", (c) => c.executeBulkCollectionCopy({}), "POST /api/v1/collections/bulk-copy/execute"],
    ["editDocument", (c) => c.editDocument("c1", "db", "a", "id/1", {}), "PUT /api/v1/collections/c1/db/a/document/id%2F1"],
    ["addDocument", (c) => c.addDocument("c1", "db", "a", {}), "POST /api/v1/collections/c1/db/a/document"],
    ["deleteDocument", (c) => c.deleteDocument("c1", "db", "a", "."), "DELETE /api/v1/collections/c1/db/a/document/__id__?document_id=."],
    ["batchDeleteDocuments", (c) => c.batchDeleteDocuments("c1", "db", "a", ["1"]), "DELETE /api/v1/collections/c1/db/a/documents"],
    ["batchUpdateDocuments", (c) => c.batchUpdateDocuments("c1", "db", "a", []), "PATCH /api/v1/collections/c1/db/a/documents?use_structured_types=true"],
    ["getCollectionFields", (c) => c.getCollectionFields("c1", "db", "a"), "GET /api/v1/mongo/fetch-schema/c1/db/a?sample_size=100"],
    ["executeQuery", (c) => c.executeQuery("c1", {}, { includeTotal: true }), "POST /api/v1/mongo/execute/c1?include_total=true"],
    ["createView", (c) => c.createView("c1", { database: "db", collection: "a", view_name: "v", pipeline: [] }), "POST /api/v1/mongo/execute/c1"],
    ["getQueryCount", (c) => c.getQueryCount("c1", {}), "POST /api/v1/mongo/count/c1"],
    ["getExportPlan", (c) => c.getExportPlan("c 1", {}), "POST /api/v1/export-plan/get-export-plan?connection_id=c+1"],
    ["startExport", (c) => c.startExport({}), "POST /api/v1/exports/export"],
    ["exportToCollection", (c) => c.exportToCollection({}), "POST /api/v1/exports/export-to-collection"],
    ["abortTask", (c) => c.abortTask("t1"), "POST /api/v1/tasks/abort-task/t1"],
    ["executeShell", (c) => c.executeShell("c1", { tab_id: "t" }), "POST /api/v1/shell/c1/execute-shell"],
    ["getShellCount", (c) => c.getShellCount("c1", "k", "t"), "GET /api/v1/shell/c1/shell-count?pagination_key=k&tab_id=t"],
    ["establishShellConnection", (c) => c.establishShellConnection("c1", "t"), "POST /api/v1/shell/c1/connect?tab_id=t"],
    ["getShellConnectionStatus", (c) => c.getShellConnectionStatus("c1", "t"), "GET /api/v1/shell/c1/connect/status?tab_id=t"],
    ["disconnectShellConnection", (c) => c.disconnectShellConnection("c1", "t"), "DELETE /api/v1/shell/c1/connect?tab_id=t"],
    ["disconnectAllShellConnections", (c) => c.disconnectAllShellConnections(), "DELETE /api/v1/shell/connections/all"],
    ["generateShellExportPlan", (c) => c.generateShellExportPlan("k", "t", "c/1"), "POST /api/v1/shell-export/generate-export-plan?pagination_key=k&tab_id=t&connection_id=c%2F1"],
    ["startShellExport", (c) => c.startShellExport({}), "POST /api/v1/shell-export/export"],
    ["startImport", (c) => c.startImport("c1", "db", file, { file_format: "json", collection_name: "a" }), "POST /api/v1/data/c1/db/import"],
    ["cancelImport", (c) => c.cancelImport("c1", "t1"), "POST /api/v1/data/c1/import/t1/cancel"],
    ["getQueryHistory", (c) => c.getQueryHistory("c1", { skip: 0, limit: 20, type: "query" }), "GET /api/v1/query-history/?connection_id=c1&skip=0&limit=20&type=query"],
    ["deleteQueryHistory", (c) => c.deleteQueryHistory("c1"), "DELETE /api/v1/query-history/clear/c1"],
    ["removeQuery", (c) => c.removeQuery("h1"), "DELETE /api/v1/query-history/h1"],
    ["getTeamConnectionDetails", (c) => c.getTeamConnectionDetails("c1", "db"), "GET /api/v1/team-connections/c1?dbname=db"],
    ["getDatabaseList", (c) => c.getDatabaseList("c1"), "GET /api/v1/team-connections/c1/databases"],
    ["getRoleList", (c) => c.getRoleList("c1", "db"), "GET /api/v1/team-connections/c1/roles?dbname=db"],
    ["createTeamShares", (c) => c.createTeamShares({}), "POST /api/v1/team-connections/share"],
    ["updateTeamShare", (c) => c.updateTeamShare({}), "PUT /api/v1/team-connections/share"],
    ["deleteTeamShare", (c) => c.deleteTeamShare("s/1"), "DELETE /api/v1/team-connections/share/s%2F1"],
    ["generateReport", (c) => c.generateReport("c1", {}), "POST /api/v1/reports/c1/generate"],
    ["analyzeQueryForDataSource", (c) => c.analyzeQueryForDataSource("c1", {}), "POST /api/v1/data-sources/c1/analyze"],
    ["generateDataSource", (c) => c.generateDataSource("c1", {}), "POST /api/v1/data-sources/c1/generate"],
    ["validateDataSourcePlan", (c) => c.validateDataSourcePlan({}), "POST /api/v1/data-sources/validate"],
  ];
  it.each(cases)("%s sends %s", async (_name, call, expected) => {
    const [method, url] = expected.split(" ") as [string, string];
    await standin.script({ method, path: url.split("?")[0]!, status: 200, body: { status: "success", count: 1, data: [] } });
    await call(client);
    const [first] = await apiRequests();
    expect(`${first?.method} ${first?.url}`).toBe(expected);
  });
});

describe("error mapping", () => {
  it.each([
    ["detail text", 400, { detail: "Bad filter" }, "Bad filter", undefined],
    ["detail object", 409, { detail: { code: "DUPLICATE", message: "Name taken" } }, "Name taken", "DUPLICATE"],
    ["message", 500, { message: "Driver exploded" }, "Driver exploded", undefined],
    ["top-level code", 422, { code: "INVALID", message: "No" }, "No", "INVALID"],
    ["empty body", 502, null, "Failed to fetch connections", undefined],
    ["non-JSON body", 500, "<html>oops</html>", "Failed to fetch connections", undefined],
  ])("maps a reply with %s", async (_name, status, body, message, code) => {
    await standin.script({ path: "/api/v1/connections/", status, body });
    const error = await failure(client.getConnections());
    expect([error.message, error.status, error.code]).toEqual([message, status, code]);
  });
});

describe("the launch secret", () => {
  it("goes with every request, asked of the native side once", async () => {
    await Promise.all([client.getConnections(), client.getConnections(), client.getConnections()]);
    const sent = await apiRequests();
    expect(sent.map((request) => request.headers["x-backend-secret"])).toEqual([standin.secret, standin.secret, standin.secret]);
    expect(bridge.calls.filter((call) => call.cmd === "get_backend_secret")).toHaveLength(1);
  });

  it("passes a refusal that a fresh secret does not mend on, leaving the cloud session alone", async () => {
    const refresh = vi.fn(async () => "access-2");
    configureCloudSession({ refreshSession: refresh });
    bridge.handlers.get_backend_secret = () => "f".repeat(64);
    const error = await failure(client.getConnections());
    expect([error.message, error.status, error.code]).toEqual([
      "This backend answers only the Tarnwick window that started it",
      401,
      "BACKEND_SECRET_REQUIRED",
    ]);
    expect(refresh).not.toHaveBeenCalled();
    expect(await apiRequests()).toHaveLength(2);
  });

  it("is asked again after a ready event, which may come from a new backend", async () => {
    await client.getConnections();
    client.setPort(standin.port);
    await client.getConnections();
    expect(bridge.calls.filter((call) => call.cmd === "get_backend_secret")).toHaveLength(2);
  });

  it("retries once with a fresh secret and succeeds when the first was stale", async () => {
    const answers = ["0".repeat(64), standin.secret];
    bridge.handlers.get_backend_secret = () => answers.shift() ?? standin.secret;
    await expect(client.getConnections()).resolves.toEqual([]);
    const sent = await apiRequests();
    expect(sent.map((request) => request.headers["x-backend-secret"])).toEqual(["0".repeat(64), standin.secret]);
    expect(bridge.calls.filter((call) => call.cmd === "get_backend_secret")).toHaveLength(2);
  });
});

describe("one transport under every resource", () => {
  it("asks the port and the secret once for calls of four resources at once", async () => {
    await Promise.all([client.getConnections(), client.getFolders(), client.getQueryHistory("c1"), client.getShellSettings("x")]);
    const sent = await apiRequests();
    expect(sent).toHaveLength(4);
    expect(new Set(sent.map((request) => request.headers["x-backend-secret"]))).toEqual(new Set([standin.secret]));
    expect(bridge.calls.filter((call) => call.cmd === "get_port")).toHaveLength(1);
    expect(bridge.calls.filter((call) => call.cmd === "get_backend_secret")).toHaveLength(1);
  });
});

describe("an expired session", () => {
  it("renews once and returns the retried request's result with the new token", async () => {
    const refresh = vi.fn(async () => "access-2");
    configureCloudSession({ refreshSession: refresh });
    await standin.script({ path: "/api/v1/connections/", status: 401, body: { detail: "Token expired" } });
    await expect(client.getConnections()).resolves.toEqual([]);
    expect(refresh).toHaveBeenCalledTimes(1);
    const sent = await apiRequests();
    expect(sent.map((request) => request.headers.authorization)).toEqual(["Bearer access-1", "Bearer access-2"]);
  });

  it("gives the session-expired text when the renewal fails", async () => {
    configureCloudSession({ refreshSession: () => Promise.reject(new Error("refresh refused")) });
    await standin.script({ path: "/api/v1/connections/", status: 401, body: { detail: "Token expired" } });
    const error = await failure(client.getConnections());
    expect([error.message, error.status]).toEqual([SESSION_EXPIRED, 401]);
  });

  it("does not renew a second time when the retried request is refused again", async () => {
    const refresh = vi.fn(async () => "access-2");
    configureCloudSession({ refreshSession: refresh });
    await standin.script({ path: "/api/v1/connections/", status: 401, body: { detail: "Still expired" }, times: 2 });
    const error = await failure(client.getConnections());
    expect([error.message, error.status]).toEqual(["Still expired", 401]);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("shares one renewal among five requests refused at once", async () => {
    let release: (token: string) => void = () => {};
    const refresh = vi.fn(() => new Promise<string>((resolve) => (release = resolve)));
    configureCloudSession({ refreshSession: refresh });
    await standin.script({ path: "/api/v1/connections/", status: 401, body: { detail: "Token expired" }, times: 5 });
    const requests = Array.from({ length: 5 }, () => client.getConnections());
    await vi.waitFor(async () => expect((await apiRequests()).length).toBe(5));
    release("access-2");
    await expect(Promise.all(requests)).resolves.toEqual([[], [], [], [], []]);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["with the text to show", { detail: { code: "SESSION_REPLACED" }, error: "Signed in on a laptop." }, "Signed in on a laptop."],
    ["with a top-level code", { code: "SESSION_REPLACED" }, "Your account signed in on another device."],
  ])("signs out a replaced session (%s) without renewing", async (_name, body, message) => {
    const refresh = vi.fn(async () => "access-2");
    const signOut = vi.fn();
    configureCloudSession({ refreshSession: refresh, forceSignOutReplaced: signOut });
    await standin.script({ path: "/api/v1/connections/", status: 401, body });
    const error = await failure(client.getConnections());
    expect([error.message, error.status, error.code]).toEqual([message, 401, "SESSION_REPLACED"]);
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(refresh).not.toHaveBeenCalled();
  });
});

describe("re-opening a forgotten connection", () => {
  it("opens the connection once and runs the request again", async () => {
    await standin.script({ path: "/api/v1/databases/c1/list", status: 404, body: { detail: "Connection not found" } });
    await standin.script({ path: "/api/v1/connections/c1", status: 200, body: { is_connected: true } });
    await standin.script({ path: "/api/v1/databases/c1/list", status: 200, body: [{ name: "shop" }] });
    await expect(client.listDatabases("c1")).resolves.toEqual([{ name: "shop" }]);
    expect((await apiRequests()).map((r) => `${r.method} ${r.url}`)).toEqual([
      "GET /api/v1/databases/c1/list",
      "GET /api/v1/connections/c1",
      "GET /api/v1/databases/c1/list",
    ]);
  });

  it("passes the second failure on", async () => {
    await standin.script({ path: "/api/v1/databases/c1/list", status: 404, body: { detail: "Connection not found" }, times: 2 });
    await standin.script({ path: "/api/v1/connections/c1", status: 200, body: { is_connected: true } });
    const error = await failure(client.listDatabases("c1"));
    expect([error.message, error.status]).toEqual(["Connection not found", 404]);
    expect(await apiRequests()).toHaveLength(3);
  });

  // Each resource re-opens through the one transport, whichever file it lives in.
  it.each([
    ["listCollections", "/api/v1/collections/c1/db/list", (c: MongoServiceClient) => c.listCollections("c1", "db")],
    ["getCollectionFields", "/api/v1/mongo/fetch-schema/c1/db/a", (c: MongoServiceClient) => c.getCollectionFields("c1", "db", "a")],
    ["executeQuery", "/api/v1/mongo/execute/c1", (c: MongoServiceClient) => c.executeQuery("c1", { database: "db", collection: "a" })],
  ])("re-opens for %s and returns the second answer", async (_name, path, call) => {
    await standin.script({ path, status: 404, body: { detail: "Connection not found" } });
    await standin.script({ path: "/api/v1/connections/c1", status: 200, body: { is_connected: true } });
    await standin.script({ path, status: 200, body: { answer: "second" } });
    await expect(call(client)).resolves.toEqual({ answer: "second" });
    expect((await apiRequests()).map((r) => r.url.split("?")[0])).toEqual([path, "/api/v1/connections/c1", path]);
  });

  it("re-opens on the bare transport, with no resource on top of it", async () => {
    const transport = new LocalBackendTransport();
    await standin.script({ path: "/api/v1/databases/c1/list", status: 404, body: { detail: "Connection not found" } });
    await standin.script({ path: "/api/v1/connections/c1", status: 200, body: { is_connected: true } });
    await standin.script({ path: "/api/v1/databases/c1/list", status: 200, body: ["shop"] });
    await expect(transport.withReinit("c1", () => transport.makeRequest("/databases/c1/list"))).resolves.toEqual(["shop"]);
    expect(await apiRequests()).toHaveLength(3);
  });

  it("does not re-open for other failures", async () => {
    await standin.script({ path: "/api/v1/databases/c1/list", status: 500, body: { detail: "Server selection timed out" } });
    await failure(client.listDatabases("c1"));
    expect(await apiRequests()).toHaveLength(1);
  });
});

describe("the port", () => {
  it("is asked once for ten callers at once", async () => {
    const ports = await Promise.all(Array.from({ length: 10 }, () => client.getPort()));
    expect(new Set(ports)).toEqual(new Set([standin.port]));
    expect(bridge.calls.filter((call) => call.cmd === "get_port")).toHaveLength(1);
  });

  it("waits through 30 starting answers, then gives the slow-start text", async () => {
    vi.useFakeTimers();
    bridge.handlers.get_port = () => {
      throw "Backend is starting";
    };
    const asked = client.getPort().catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(30 * 500);
    expect(((await asked) as Error).message).toBe(BACKEND_SLOW_TO_START);
    expect(bridge.calls.filter((call) => call.cmd === "get_port")).toHaveLength(30);
  });

  it("takes the port once the backend has started", async () => {
    vi.useFakeTimers();
    let answers = 0;
    bridge.handlers.get_port = () => {
      answers += 1;
      if (answers < 4) throw "Backend is starting";
      return standin.port;
    };
    const asked = client.getPort();
    await vi.advanceTimersByTimeAsync(3 * 500);
    await expect(asked).resolves.toBe(standin.port);
  });

  it("passes any other refusal on at once and unchanged", async () => {
    bridge.handlers.get_port = () => {
      throw "Tarnwick is locked. Unlock the app to continue.";
    };
    await expect(client.getConnections()).rejects.toBe("Tarnwick is locked. Unlock the app to continue.");
    expect(bridge.calls.filter((call) => call.cmd === "get_port")).toHaveLength(1);
  });
});

// Node's fetch says "fetch failed" for a refused connection; WebKit's "Load failed"
// and the dropped port are shown in the real window's end-to-end test.
describe("isBackendUnreachableError", () => {
  it.each([
    ["Load failed", true],
    ["TypeError: Load failed", true],
    ["Failed to fetch", true],
    ["TypeError: Failed to fetch", true],
    ["net::ERR_CONNECTION_REFUSED", true],
    ["NetworkError when attempting to fetch resource.", true],
    ["connect ECONNREFUSED 127.0.0.1:9", true],
    ["Network request failed", true],
    ["Backend not started", true],
    ["Failed to fetch connections", false],
    ["Load failed later", false],
    ["Request failed", false],
    ["", false],
  ])("%j is %s", (text, expected) => {
    expect(isBackendUnreachableError(text)).toBe(expected);
    expect(isBackendUnreachableError(new Error(text))).toBe(expected);
  });

  it("is false for nothing at all", () => {
    expect(isBackendUnreachableError(null)).toBe(false);
    expect(isBackendUnreachableError(undefined)).toBe(false);
  });
});
