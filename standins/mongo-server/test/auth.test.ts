// Access control through the driver: open without users, SCRAM-SHA-256 and per-database roles once they exist.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { MongoClient } from "mongodb";
import { startMongoServer, type RunningMongoServer } from "../src/index.js";
import { client, serverError } from "./helpers.js";

describe("with no user defined", () => {
  let server: RunningMongoServer;
  beforeAll(async () => {
    server = await startMongoServer({ port: 0 });
  });
  afterAll(() => server?.stop());

  test("everything is open", async () => {
    const c = client(server.uri);
    try {
      await c.db("open").collection("t").insertOne({ a: 1 });
      expect(await c.db("open").collection("t").countDocuments()).toBe(1);
      expect((await c.db("admin").command({ connectionStatus: 1 })).authInfo.authenticatedUsers).toEqual([]);
    } finally {
      await c.close();
    }
  });
});

describe("once users exist", () => {
  let server: RunningMongoServer;
  let admin: MongoClient;
  const open: MongoClient[] = [];
  const as = async (user: string, pwd: string, authSource = "admin") => {
    const c = client(server.uri.replace("mongodb://", `mongodb://${encodeURIComponent(user)}:${encodeURIComponent(pwd)}@`), { authSource });
    open.push(c);
    await c.connect();
    return c;
  };

  beforeAll(async () => {
    server = await startMongoServer({ port: 0, users: [{ user: "root", pwd: "s3cret pässword", roles: ["root"] }] });
    admin = await as("root", "s3cret pässword");
    const app = admin.db("app");
    await app.command({ createUser: "reader", pwd: "r-pass", roles: ["read"] });
    await app.command({ createUser: "writer", pwd: "w-pass", roles: [{ role: "readWrite", db: "app" }] });
    await app.command({ createRole: "inserter", privileges: [{ resource: { db: "app", collection: "inbox" }, actions: ["insert", "find"] }], roles: [] });
    await app.command({ createUser: "clerk", pwd: "c-pass", roles: ["inserter"] });
    await app.collection("items").insertOne({ _id: 1 });
  });

  afterAll(async () => {
    await Promise.all(open.map((c) => c.close()));
    await server?.stop();
  });

  test("without authentication only the handshake and a few commands answer; the rest get 13", async () => {
    const anon = client(server.uri);
    open.push(anon);
    const ping = await anon.db("admin").command({ ping: 1 });
    const build = await anon.db("admin").command({ buildInfo: 1 });
    const find = await serverError(anon.db("app").collection("items").findOne({}));
    const list = await serverError(anon.db("admin").admin().listDatabases());
    expect([ping.ok, build.version, find.code, find.codeName, list.code]).toEqual([1, "7.0.14", 13, "Unauthorized", 13]);
  });

  test.each([
    { name: "a wrong password", user: "root", pwd: "wrong", authSource: "admin" },
    { name: "an unknown user", user: "nobody", pwd: "x", authSource: "admin" },
    { name: "a user of another database", user: "reader", pwd: "r-pass", authSource: "admin" },
  ])("$name fails with 18", async ({ user, pwd, authSource }) => {
    const err = await serverError(as(user, pwd, authSource));
    expect([err.code, err.codeName]).toEqual([18, "AuthenticationFailed"]);
  });

  test("the right password authenticates, and connectionStatus names the user", async () => {
    const c = await as("writer", "w-pass", "app");
    const status = await c.db("app").command({ connectionStatus: 1 });
    expect(status.authInfo.authenticatedUsers).toEqual([{ user: "writer", db: "app" }]);
    await c.db("app").collection("items").insertOne({ _id: 2 });
    expect(await c.db("app").collection("items").countDocuments()).toBe(2);
  });

  test.each([
    { name: "a read user's find", user: "reader", pwd: "r-pass", op: (c: MongoClient) => c.db("app").collection("items").findOne({}), code: undefined },
    { name: "a read user's insert", user: "reader", pwd: "r-pass", op: (c: MongoClient) => c.db("app").collection("items").insertOne({}), code: 13 },
    { name: "a readWrite user on another database", user: "writer", pwd: "w-pass", op: (c: MongoClient) => c.db("other").collection("x").insertOne({}), code: 13 },
    { name: "a custom role's insert where it is granted", user: "clerk", pwd: "c-pass", op: (c: MongoClient) => c.db("app").collection("inbox").insertOne({}), code: undefined },
    { name: "a custom role's insert elsewhere", user: "clerk", pwd: "c-pass", op: (c: MongoClient) => c.db("app").collection("items").insertOne({}), code: 13 },
    { name: "a custom role's delete, not granted", user: "clerk", pwd: "c-pass", op: (c: MongoClient) => c.db("app").collection("inbox").deleteMany({}), code: 13 },
  ])("$name", async ({ user, pwd, op, code }) => {
    const c = await as(user, pwd, "app");
    if (code === undefined) await op(c);
    else expect((await serverError(op(c))).code).toBe(code);
  });

  test("usersInfo has the server's shape and never the password", async () => {
    const info = await admin.db("app").command({ usersInfo: "reader" });
    expect(info.users).toHaveLength(1);
    const u = info.users[0];
    expect({ ...u, userId: typeof u.userId }).toEqual({
      _id: "app.reader", userId: "object", user: "reader", db: "app", roles: [{ role: "read", db: "app" }],
      mechanisms: ["SCRAM-SHA-256"], inheritedRoles: [{ role: "read", db: "app" }],
    });
    const withCreds = await admin.db("app").command({ usersInfo: { user: "reader", db: "app" }, showCredentials: true });
    const creds = withCreds.users[0].credentials["SCRAM-SHA-256"];
    expect(Object.keys(creds).sort()).toEqual(["iterationCount", "salt", "serverKey", "storedKey"]);
    expect(JSON.stringify(withCreds)).not.toContain("r-pass");
  });

  test("rolesInfo has the server's shape for built-in and custom roles", async () => {
    const info = await admin.db("app").command({ rolesInfo: [{ role: "read", db: "app" }, "inserter"], showPrivileges: true });
    const [read, inserter] = info.roles;
    expect([read._id, read.isBuiltin, inserter._id, inserter.isBuiltin, inserter.privileges]).toEqual([
      "app.read", true, "app.inserter", false, [{ resource: { db: "app", collection: "inbox" }, actions: ["insert", "find"] }],
    ]);
  });

  test.each([
    { name: "a duplicate user", cmd: { createUser: "reader", pwd: "x", roles: [] }, code: 51003 },
    { name: "a missing user", cmd: { dropUser: "ghost" }, code: 11 },
    { name: "a grant to a missing user", cmd: { grantRolesToUser: "ghost", roles: ["read"] }, code: 11 },
    { name: "a missing role", cmd: { createUser: "u2", pwd: "x", roles: ["noSuchRole"] }, code: 31 },
    { name: "a duplicate role", cmd: { createRole: "inserter", privileges: [], roles: [] }, code: 51002 },
    { name: "revoking from a missing role", cmd: { revokeRolesFromRole: "ghost", roles: ["read"] }, code: 31 },
  ])("$name answers $code", async ({ cmd, code }) => {
    expect((await serverError(admin.db("app").command(cmd))).code).toBe(code);
  });

  test("granting and revoking roles changes what a user may do", async () => {
    await admin.db("app").command({ createUser: "temp", pwd: "t-pass", roles: ["read"] });
    await admin.db("app").command({ grantRolesToUser: "temp", roles: ["readWrite"] });
    const c = await as("temp", "t-pass", "app");
    await c.db("app").collection("items").insertOne({ _id: "temp" });
    await admin.db("app").command({ revokeRolesFromUser: "temp", roles: ["readWrite"] });
    expect((await serverError(c.db("app").collection("items").insertOne({}))).code).toBe(13);
  });
});
