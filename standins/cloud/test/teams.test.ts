import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bearer, Cloud } from "./cloud.js";

// Cloud connections, roles and shares: the owner and membership rules hold on the server.
describe("teams", () => {
  let cloud: Cloud;
  const people: Record<string, { id: string; token: string; orgId: string }> = {};

  const as = (who: string, orgOf = "owner") => ({ ...bearer(people[who].token), "x-organization-id": people[orgOf].orgId });
  const call = (who: string, method: string, path: string, body?: unknown, orgOf = "owner") => cloud.api(method, path, body, as(who, orgOf));

  beforeAll(async () => {
    cloud = await Cloud.start();
  });
  afterAll(() => cloud.close());

  beforeEach(async () => {
    await cloud.control("POST", "/reset");
    for (const [name, fullName] of [["owner", "Olive Owner"], ["member", "Milo Member"], ["outsider", "Otto Outsider"], ["second", "Sam Second"]]) {
      const seeded = await cloud.seedUser({ email: `${name}@example.test`, fullName });
      const signIn = await cloud.signIn(`${name}@example.test`);
      people[name] = { id: seeded.id, token: signIn.body.data.token, orgId: signIn.body.data.user.organizations.owned[0].orgId };
    }
    for (const name of ["member", "second"]) await cloud.control("POST", `/users/${name}%40example.test/memberships`, { organizationOf: "owner@example.test" });
  });

  async function connection(): Promise<string> {
    const made = await call("owner", "POST", "/teams/connections", { name: "Orders", record: { host: "127.0.0.1", port: 27017 }, secrets: { password: "s3cret" } });
    expect(made.status).toBe(200);
    expect(made.body.data.id).not.toContain("_");
    return made.body.data.id;
  }

  const READ_ROLE = { name: "Readers", description: "Reads the shop data", databaseNames: ["shop"], collectionNames: [], readWriteAccess: ["read"] };

  it("keeps roles camelCase in and snake_case out; write brings read", async () => {
    const id = await connection();
    const made = await call("owner", "POST", "/roles", { ...READ_ROLE, readWriteAccess: ["write"], connectionId: id });
    expect(made.body.data).toMatchObject({ name: "Readers", database_names: ["shop"], collection_names: [], read_write_access: ["read", "write"] });
    const edited = await call("owner", "PUT", `/roles/${made.body.data.id}`, { ...READ_ROLE, name: "Shop readers" });
    expect(edited.body.data).toMatchObject({ name: "Shop readers", read_write_access: ["read"] });
    const listed = await call("owner", "GET", `/roles?connection_id=${id}`);
    expect(listed.body.data.map((role: { name: string }) => role.name)).toEqual(["Shop readers"]);
  });

  it.each([
    ["name", { ...READ_ROLE, name: "R" }, "Role name must be at least 2 characters."],
    ["description", { ...READ_ROLE, description: "abc" }, "Description must be at least 5 characters."],
    ["databases", { ...READ_ROLE, databaseNames: [] }, "At least one database must be selected."],
    ["access", { ...READ_ROLE, readWriteAccess: [] }, "At least one permission (read or write) must be granted."],
    ["collections of two databases", { ...READ_ROLE, databaseNames: ["a", "b"], collectionNames: ["c"] }, "Specific collections need exactly one database."],
  ])("refuses a role without a valid %s", async (_, role, message) => {
    const id = await connection();
    const answer = await call("owner", "POST", "/roles", { ...role, connectionId: id });
    expect(answer.status).toBe(400);
    expect(answer.body).toMatchObject({ code: "VALIDATION_ERROR", error: message });
  });

  it("lets only the connection's owner touch its roles and shares", async () => {
    const id = await connection();
    const role = (await call("owner", "POST", "/roles", { ...READ_ROLE, connectionId: id })).body.data;
    const attempts: Array<[string, string, unknown]> = [
      ["POST", "/roles", { ...READ_ROLE, connectionId: id }],
      ["GET", `/roles?connection_id=${id}`, undefined],
      ["PUT", `/roles/${role.id}`, READ_ROLE],
      ["DELETE", `/roles/${role.id}`, undefined],
      ["POST", "/shared-connection", { connectionId: id, shares: [{ userId: people.second.id, roleType: "custom", roleId: role.id }] }],
      ["GET", `/shared-connection/connection/${id}`, undefined],
      ["GET", "/shared-connection/organization", undefined],
      ["GET", "/shared-connection/stats", undefined],
      ["DELETE", `/teams/connections/${id}`, undefined],
    ];
    for (const [method, path, body] of attempts) {
      const answer = await call("member", method, path, body);
      expect([method, path, answer.status, answer.body.code]).toEqual([method, path, 403, "FORBIDDEN"]);
    }
    const outsider = await call("outsider", "GET", `/roles?connection_id=${id}`);
    expect([outsider.status, outsider.body.code]).toEqual([403, "FORBIDDEN"]);
  });

  it("shares with members only, and the recipient sees the share and the connection", async () => {
    const id = await connection();
    const role = (await call("owner", "POST", "/roles", { ...READ_ROLE, connectionId: id })).body.data;
    const refused = await call("owner", "POST", "/shared-connection", {
      connectionId: id,
      shares: [
        { userId: people.member.id, roleType: "custom", roleId: role.id },
        { userId: people.outsider.id, roleType: "custom", roleId: role.id },
      ],
    });
    expect([refused.status, refused.body.code]).toEqual([400, "RECIPIENT_NOT_MEMBER"]);
    // all or nothing: the member's share was not made either
    expect((await call("owner", "GET", `/shared-connection/connection/${id}`)).body.data).toEqual([]);

    const shared = await call("owner", "POST", "/shared-connection", { connectionId: id, shares: [{ userId: people.member.id, roleType: "custom", roleId: role.id }] });
    expect(shared.status).toBe(200);
    const received = await call("member", "GET", "/shared-connection");
    expect(received.body.data).toHaveLength(1);
    expect(received.body.data[0]).toMatchObject({ role_type: "custom", user: { fullName: "Milo Member" }, role: { name: "Readers", read_write_access: ["read"] } });
    const listed = await call("member", "GET", "/teams/connections");
    expect(listed.body.data).toEqual([expect.objectContaining({ id, is_shared: true, credential_status: "ok" })]);
    expect(JSON.stringify(listed.body.data)).not.toContain("s3cret");
    const forUse = await call("member", "GET", `/teams/connections/${id}`);
    expect(forUse.body.data.secrets).toEqual({ password: "s3cret" });
    expect((await call("second", "GET", `/teams/connections/${id}`)).status).toBe(404);
  });

  it("keeps a MongoDB-role login for the recipient alone, out of every list", async () => {
    const id = await connection();
    const item = { userId: people.member.id, roleType: "mongodb", mongodbRole: "read", mongodbDatabase: "shop" };
    const noLogin = await call("owner", "POST", "/shared-connection", { connectionId: id, shares: [item] });
    expect([noLogin.status, noLogin.body.code]).toEqual([400, "SHARE_LOGIN_REQUIRED"]);
    const shared = await call("owner", "POST", "/shared-connection", {
      connectionId: id,
      shares: [{ ...item, mongodbUsername: "tw_share_1", mongodbPassword: "generated-pw" }],
    });
    expect(shared.body.data[0]).toMatchObject({ role_type: "mongodb", role: { name: "read" }, db_name: "shop", mongodb_username: "tw_share_1" });
    for (const [who, path] of [["owner", `/shared-connection/connection/${id}`], ["member", "/shared-connection"], ["member", "/teams/connections"]]) {
      expect(JSON.stringify((await call(who, "GET", path)).body)).not.toContain("generated-pw");
    }
    const forUse = (await call("member", "GET", `/teams/connections/${id}`)).body.data;
    expect(forUse.secrets).toEqual({});
    expect(forUse.login).toEqual({ username: "tw_share_1", password: "generated-pw", database: "shop" });
    const removed = await call("owner", "DELETE", `/shared-connection/${shared.body.data[0].id}`);
    expect(removed.body.data).toMatchObject({ mongodb_username: "tw_share_1", db_name: "shop" });
    expect((await call("member", "GET", `/teams/connections/${id}`)).status).toBe(404);
  });

  it("gives the organisation's owner the summary, statistics and members", async () => {
    const id = await connection();
    const role = (await call("owner", "POST", "/roles", { ...READ_ROLE, connectionId: id })).body.data;
    await call("owner", "POST", "/shared-connection", {
      connectionId: id,
      shares: [people.member.id, people.second.id].map((userId) => ({ userId, roleType: "custom", roleId: role.id })),
    });
    const summary = await call("owner", "GET", "/shared-connection/organization");
    expect(summary.body).toMatchObject({ success: true, data: [{ connection_id: id, connection_name: "Orders", shared_count: 2 }], pagination: { page: 1, total: 1 } });
    expect((await call("owner", "GET", "/shared-connection/stats")).body.data).toEqual({ cloud_connection_count: 1, roles_count: 1, total_users_count: 3 });
    const members = await call("member", "GET", "/teams/active-members");
    expect(members.body.data.members.map((m: { email: string }) => m.email).sort()).toEqual(["member@example.test", "owner@example.test", "second@example.test"]);
    expect((await call("outsider", "GET", "/teams/active-members")).status).toBe(403);
    expect((await call("owner", "GET", "/teams/active-members", undefined, "outsider")).status).toBe(403);
  });

  it("records a security event for each change", async () => {
    const id = await connection();
    await call("owner", "POST", "/roles", { ...READ_ROLE, connectionId: id });
    const events = await cloud.api("GET", "/users/me/security-events", undefined, as("owner"));
    const types = (events.body.data?.events ?? events.body.data ?? []).map((event: { type: string }) => event.type);
    expect(types).toEqual(expect.arrayContaining(["cloud_connection_created", "team_role_created"]));
  });
});
