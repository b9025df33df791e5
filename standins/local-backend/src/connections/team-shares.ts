// Sharing a cloud connection: custom-role shares are the cloud's alone; a MongoDB-role share
// gets its own database login (a generated password, the role on its database), made before
// the share is recorded and dropped when it goes. The password goes to the cloud for the
// recipient and nowhere else: not in a reply, not in a log.
import { randomBytes } from "node:crypto";
import type { MongoClient } from "mongodb";
import { badRequest, HttpError } from "../errors.js";
import type { Scope } from "../identity.js";
import { listCollectionNames, listDatabaseNames } from "./catalog.js";
import type { CloudCaller } from "./cloud.js";
import { CLOUD_PREFIX, cloudIdOf, isCloudId, type ConnectionService } from "./service.js";

export const BUILT_IN_ROLES = ["read", "readWrite", "dbAdmin", "dbOwner", "userAdmin"];
const ROLE_LABELS: Record<string, [string, string]> = {
  read: ["Read-Only", "Can only view data"],
  readWrite: ["Read-Write", "Can view and change data"],
  dbAdmin: ["Database Admin", "Can manage indexes and statistics"],
  dbOwner: ["Database Owner", "Full control of the database"],
};

interface ShareItem {
  userId: string;
  roleType: "custom" | "mongodb";
  roleId?: string;
  mongodbRole?: string;
  mongodbDatabase?: string;
}

interface CloudShare {
  id: string;
  connection_id: string;
  role_type: "custom" | "mongodb";
  db_name: string | null;
  mongodb_username: string | null;
  previous?: CloudShare;
}

const newLogin = () => ({ username: `tw_share_${randomBytes(6).toString("hex")}`, password: randomBytes(24).toString("base64url") });

function items(body: unknown): { connectionId: string; shares: ShareItem[] } {
  const input = (body && typeof body === "object" ? body : {}) as Record<string, unknown>;
  if (typeof input.connectionId !== "string" || input.connectionId === "") throw badRequest("connectionId is required");
  if (!Array.isArray(input.shares) || input.shares.length === 0) throw badRequest("At least one user must be added");
  return { connectionId: input.connectionId, shares: input.shares as ShareItem[] };
}

/** The cloud's id of a connection: "cloud_x" or "x" name the same one. */
const cloudId = (id: string) => (isCloudId(id) ? cloudIdOf(id) : id);

// MongoDB's code for a user that is not there
const USER_NOT_FOUND = 11;

/** True once the login can no longer sign in: dropped now, or gone already. */
async function dropLogin(client: MongoClient, username: string | null, database: string | null): Promise<boolean> {
  if (!username || !database) return false;
  try {
    await client.db(database).command({ dropUser: username });
    return true;
  } catch (error) {
    return (error as { code?: unknown }).code === USER_NOT_FOUND;
  }
}

export class TeamShares {
  constructor(private readonly connections: ConnectionService) {}

  /** The owner's open client of the connection; it is opened when it is not. */
  private async client(scope: Scope, caller: CloudCaller, connectionId: string): Promise<MongoClient> {
    const id = CLOUD_PREFIX + cloudId(connectionId);
    try {
      return this.connections.client(scope, id);
    } catch {
      await this.connections.open(scope, id, caller);
      return this.connections.client(scope, id);
    }
  }

  async details(scope: Scope, connectionId: string, database: string | undefined) {
    const client = this.connections.client(scope, connectionId);
    const limit = this.connections.limitOf(scope, connectionId);
    const role = await this.userRoles(client);
    let names = await listDatabaseNames(client);
    if (limit) names = names.filter((name) => limit.databases.includes(name));
    const reply: Record<string, unknown> = {
      connection_id: connectionId,
      name: (await this.connections.list(scope)).find((entry) => entry.id === connectionId)?.name ?? "Connection",
      roles: {},
      databases: names.map((name) => ({ name, user_role: role(name) })),
    };
    if (database !== undefined) {
      let collections = await listCollectionNames(client, database);
      if (limit && limit.collections.length > 0) collections = collections.filter((name) => limit.collections.includes(name));
      reply.collections = collections.map((name) => ({ name }));
    }
    return reply;
  }

  /** The signed-in database user's role on each database; a server without users gives full control. */
  private async userRoles(client: MongoClient): Promise<(database: string) => { value: string; label: string; description: string }> {
    const describe = (value: string) => ({ value, label: ROLE_LABELS[value]?.[0] ?? value, description: ROLE_LABELS[value]?.[1] ?? "" });
    let roles: { role: string; db: string }[] = [];
    try {
      const status = await client.db("admin").command({ connectionStatus: 1 });
      roles = (status.authInfo?.authenticatedUserRoles ?? []) as { role: string; db: string }[];
      if ((status.authInfo?.authenticatedUsers ?? []).length === 0) return () => describe("dbOwner");
    } catch {
      return () => describe("read");
    }
    return (database) => {
      const own = roles.filter((entry) => entry.db === database || entry.db === "admin").map((entry) => entry.role.replace(/AnyDatabase$/, ""));
      const best = ["dbOwner", "dbAdmin", "readWrite", "root"].find((role) => own.includes(role));
      return describe(best === "root" ? "dbOwner" : best ?? "read");
    };
  }

  async databases(scope: Scope, connectionId: string): Promise<string[]> {
    const limit = this.connections.limitOf(scope, connectionId);
    const names = await listDatabaseNames(this.connections.client(scope, connectionId));
    return limit ? names.filter((name) => limit.databases.includes(name)) : names;
  }

  async roles(scope: Scope, connectionId: string, database: string | undefined): Promise<string[]> {
    if (!database) throw badRequest("dbname is required");
    const client = this.connections.client(scope, connectionId);
    try {
      const info = await client.db(database).command({ rolesInfo: 1, showBuiltinRoles: false });
      const custom = ((info.roles ?? []) as { role: string }[]).map((entry) => entry.role);
      return [...BUILT_IN_ROLES, ...custom.filter((role) => !BUILT_IN_ROLES.includes(role))];
    } catch {
      return BUILT_IN_ROLES;
    }
  }

  private async withLogin(client: MongoClient, item: ShareItem, made: { username: string; database: string }[]) {
    if (item.roleType !== "mongodb") return { userId: item.userId, roleType: "custom", roleId: item.roleId };
    if (!item.mongodbDatabase || !item.mongodbRole) throw badRequest("Database is required for MongoDB role");
    const login = newLogin();
    await client.db(item.mongodbDatabase).command({ createUser: login.username, pwd: login.password, roles: [{ role: item.mongodbRole, db: item.mongodbDatabase }] });
    made.push({ username: login.username, database: item.mongodbDatabase });
    return {
      userId: item.userId,
      roleType: "mongodb",
      mongodbRole: item.mongodbRole,
      mongodbDatabase: item.mongodbDatabase,
      mongodbUsername: login.username,
      mongodbPassword: login.password,
    };
  }

  private async rollBack(client: MongoClient, made: { username: string; database: string }[]) {
    for (const login of made) await dropLogin(client, login.username, login.database);
  }

  async share(scope: Scope, caller: CloudCaller, body: unknown): Promise<unknown> {
    const request = items(body);
    const id = cloudId(request.connectionId);
    const needsClient = request.shares.some((item) => item.roleType === "mongodb");
    const client = needsClient ? await this.client(scope, caller, id) : null;
    const made: { username: string; database: string }[] = [];
    try {
      const shares = [];
      for (const item of request.shares) shares.push(client ? await this.withLogin(client, item, made) : { userId: item.userId, roleType: item.roleType, roleId: item.roleId });
      return await this.connections.cloud.call(caller, "POST", "/shared-connection", { connectionId: id, shares });
    } catch (error) {
      if (client) await this.rollBack(client, made);
      throw error instanceof HttpError ? error : new HttpError(500, error instanceof Error ? error.message : "Failed to share connection");
    }
  }

  async update(scope: Scope, caller: CloudCaller, body: unknown): Promise<unknown> {
    const request = items(body);
    if (request.shares.length !== 1) throw badRequest("Give exactly one share to update");
    const id = cloudId(request.connectionId);
    const client = await this.client(scope, caller, id);
    const made: { username: string; database: string }[] = [];
    let updated: CloudShare;
    try {
      const item = await this.withLogin(client, request.shares[0], made);
      updated = await this.connections.cloud.call<CloudShare>(caller, "PUT", "/shared-connection", { connectionId: id, shares: [item] });
    } catch (error) {
      await this.rollBack(client, made);
      throw error;
    }
    // the share's former login no longer serves anyone
    const previous = updated.previous;
    if (previous?.role_type === "mongodb" && previous.mongodb_username) await dropLogin(client, previous.mongodb_username, previous.db_name);
    delete updated.previous;
    return updated;
  }

  async remove(scope: Scope, caller: CloudCaller, shareId: string): Promise<{ database_login_removed: boolean | null }> {
    const removed = await this.connections.cloud.call<CloudShare>(caller, "DELETE", `/shared-connection/${encodeURIComponent(shareId)}`);
    if (removed.role_type !== "mongodb") return { database_login_removed: null };
    let client: MongoClient;
    try {
      client = await this.client(scope, caller, removed.connection_id);
    } catch {
      return { database_login_removed: false };
    }
    return { database_login_removed: await dropLogin(client, removed.mongodb_username, removed.db_name) };
  }
}
