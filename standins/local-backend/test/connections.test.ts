import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api, startStandin, until, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const PASSWORD = "s3cr%t pa:ss";

let mongo: RunningMongo;
let secured: RunningMongo;
let backend: RunningStandin;
let keyringBackend: RunningStandin;

beforeAll(async () => {
  [mongo, secured, backend, keyringBackend] = await Promise.all([
    startMongoStandin(),
    startMongoStandin({ users: [{ user: "ada", pwd: PASSWORD, db: "admin", roles: ["root"] }] }),
    startStandin(),
    startStandin(["--test-controls"], {}, true),
  ]);
}, 60000);
afterAll(async () => {
  await Promise.all([backend?.stop(), keyringBackend?.stop(), mongo?.stop(), secured?.stop()]);
});

const json = (body: unknown) => ({ body: JSON.stringify(body) });

function config(port: number, extra: Record<string, unknown> = {}) {
  return {
    name: "Local",
    folder_id: "",
    read_only: false,
    server: { type: "standalone", host: "127.0.0.1", port },
    auth: { mechanism: "none", auth_source: "admin" },
    ssl: { enabled: false, allow_invalid_certificates: false, allow_invalid_hostnames: false, tls_protocol: "TLS" },
    options: { serverSelectionTimeoutMS: 2000, connectTimeoutMS: 2000 },
    ...extra,
  };
}

const scram = (port: number, password: string) =>
  config(port, { auth: { mechanism: "SCRAM-SHA-256", username: "ada", password, auth_source: "admin" } });

async function create(standin: RunningStandin, body: unknown, uid = "user-1") {
  const reply = await api(standin, "/api/v1/connections/?storage_type=local", { method: "POST", uid, ...json(body) });
  expect(reply.status).toBe(200);
  return reply.body.data as { id: string; uri: string };
}

function filesUnder(dir: string): string[] {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => readFileSync(path.join(entry.parentPath, entry.name), "utf8"));
}

describe("saved connections", () => {
  it("lists what was saved, with a display address and no secrets", async () => {
    const { id } = await create(backend, config(mongo.port, { name: "Shop" }), "list-user");
    expect(id).toMatch(/^local_/);
    const list = await api(backend, "/api/v1/connections/", { uid: "list-user" });
    expect(list.body).toEqual([
      { id, name: "Shop", uri: `mongodb://127.0.0.1:${mongo.port}/`, source: "local", created_at: expect.any(String), read_only: false },
    ]);
    expect((await api(backend, "/api/v1/connections/", { uid: "someone-else" })).body).toEqual([]);
  });

  it("keeps a saved connection's config, edits it and moves it between folders", async () => {
    const { id } = await create(backend, config(mongo.port), "edit-user");
    const edited = config(mongo.port, { name: "Renamed", description: "d" });
    expect((await api(backend, `/api/v1/connections/${id}/config`, { method: "PATCH", uid: "edit-user", ...json(edited) })).status).toBe(200);
    const loaded = await api(backend, `/api/v1/connections/${id}/config`, { uid: "edit-user" });
    expect(loaded.body).toMatchObject({ id, name: "Renamed", description: "d", server: { host: "127.0.0.1", port: mongo.port } });
    expect(loaded.body).not.toHaveProperty("folder_id");

    await api(backend, `/api/v1/connections/${id}/folder`, { method: "PATCH", uid: "edit-user", ...json({ folder_id: "f1" }) });
    expect((await api(backend, "/api/v1/connections/", { uid: "edit-user" })).body[0].folder_id).toBe("f1");
    await api(backend, `/api/v1/connections/${id}/folder`, { method: "PATCH", uid: "edit-user", ...json({ folder_id: null }) });
    expect((await api(backend, "/api/v1/connections/", { uid: "edit-user" })).body[0]).not.toHaveProperty("folder_id");
  });

  it("refuses cloud storage for now, and answers 404 for an unknown connection", async () => {
    const cloud = await api(backend, "/api/v1/connections/?storage_type=cloud", { method: "POST", ...json(config(mongo.port)) });
    expect(cloud.status).toBe(501);
    for (const [method, url] of [
      ["GET", "/api/v1/connections/local_nope/config"],
      ["DELETE", "/api/v1/connections/local_nope"],
      ["GET", "/api/v1/connections/local_nope"],
    ]) {
      const reply = await api(backend, url, { method });
      expect([reply.status, reply.body.detail]).toEqual([404, "Connection not found"]);
    }
  });
});

describe("opening and reading", () => {
  it("opens after a ping, lists the catalog, and needs an open client for every read", async () => {
    const uid = "open-user";
    const { id } = await create(backend, config(mongo.port), uid);
    const notOpen = await api(backend, `/api/v1/databases/${id}/list`, { uid });
    expect([notOpen.status, notOpen.body.detail]).toEqual([404, "Connection not found"]);

    const opened = await api(backend, `/api/v1/connections/${id}`, { uid });
    expect(opened.body).toMatchObject({ id, name: "Local", is_connected: true });

    // a database with a collection and an extra index to read back
    const client = (await import("mongodb")).MongoClient;
    const direct = new client(mongo.uri);
    await direct.db("shop").collection("orders").createIndex({ total: -1 }, { name: "total_desc", unique: true });
    await direct.close();

    expect((await api(backend, `/api/v1/databases/${id}/list`, { uid })).body).toContain("shop");
    expect((await api(backend, `/api/v1/collections/${id}/shop/list`, { uid })).body).toEqual(["orders"]);
    const details = await api(backend, `/api/v1/collections/${id}/shop/orders/details`, { uid });
    expect(details.body).toMatchObject({ Collection: expect.any(String), Indexes: 2, Count: 0, Size: "0 B" });
    const indexes = await api(backend, `/api/v1/indexes/${id}/shop/orders/indexes`, { uid });
    expect(indexes.body).toEqual([
      { name: "_id_", key_pattern: [["_id", 1]], unique: false, sparse: false, background: false, expireAfterSeconds: null },
      { name: "total_desc", key_pattern: [["total", -1]], unique: true, sparse: false, background: false, expireAfterSeconds: null },
    ]);

    expect((await api(backend, `/api/v1/connections/${id}/close`, { method: "POST", uid })).body).toEqual({ status: "success" });
    expect((await api(backend, `/api/v1/collections/${id}/shop/list`, { uid })).status).toBe(404);
  });

  it("forgets a client through the test control, keeping the record", async () => {
    const uid = "forget-user";
    const { id } = await create(backend, config(mongo.port), uid);
    await api(backend, `/api/v1/connections/${id}`, { uid });
    const forgot = await api(backend, "/__test/forget-client", { method: "POST", uid, ...json({ connection_id: id }) });
    expect(forgot.body).toEqual({ forgotten: true });
    expect((await api(backend, `/api/v1/databases/${id}/list`, { uid })).status).toBe(404);
    expect((await api(backend, `/api/v1/connections/${id}`, { uid })).body.is_connected).toBe(true);
  });

  it("reports an unreachable server as a failed connection, not as a missing one", async () => {
    const uid = "down-user";
    const { id } = await create(backend, config(1, { options: { serverSelectionTimeoutMS: 300 } }), uid);
    const opened = await api(backend, `/api/v1/connections/${id}`, { uid });
    expect(opened.status).toBe(400);
    expect(opened.body.detail).toMatch(/^Failed to connect: /);
  });

  it.each([
    ["the right password", PASSWORD, 200, { status: "success" }],
    ["a wrong password", "wrong-password", 400, undefined],
  ])("tests a SCRAM login with %s", async (_name, password, status, body) => {
    const reply = await api(backend, "/api/v1/connections/test", { method: "POST", ...json(scram(secured.port, password)) });
    expect(reply.status).toBe(status);
    if (body) expect(reply.body).toEqual(body);
    else {
      expect(reply.body.detail).toMatch(/^Failed to connect: /);
      expect(reply.body.detail).not.toContain(password);
    }
  });

  it("delays a route through the test control", async () => {
    await api(backend, "/__test/delays", { method: "POST", ...json({ path: "/api/v1/connections/", ms: 400 }) });
    const started = Date.now();
    await api(backend, "/api/v1/connections/");
    expect(Date.now() - started).toBeGreaterThanOrEqual(380);
  });

  it("holds a route until the test releases it, and dropping the delays lets it go too", async () => {
    const held = async () => (await api(backend, "/__test/delays/held")).body.held;
    for (const letGo of ["/__test/delays/release", "/__test/delays"]) {
      await api(backend, "/__test/delays", { method: "POST", ...json({ path: "/api/v1/connections/", held: true }) });
      let answered = false;
      const listing = api(backend, "/api/v1/connections/").then((reply) => ((answered = true), reply));
      await until(held, (count) => count === 1);
      // a second request is not held: the delay was for one
      expect((await api(backend, "/api/v1/connections/")).status).toBe(200);
      expect([answered, await held()]).toEqual([false, 1]);
      const released = await api(backend, letGo, { method: letGo.endsWith("release") ? "POST" : "DELETE" });
      expect(released.status).toBe(200);
      expect((await listing).status).toBe(200);
      expect(await held()).toBe(0);
    }
  });
});

describe("secrets", () => {
  it("refuses to save a password without a keyring, and writes nothing", async () => {
    const reply = await api(backend, "/api/v1/connections/?storage_type=local", { method: "POST", uid: "nokeyring", ...json(scram(secured.port, PASSWORD)) });
    expect([reply.status, reply.body.detail.code]).toEqual([503, "KEYRING_UNAVAILABLE"]);
    expect((await api(backend, "/api/v1/connections/", { uid: "nokeyring" })).body).toEqual([]);
  });

  it("keeps password and certificate contents in the keyring only, and connects with them", async () => {
    const uid = "keyring-user";
    const withCa = scram(secured.port, PASSWORD);
    withCa.ssl = { ...withCa.ssl, ca_file: { filename: "ca.pem", content: Buffer.from("PEM TEXT").toString("base64") } } as never;
    const { id, uri } = await create(keyringBackend, withCa, uid);
    expect(uri).toBe(`mongodb://ada@127.0.0.1:${secured.port}/?authMechanism=SCRAM-SHA-256&authSource=admin`);

    for (const text of filesUnder(keyringBackend.configDir)) {
      expect(text).not.toContain(PASSWORD);
      expect(text).not.toContain(encodeURIComponent(PASSWORD));
      expect(text).not.toContain(Buffer.from("PEM TEXT").toString("base64"));
    }
    const listed = await api(keyringBackend, "/api/v1/connections/", { uid });
    expect(JSON.stringify(listed.body)).not.toContain(PASSWORD);

    const loaded = await api(keyringBackend, `/api/v1/connections/${id}/config`, { uid });
    expect(loaded.body.auth.password).toBe(PASSWORD);
    expect(loaded.body.ssl.ca_file).toEqual({ filename: "ca.pem", content: Buffer.from("PEM TEXT").toString("base64") });

    // TLS is off, so the CA is kept but not used; the password opens the secured server
    const opened = await api(keyringBackend, `/api/v1/connections/${id}`, { uid });
    expect(opened.body.is_connected).toBe(true);
    expect(JSON.stringify(opened.body)).not.toContain(PASSWORD);

    await api(keyringBackend, `/api/v1/connections/${id}`, { method: "DELETE", uid });
    expect((await api(keyringBackend, "/api/v1/connections/", { uid })).body).toEqual([]);
  });
});

describe("folders", () => {
  it("creates, renames and deletes folders; a deleted folder's connections leave it", async () => {
    const uid = "folder-user";
    const created = await api(backend, "/api/v1/folders/", { method: "POST", uid, ...json({ name: "  Work  " }) });
    const folder = created.body.data;
    expect(folder).toMatchObject({ name: "  Work  ", id: expect.stringMatching(/^folder_/) });
    const renamed = await api(backend, `/api/v1/folders/${folder.id}`, { method: "PUT", uid, ...json({ name: "Prod" }) });
    expect(renamed.body.data.name).toBe("Prod");
    expect((await api(backend, "/api/v1/folders/", { uid })).body).toEqual([{ ...folder, name: "Prod" }]);

    const blank = await api(backend, "/api/v1/folders/", { method: "POST", uid, ...json({ name: "   " }) });
    expect(blank.status).toBe(400);

    const { id } = await create(backend, config(mongo.port, { folder_id: folder.id }), uid);
    expect((await api(backend, "/api/v1/connections/", { uid })).body[0].folder_id).toBe(folder.id);
    await api(backend, `/api/v1/folders/${folder.id}`, { method: "DELETE", uid });
    expect((await api(backend, "/api/v1/folders/", { uid })).body).toEqual([]);
    const [connection] = (await api(backend, "/api/v1/connections/", { uid })).body;
    expect(connection.id).toBe(id);
    expect(connection).not.toHaveProperty("folder_id");
    expect((await api(backend, `/api/v1/folders/${folder.id}`, { method: "DELETE", uid })).status).toBe(404);
  });
});
