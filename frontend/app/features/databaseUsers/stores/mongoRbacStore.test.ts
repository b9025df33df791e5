// The users-and-roles store against the real local backend and MongoDB stand-ins.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mongoServiceClient, resetCloudSession } from "../../../shared/localBackend/index.ts";
import { installBackendPage, openStandinConnection, startStandin, type Standin } from "../../../../testKit/localBackendStandin.ts";
import { startMongoStandin, type RunningMongo } from "../../../../testKit/mongoStandin.ts";
import { CONTEXT_MISSING, useMongoRbacStore } from "./mongoRbacStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";

let standin: Standin;
let mongo: RunningMongo;
let page: ReturnType<typeof installBackendPage>;
let connectionId = "";
let testNumber = 0;
const tab = "rbac-tab";
const store = () => useMongoRbacStore.getState();
const data = () => store().getCurrentTabData(tab);
const rolesPath = () => `/api/v1/users/${connectionId}/app/roles`;
const definition = (role: string) => ({ role, privileges: [{ resource: { db: "app", collection: "items" }, actions: ["find"] }], roles: [{ role: "read", db: "app" }] });

beforeAll(async () => {
  [standin, mongo] = await Promise.all([startStandin(), startMongoStandin()]);
});
afterAll(async () => {
  await Promise.all([standin?.stop(), mongo?.stop()]);
});

beforeEach(async () => {
  page = installBackendPage(standin, `rbac-user-${++testNumber}`);
  resetCloudSession();
  mongoServiceClient.clearPort();
  connectionId = await openStandinConnection(mongo.port);
  await Promise.all([standin.clearScripts(), standin.clearDelays()]);
  store().cleanupTab(tab);
  store().initializeTabData(tab);
  store().setContext(connectionId, "app", tab);
});
afterEach(() => page.bridge.uninstall());

describe("without a context", () => {
  it.each([
    ["fetchRoles", () => store().fetchRoles("all", false, tab), CONTEXT_MISSING.fetchRoles],
    ["createRole", () => store().createRole(definition("x"), tab), CONTEXT_MISSING.createRole],
    ["updateRole", () => store().updateRole("x", definition("x"), tab), CONTEXT_MISSING.updateRole],
    ["deleteRole", () => store().deleteRole("x", tab), CONTEXT_MISSING.deleteRole],
    ["createUser", () => store().createUser({ user: "u", password: "p", roles: [] }, tab), CONTEXT_MISSING.createUser],
    ["deleteUser", () => store().deleteUser("u", tab), CONTEXT_MISSING.deleteUser],
    ["updateUserRoles", () => store().updateUserRoles("u", [], tab), CONTEXT_MISSING.updateUserRoles],
  ])("%s reports it in the tab and sends nothing", async (_, run, message) => {
    store().cleanupTab(tab);
    await standin.clearRequests();
    const result = await run();
    expect(result === undefined || result === null || result === false).toBe(true);
    expect(data().error).toBe(message);
    expect((await standin.requests()).filter((r) => r.url.startsWith("/api/v1/users"))).toEqual([]);
  });
});

describe("roles", () => {
  it("creates, lists page by page, edits and deletes a custom role", async () => {
    const reply = await store().createRole(definition("itemReader"), tab);
    expect(reply).toMatchObject({ success: true, role: "itemReader" });
    expect(data().roles[0]).toMatchObject({ ...definition("itemReader"), isBuiltin: false });
    expect(data().roles).toHaveLength(5);
    expect(data().metadata.hasNext).toBe(true);
    const total = data().metadata.totalCount;

    await store().fetchRoles("all", true, tab, 5, 5);
    expect(data().roles.map((r) => r.role)).not.toContain("itemReader");
    expect(data().metadata).toMatchObject({ totalCount: total, nextSkip: total > 10 ? 10 : null });

    const edited = await store().updateRole("itemReader", { ...definition("itemReader"), roles: [] }, tab);
    expect(edited).not.toBeNull();
    expect(data().roles[0]!.roles).toEqual([]);

    expect(await store().deleteRole("itemReader", tab, "custom")).toBe(true);
    expect(data().roles).toEqual([]);
    expect(data().error).toBeNull();
  });

  it("keeps a duplicate's text from the server and returns null", async () => {
    await store().createRole(definition("twice"), tab);
    expect(await store().createRole(definition("twice"), tab)).toBeNull();
    expect(data()).toMatchObject({ errorKind: "request_failed", loading: false });
    expect(data().error).toContain("already exists");
    await store().deleteRole("twice", tab);
  });

  it.each([
    [503, { detail: "down" }, "connection_unavailable", "The MongoDB connection is unavailable. Reconnect and try again."],
    [403, { detail: { code: "MONGODB_PERMISSION_DENIED", message: "not authorized on app to execute command { rolesInfo: 1 }" } }, "permission_denied", "The MongoDB user for this connection cannot view roles in “app”."],
    [500, { detail: "Internal server error" }, "request_failed", "Tarnwick could not load roles. Check the connection and try again."],
    [200, { success: false, message: "not authorized on app to execute command { rolesInfo: 1 }" }, "permission_denied", "The MongoDB user for this connection cannot view roles in “app”."],
    [200, { success: true, data: "roles" }, "request_failed", "Tarnwick could not load roles. Check the connection and try again."],
  ])("a listing answered %i shows its kind", async (status, body, kind, message) => {
    await standin.script({ method: "GET", path: rolesPath(), status, body });
    await store().fetchRoles("all", false, tab);
    expect(data()).toMatchObject({ roles: [], loading: false, errorKind: kind, error: message });
    expect(store().fetchState[tab]).toEqual({ loading: false, pending: false });
  });

  it("reads {success: true, data: {}} as no roles and no error", async () => {
    await standin.script({ method: "GET", path: rolesPath(), status: 200, body: { success: true, data: {} } });
    await store().fetchRoles("custom", false, tab);
    expect(data()).toMatchObject({ roles: [], error: null, metadata: { totalCount: 0, hasNext: false } });
  });

  it("runs one listing at a time per tab", async () => {
    await standin.hold({ method: "GET", path: rolesPath() });
    await standin.clearRequests();
    const both = Promise.all([store().fetchRoles("all", false, tab), store().fetchRoles("all", false, tab)]);
    await standin.untilHeld();
    await standin.release();
    await both;
    expect((await standin.requests()).filter((r) => r.url.startsWith(rolesPath()))).toHaveLength(1);
  });

  it("runs a forced listing asked for during another once that one is done", async () => {
    // the first listing answers as it would have before the role existed
    await standin.hold({ method: "GET", path: rolesPath() });
    await standin.script({ method: "GET", path: rolesPath(), status: 200, body: { success: true, data: [] }, times: 1 });
    const first = store().fetchRoles("custom", false, tab);
    await standin.untilHeld();
    await mongoServiceClient.makeRequest(rolesPath().slice("/api/v1".length), { method: "POST", body: JSON.stringify(definition("late")) });
    const forced = store().fetchRoles("custom", true, tab);
    await standin.release();
    await Promise.all([first, forced]);
    expect(data().roles.map((r) => r.role)).toEqual(["late"]);
    await store().deleteRole("late", tab);
  });

  it("drops a listing that answers after the context moved on", async () => {
    await standin.hold({ method: "GET", path: rolesPath() });
    const late = store().fetchRoles("all", false, tab);
    await standin.untilHeld();
    store().setContext(connectionId, "other", tab);
    await standin.release();
    await late;
    expect(data()).toMatchObject({ currentDbContext: "other", roles: [] });
  });
});

describe("users", () => {
  it("changes a user's roles, an empty reply counting as done, and deletes it", async () => {
    const usersPath = `/api/v1/users/${connectionId}/app/users`;
    await standin.script({ method: "PUT", path: `${usersPath}/ada/roles`, status: 200, body: { success: true, message: "Roles changed" } });
    expect(await store().updateUserRoles("ada", [{ role: "readWrite", db: "app" }], tab)).toEqual({ success: true, message: "Roles changed" });
    await standin.script({ method: "PUT", path: `${usersPath}/ada/roles`, status: 200, body: null });
    expect(await store().updateUserRoles("ada", [], tab)).toBe(true);
    await standin.script({ method: "DELETE", path: `${usersPath}/ada`, status: 200, body: { message: "User deleted successfully" } });
    expect(await store().deleteUser("ada", tab)).toBe(true);
    await standin.script({ method: "DELETE", path: `${usersPath}/ada`, status: 400, body: { detail: "UserNotFound" } });
    expect(await store().deleteUser("ada", tab)).toBe(false);
    expect(data()).toMatchObject({ errorKind: "request_failed", error: "Tarnwick could not delete the user. Try again." });
  });

  it("creates a user; the first user turns authentication on, so the refresh reports the missing rights", async () => {
    const fresh = await startMongoStandin();
    try {
      const id = await openStandinConnection(fresh.port);
      store().setContext(id, "app", tab);
      const created = await store().createUser({ user: "ada", password: "pa55-word", roles: [{ role: "read", db: "app" }] }, tab);
      expect(created).toMatchObject({ success: true, user: "ada", roles: [{ role: "read", db: "app" }] });
      expect(JSON.stringify(created)).not.toContain("pa55-word");
      expect(data()).toMatchObject({
        users: [],
        errorKind: "permission_denied",
        error: "The MongoDB user for this connection cannot view users in “app”.",
      });
    } finally {
      await fresh.stop();
    }
  });

  it("gives the total of a bare list as its length", async () => {
    await standin.script({ method: "GET", path: `/api/v1/users/${connectionId}/app/users`, status: 200, body: [{ user: "a", db: "app", roles: [] }] });
    await store().fetchUsers(false, tab);
    expect(data().metadata).toEqual({ totalCount: 1, hasNext: false, nextSkip: null });
  });

  it("names the role lists of a database, and [] when they cannot be read", async () => {
    expect(await store().fetchRolesForDatabase(connectionId, "app")).toEqual(expect.arrayContaining(["read", "readWrite"]));
    await standin.script({ method: "GET", path: `/api/v1/team-connections/${connectionId}/roles`, status: 500, body: { detail: "x" } });
    expect(await store().fetchRolesForDatabase(connectionId, "app")).toEqual([]);
  });
});

it("closing the last RBAC tab of a connection resets every entry bound to it", () => {
  store().initializeTabData("second");
  store().setContext(connectionId, "app", "second");
  store().setAvailableDatabases(["app"]);
  const tabs = useTabsStore.getState();
  const id = tabs.addTab({ type: "mongodb-rbac", title: "MongoDB RBAC: app", connectionId, database: "app", collection: "" });
  tabs.removeTab(id);
  expect(store().getCurrentTabData("second")).toMatchObject({ currentConnectionId: null, currentDbContext: null, roles: [] });
  expect(store().availableDatabases).toEqual([]);
});
