// A database's users and roles over the MongoDB stand-in with authentication on.
import { MongoClient } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api, startStandin, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const ROOT_PASSWORD = "root pa:ss";
const NEW_PASSWORD = "n3w-Us3r-s3cret";
const uid = "rbac-user";

let mongo: RunningMongo;
let backend: RunningStandin;
let direct: MongoClient;
let root = "";

const json = (method: string, body: unknown) => ({ method, uid, body: JSON.stringify(body) });

async function open(port: number, username: string, password: string): Promise<string> {
  const created = await api(backend, "/api/v1/connections/?storage_type=local", json("POST", {
    name: `As ${username}`,
    server: { type: "standalone", host: "127.0.0.1", port },
    auth: { mechanism: "SCRAM-SHA-256", username, password, auth_source: "admin" },
    ssl: { enabled: false, allow_invalid_certificates: false, allow_invalid_hostnames: false, tls_protocol: "TLS" },
    options: { serverSelectionTimeoutMS: 1500, connectTimeoutMS: 1500 },
  }));
  expect(created.status).toBe(200);
  const id: string = created.body.data.id;
  expect((await api(backend, `/api/v1/connections/${id}`, { uid })).status).toBe(200);
  return id;
}

const users = (c: string, rest = "") => `/api/v1/users/${c}/app${rest}`;

beforeAll(async () => {
  [mongo, backend] = await Promise.all([
    startMongoStandin({ users: [{ user: "root", pwd: ROOT_PASSWORD, db: "admin", roles: ["root"] }] }),
    startStandin(["--test-controls"], {}, true),
  ]);
  direct = new MongoClient(`mongodb://root:${encodeURIComponent(ROOT_PASSWORD)}@127.0.0.1:${mongo.port}/?directConnection=true&authSource=admin`);
  await direct.db("app").collection("items").insertOne({ n: 1 });
  root = await open(mongo.port, "root", ROOT_PASSWORD);
}, 120000);
afterAll(async () => {
  await direct?.close();
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

describe("roles", () => {
  it("creates a role with a collection privilege and an inherited role, lists, edits and drops it", async () => {
    const definition = {
      role: "itemReader",
      privileges: [{ resource: { db: "app", collection: "items" }, actions: ["find"] }],
      roles: [{ role: "read", db: "app" }],
    };
    const created = await api(backend, users(root, "/roles"), json("POST", definition));
    expect(created.status).toBe(200);
    expect(created.body).toMatchObject({ success: true, role: "itemReader" });

    const again = await api(backend, users(root, "/roles"), json("POST", definition));
    expect(again.status).toBe(409);
    expect(again.body.detail.code).toBe("MONGODB_ROLE_EXISTS");
    expect(again.body.detail.message).toContain("already exists");

    const custom = await api(backend, users(root, "/roles?role_filter=custom&skip=0&limit=5"), { uid });
    expect(custom.body).toEqual({
      success: true,
      data: [{ _id: "app.itemReader", role: "itemReader", db: "app", isBuiltin: false, ...definition }],
      _metadata: { totalCount: 1, hasNext: false, nextSkip: null },
    });

    const updated = await api(backend, users(root, "/roles/itemReader"), json("PUT", {
      role: "itemReader",
      privileges: [{ resource: { db: "app" }, actions: ["find", "insert"] }],
      roles: [],
    }));
    expect(updated.status).toBe(200);
    const info = await direct.db("app").command({ rolesInfo: "itemReader", showPrivileges: true });
    expect(info.roles[0].privileges).toEqual([{ resource: { db: "app", collection: "" }, actions: ["find", "insert"] }]);
    expect(info.roles[0].roles).toEqual([]);

    expect((await api(backend, users(root, "/roles/itemReader"), { method: "DELETE", uid })).status).toBe(200);
    const after = await api(backend, users(root, "/roles?role_filter=custom"), { uid });
    expect(after.body.data).toEqual([]);
  });

  it("pages the built-in roles and keeps them apart from the custom ones", async () => {
    const first = await api(backend, users(root, "/roles?role_filter=builtin&skip=0&limit=2"), { uid });
    expect(first.body.data).toHaveLength(2);
    expect(first.body.data.every((r: { isBuiltin: boolean }) => r.isBuiltin)).toBe(true);
    expect(first.body._metadata).toMatchObject({ hasNext: true, nextSkip: 2 });
    const total = first.body._metadata.totalCount;
    const last = await api(backend, users(root, `/roles?role_filter=builtin&skip=${total - 1}&limit=2`), { uid });
    expect(last.body._metadata).toEqual({ totalCount: total, hasNext: false, nextSkip: null });
  });

  it.each([
    ["a cluster privilege", { cluster: true, db: "app" }, { cluster: true }],
    ["an any-resource privilege", { anyResource: true, db: "app" }, { anyResource: true }],
  ])("drops the database beside %s", async (_, resource, stored) => {
    const role = `wide${Object.keys(stored)[0]}`;
    const created = await api(backend, users(root, "/roles"), json("POST", { role, privileges: [{ resource, actions: ["serverStatus"] }], roles: [] }));
    expect(created.status).toBe(200);
    const info = await direct.db("app").command({ rolesInfo: role, showPrivileges: true });
    expect(info.roles[0].privileges[0].resource).toEqual(stored);
    await api(backend, users(root, `/roles/${role}`), { method: "DELETE", uid });
  });

  it.each([
    ["a collection still unchosen", { role: "r1", privileges: [{ resource: { db: "app", collection: true }, actions: ["find"] }] }, "Privilege #1 must name its collection"],
    ["a privilege without actions", { role: "r2", privileges: [{ resource: { db: "app" }, actions: [] }] }, "Privilege #1 must have at least one action"],
    ["no name", { role: "", privileges: [] }, "Role name is required"],
  ])("refuses %s with 400 and creates nothing", async (_, body, detail) => {
    const reply = await api(backend, users(root, "/roles"), json("POST", body));
    expect(reply.status).toBe(400);
    expect(reply.body.detail).toBe(detail);
    const info = await direct.db("app").command({ rolesInfo: 1 });
    expect(info.roles).toEqual([]);
  });
});

describe("users", () => {
  it("creates a user who can sign in, changes its roles and drops it; the password is in no reply or output", async () => {
    const created = await api(backend, users(root, "/users"), json("POST", { user: "reader", password: NEW_PASSWORD, roles: [{ role: "read", db: "app" }] }));
    expect(created.status).toBe(200);
    expect(created.body).toMatchObject({ success: true, user: "reader", roles: [{ role: "read", db: "app" }] });

    const again = await api(backend, users(root, "/users"), json("POST", { user: "reader", password: "other", roles: [] }));
    expect(again.status).toBe(409);
    expect(again.body.detail.code).toBe("MONGODB_USER_EXISTS");

    const listed = await api(backend, users(root, "/users?skip=0&limit=5"), { uid });
    expect(listed.body).toEqual({
      success: true,
      data: [{ _id: "app.reader", user: "reader", db: "app", roles: [{ role: "read", db: "app" }] }],
      _metadata: { totalCount: 1, hasNext: false, nextSkip: null },
    });

    const reader = new MongoClient(`mongodb://reader:${NEW_PASSWORD}@127.0.0.1:${mongo.port}/?directConnection=true&authSource=app`);
    try {
      expect(await reader.db("app").collection("items").countDocuments()).toBe(1);
      await expect(reader.db("app").collection("items").insertOne({ n: 2 })).rejects.toMatchObject({ code: 13 });
    } finally {
      await reader.close();
    }

    const changed = await api(backend, users(root, "/users/reader/roles"), json("PUT", [{ role: "readWrite", db: "app" }]));
    expect(changed.status).toBe(200);
    expect((await direct.db("app").command({ usersInfo: "reader" })).users[0].roles).toEqual([{ role: "readWrite", db: "app" }]);

    expect((await api(backend, users(root, "/users/reader"), { method: "DELETE", uid })).status).toBe(200);
    expect((await api(backend, users(root, "/users"), { uid })).body.data).toEqual([]);
    for (const reply of [created, again, listed, changed]) expect(JSON.stringify(reply.body)).not.toContain(NEW_PASSWORD);
    expect(backend.output()).not.toContain(NEW_PASSWORD);
  });

  it("passes a refusal of the server on as 403 with its text", async () => {
    await direct.db("admin").command({ createUser: "plain", pwd: "plain-pass", roles: [{ role: "read", db: "app" }] });
    const plain = await open(mongo.port, "plain", "plain-pass");
    const reply = await api(backend, users(plain, "/users"), { uid });
    expect(reply.status).toBe(403);
    expect(reply.body.detail.code).toBe("MONGODB_PERMISSION_DENIED");
    expect(reply.body.detail.message).toMatch(/^not authorized on app to execute command/);
    const role = await api(backend, users(plain, "/roles"), json("POST", { role: "x", privileges: [], roles: [] }));
    expect(role.status).toBe(403);
  });
});

describe("connections", () => {
  it("answers 404 for a closed connection and 503 for a server that went away", async () => {
    const gone = await startMongoStandin();
    try {
      const created = await api(backend, "/api/v1/connections/?storage_type=local", json("POST", {
        name: "Gone",
        server: { type: "standalone", host: "127.0.0.1", port: gone.port },
        auth: { mechanism: "none", auth_source: "admin" },
        ssl: { enabled: false, allow_invalid_certificates: false, allow_invalid_hostnames: false, tls_protocol: "TLS" },
        options: { serverSelectionTimeoutMS: 1000, connectTimeoutMS: 1000 },
      }));
      const id: string = created.body.data.id;
      expect((await api(backend, users(id, "/users"), { uid })).status).toBe(404);
      await api(backend, `/api/v1/connections/${id}`, { uid });
      await gone.stop();
      const reply = await api(backend, users(id, "/roles"), { uid });
      expect(reply.status).toBe(503);
      expect(reply.body.detail.code).toBe("MONGODB_UNAVAILABLE");
    } finally {
      await gone.stop();
    }
  }, 30000);
});
