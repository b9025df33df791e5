import { MongoClient } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startCloudStandin, type RunningCloud } from "./cloud-standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";
import { api, startStandin, type RunningStandin } from "./standin.js";

// A cloud connection shared by its owner with a member: the member's data calls are held to the
// share, and a MongoDB-role share gets a database login whose password reaches no reply or log.
const ADMIN_PASSWORD = "owner pw";
let cloud: RunningCloud;
let mongo: RunningMongo;
let backend: RunningStandin;
let owner: { id: string; token: string; orgId: string };
let member: { id: string; token: string; orgId: string };
let connectionId: string;

const as = (who: { id: string; token: string }, org: string) => ({ uid: who.id, org, headers: { Authorization: `Bearer ${who.token}` } });
const send = (who: typeof owner, pathname: string, init: RequestInit = {}) => api(backend, "/api/v1" + pathname, { ...init, ...as(who, owner.orgId), headers: { ...as(who, owner.orgId).headers } });
const post = (who: typeof owner, pathname: string, body: unknown, method = "POST") => send(who, pathname, { method, body: JSON.stringify(body) });

beforeAll(async () => {
  [cloud, mongo] = await Promise.all([startCloudStandin(), startMongoStandin({ sample: true, users: [{ user: "admin", pwd: ADMIN_PASSWORD, db: "admin", roles: ["root"] }] })]);
  backend = await startStandin(["--test-controls", "--cloud-origin", cloud.url]);
  owner = await cloud.person("owner@example.test", "Olive Owner");
  member = await cloud.person("member@example.test", "Milo Member");
  await cloud.control("POST", "/users/member%40example.test/memberships", { organizationOf: "owner@example.test" });
  const created = await post(owner, "/connections/?storage_type=cloud", {
    name: "Shop",
    server: { type: "standalone", host: "127.0.0.1", port: mongo.port },
    auth: { mechanism: "SCRAM-SHA-256", username: "admin", password: ADMIN_PASSWORD, auth_source: "admin" },
    ssl: { enabled: false },
    options: { serverSelectionTimeoutMS: 2000 },
  });
  expect(created.status).toBe(200);
  connectionId = created.body.data.id;
  expect((await send(owner, `/connections/${connectionId}`)).body.is_connected).toBe(true);
}, 120000);
afterAll(async () => {
  await backend?.stop();
  await Promise.all([cloud?.stop(), mongo?.stop()]);
});

describe("cloud connections and custom-role shares", () => {
  it("keeps the connection in the cloud under a canonical id, listed as the owner's", async () => {
    expect(connectionId).toMatch(/^cloud_[0-9a-f]+$/);
    const listed = await send(owner, "/connections");
    expect(listed.body).toEqual([expect.objectContaining({ id: connectionId, name: "Shop", source: "cloud" })]);
    expect(JSON.stringify(listed.body)).not.toContain(ADMIN_PASSWORD);
    const details = await send(owner, `/team-connections/${connectionId}`);
    expect(details.body.databases.map((db: { name: string }) => db.name)).toEqual(expect.arrayContaining(["shop", "events"]));
    expect(details.body.databases[0].user_role.value).toBe("dbOwner");
  });

  it("holds a read-only recipient to the role's database, collections and access", async () => {
    const cloudId = connectionId.slice("cloud_".length);
    const role = await cloud.api("POST", "/roles", owner.token, owner.orgId, {
      name: "Shop readers",
      description: "Reads the orders",
      databaseNames: ["shop"],
      collectionNames: [],
      readWriteAccess: ["read"],
      connectionId: cloudId,
    });
    const shared = await cloud.api("POST", "/shared-connection", owner.token, owner.orgId, {
      connectionId: cloudId,
      shares: [{ userId: member.id, roleType: "custom", roleId: role.body.data.id }],
    });
    expect(shared.status).toBe(200);

    const listed = await send(member, "/connections");
    expect(listed.body).toEqual([expect.objectContaining({ id: connectionId, source: "cloud", is_shared: true, credential_status: "ok" })]);
    expect((await send(member, `/connections/${connectionId}`)).body.is_connected).toBe(true);
    expect((await send(member, `/databases/${connectionId}/list`)).body).toEqual(["shop"]);

    const find = (database: string, collection: string, extra: Record<string, unknown> = {}) =>
      post(member, `/mongo/execute/${connectionId}`, { database, collection, operation: "FIND", filter: {}, ...extra });
    const read = await find("shop", (await send(member, `/collections/${connectionId}/shop/list`)).body[0]);
    expect(read.status).toBe(200);

    const refused: Array<[string, Promise<{ status: number; body: any }>]> = [
      ["another database", find("events", "clicks")],
      ["a write stage", post(member, `/mongo/execute/${connectionId}`, { database: "shop", collection: "orders", operation: "AGGREGATE", pipeline: [{ $out: "copy" }] })],
      ["a lookup elsewhere", post(member, `/mongo/execute/${connectionId}`, { database: "events", collection: "x", operation: "AGGREGATE", pipeline: [] })],
      ["a new collection", post(member, `/collections/${connectionId}/shop/fresh`, {})],
      ["dropping the database", send(member, `/databases/${connectionId}/shop`, { method: "DELETE" })],
      ["a schema sample of another database", send(member, `/connections/${connectionId}/schema_generator/events?sample_size=50`)],
      ["adding a document", post(member, `/collections/${connectionId}/shop/orders/document`, { n: 1 })],
      ["creating an index", post(member, `/indexes/${connectionId}/shop/orders/indexes`, { keys: { n: 1 } })],
    ];
    for (const [what, answer] of refused) {
      const { status, body } = await answer;
      expect([what, status, body.detail?.code]).toEqual([what, 403, "FORBIDDEN"]);
    }
    // received connections cannot be edited or deleted
    expect((await send(member, `/connections/${connectionId}`, { method: "DELETE" })).status).toBe(403);
    expect((await send(member, `/connections/${connectionId}/config`)).status).toBe(403);
  });

  it("asks the cloud, which refuses a member's sharing and removal", async () => {
    const attempt = await post(member, "/team-connections/share", {
      connectionId,
      shares: [{ userId: owner.id, roleType: "mongodb", mongodbRole: "read", mongodbDatabase: "shop" }],
    });
    expect([attempt.status, attempt.body.detail?.code]).toEqual([403, "FORBIDDEN"]);
  });
});

describe("MongoDB-role shares", () => {
  it("creates a login for the share, lets the recipient connect with it, and drops it on removal", async () => {
    const shared = await post(owner, "/team-connections/share", {
      connectionId,
      shares: [{ userId: member.id, roleType: "mongodb", mongodbRole: "read", mongodbDatabase: "events" }],
    });
    expect(shared.status).toBe(200);
    const share = shared.body.data[0];
    expect(share).toMatchObject({ role_type: "mongodb", db_name: "events", mongodb_username: expect.stringMatching(/^tw_share_/) });
    expect(JSON.stringify(shared.body)).not.toMatch(/password/i);

    expect((await send(member, `/connections/${connectionId}`)).body.is_connected).toBe(true);
    expect((await send(member, `/databases/${connectionId}/list`)).body).toEqual(["events"]);
    const write = await post(member, `/collections/${connectionId}/events/fresh`, {});
    expect(write.status).toBe(403);

    const removed = await send(owner, `/team-connections/share/${share.id}`, { method: "DELETE" });
    expect(removed.body.data).toEqual({ database_login_removed: true });
    // sharing again makes a new login; the owner's own access is untouched throughout
    const again = await post(owner, "/team-connections/share", {
      connectionId,
      shares: [{ userId: member.id, roleType: "mongodb", mongodbRole: "read", mongodbDatabase: "events" }],
    });
    expect(again.body.data[0].mongodb_username).not.toBe(share.mongodb_username);
    const ownerRead = await post(owner, `/mongo/execute/${connectionId}`, { database: "events", collection: "clicks", operation: "FIND", filter: {} });
    expect(ownerRead.status).toBe(200);
    expect(backend.output()).not.toContain(ADMIN_PASSWORD);
  });
  it("says whether the share's login is gone: refused by the server it stays, already dropped it counts as gone", async () => {
    const admin = await MongoClient.connect(`mongodb://admin:${encodeURIComponent(ADMIN_PASSWORD)}@127.0.0.1:${mongo.port}/?authSource=admin`);
    try {
      // an owner whose own login manages the users of "events" only while the role lasts
      await admin.db("admin").command({ createUser: "keeper", pwd: "keeper pw", roles: [{ role: "readWriteAnyDatabase", db: "admin" }, { role: "userAdmin", db: "events" }] });
      const made = await post(owner, "/connections/?storage_type=cloud", {
        name: "Keeper",
        server: { type: "standalone", host: "127.0.0.1", port: mongo.port },
        auth: { mechanism: "SCRAM-SHA-256", username: "keeper", password: "keeper pw", auth_source: "admin" },
        ssl: { enabled: false },
        options: { serverSelectionTimeoutMS: 2000 },
      });
      const keeperId: string = made.body.data.id;
      expect((await send(owner, `/connections/${keeperId}`)).body.is_connected).toBe(true);
      const share = async () =>
        (await post(owner, "/team-connections/share", { connectionId: keeperId, shares: [{ userId: member.id, roleType: "mongodb", mongodbRole: "read", mongodbDatabase: "events" }] })).body.data[0];
      const remove = async (id: string) => (await send(owner, `/team-connections/share/${id}`, { method: "DELETE" })).body.data;
      const logins = async () => ((await admin.db("events").command({ usersInfo: 1 })).users as { user: string }[]).map((entry) => entry.user);

      const dropped = await share();
      await admin.db("events").command({ dropUser: dropped.mongodb_username });
      expect(await remove(dropped.id)).toEqual({ database_login_removed: true });

      const kept = await share();
      await admin.db("admin").command({ revokeRolesFromUser: "keeper", roles: [{ role: "userAdmin", db: "events" }] });
      expect(await remove(kept.id)).toEqual({ database_login_removed: false });
      expect(await logins()).toContain(kept.mongodb_username);
      const left = await cloud.api("GET", `/shared-connection/connection/${keeperId.slice("cloud_".length)}`, owner.token, owner.orgId);
      expect(left.body.data).toEqual([]);
    } finally {
      await admin.close();
    }
  });
});
