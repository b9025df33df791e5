// Saved connections and their open driver clients, per user and organisation. Records go to the
// scoped store without secrets; the secrets go to the keyring; open clients live in memory.
import { randomUUID } from "node:crypto";
import type { MongoClient } from "mongodb";
import { HttpError, notFound } from "../errors.js";
import { CloudApi, type CloudCaller } from "./cloud.js";
import { accessOfShare, type Access } from "./access.js";
import type { Scope } from "../identity.js";
import { scopeFileName, type ScopedStore } from "../store.js";
import { displayUri, hasSecrets, joinSecrets, readConfig, splitSecrets, type ConnectionConfig, type ConnectionSecrets } from "./config.js";
import { connectClient } from "./driver.js";
import { KEYRING_UNAVAILABLE, type SecretKeeper } from "./keyring.js";

export const CONNECTIONS_KEY = "connections";
export const CONNECTION_NOT_FOUND = "Connection not found";
export const CLOUD_STORAGE_UNAVAILABLE = "Cloud storage of connections is not available yet";
export const SHARED_READ_ONLY = "A connection shared with you cannot be changed or deleted";
export const CLOUD_PREFIX = "cloud_";

/** A cloud connection as the cloud service lists it (see the cloud's /teams/connections). */
export interface CloudConnectionReply {
  id: string;
  name: string;
  record: ConnectionConfig;
  secrets?: ConnectionSecrets;
  login?: { username: string; password: string; database: string | null } | null;
  created_at: string;
  is_shared: boolean;
  credential_status?: string;
  share?: { id: string; role_type: "custom" | "mongodb"; role: Record<string, unknown> | null; db_name: string | null };
}

export const isCloudId = (id: string) => id.startsWith(CLOUD_PREFIX);
export const cloudIdOf = (id: string) => id.slice(CLOUD_PREFIX.length);

export interface StoredConnection extends ConnectionConfig {
  id: string;
  created_at: string;
  source: "local" | "cloud";
  is_shared?: boolean;
  credential_status?: string;
  /** The keyring holds secrets for this record. */
  has_secrets?: boolean;
}

export interface ConnectionSummary {
  id: string;
  name: string;
  uri: string;
  folder_id?: string;
  source: "local" | "cloud";
  created_at: string;
  description?: string;
  read_only?: boolean;
  is_shared?: boolean;
  credential_status?: string;
}

export function summaryOf(record: StoredConnection): ConnectionSummary {
  const summary: ConnectionSummary = {
    id: record.id,
    name: record.name ?? "",
    uri: displayUri(record),
    source: record.source,
    created_at: record.created_at,
  };
  if (record.is_shared) summary.is_shared = true;
  if (record.credential_status) summary.credential_status = record.credential_status;
  if (record.folder_id) summary.folder_id = record.folder_id;
  if (typeof record.description === "string") summary.description = record.description;
  if (typeof record.read_only === "boolean") summary.read_only = record.read_only;
  return summary;
}

const keyringUnavailable = () => new HttpError(503, KEYRING_UNAVAILABLE, "KEYRING_UNAVAILABLE");

export class ConnectionService {
  private readonly clients = new Map<string, MongoClient>();
  /** What a recipient of a shared connection may reach through its open client. */
  private readonly limits = new Map<string, Access>();

  constructor(
    private readonly store: ScopedStore,
    private readonly keeper: SecretKeeper,
    readonly cloud: CloudApi = new CloudApi(null),
  ) {}

  private storedFromCloud(entry: CloudConnectionReply): StoredConnection {
    const stored: StoredConnection = { ...entry.record, name: entry.name, id: CLOUD_PREFIX + entry.id, created_at: entry.created_at, source: "cloud" };
    delete stored.folder_id;
    if (entry.is_shared) {
      stored.is_shared = true;
      stored.credential_status = entry.credential_status ?? "ok";
    }
    return stored;
  }

  /** The caller's connections: their own local ones, then the cloud's (own and shared with them). */
  async listAll(scope: Scope, caller: CloudCaller): Promise<StoredConnection[]> {
    const local = await this.list(scope);
    if (!this.cloud.available || !caller.authorization || !caller.orgId) return local;
    try {
      const cloud = await this.cloud.call<CloudConnectionReply[]>(caller, "GET", "/teams/connections");
      return [...local, ...cloud.map((entry) => this.storedFromCloud(entry))];
    } catch {
      // the local ones still list while the cloud is away
      return local;
    }
  }

  private async cloudEntry(caller: CloudCaller, id: string): Promise<CloudConnectionReply> {
    return this.cloud.call<CloudConnectionReply>(caller, "GET", `/teams/connections/${encodeURIComponent(cloudIdOf(id))}`);
  }

  /** The access limit of an open shared connection; none for the caller's own. */
  limitOf(scope: Scope, id: string): Access | null {
    return this.limits.get(this.clientKey(scope, id)) ?? null;
  }

  private clientKey(scope: Scope, id: string): string {
    return `${scopeFileName(scope)}\u0000${id}`;
  }

  async list(scope: Scope): Promise<StoredConnection[]> {
    return this.store.read<StoredConnection[]>(scope, CONNECTIONS_KEY, []);
  }

  async record(scope: Scope, id: string): Promise<StoredConnection> {
    const found = (await this.list(scope)).find((entry) => entry.id === id);
    if (!found) throw notFound(CONNECTION_NOT_FOUND);
    return found;
  }

  private async saveSecrets(scope: Scope, id: string, secrets: ConnectionSecrets): Promise<boolean> {
    const owner = scopeFileName(scope);
    if (hasSecrets(secrets)) {
      try {
        await this.keeper.store(owner, id, JSON.stringify(secrets));
      } catch {
        throw keyringUnavailable();
      }
      return true;
    }
    // nothing to keep: an old item may go, and a missing keyring must not block the save
    await this.keeper.clear(owner, id).catch(() => undefined);
    return false;
  }

  /** The whole record, secrets included: for the edit form and the driver only. */
  async fullConfig(scope: Scope, id: string, caller?: CloudCaller): Promise<StoredConnection> {
    if (isCloudId(id) && caller) {
      const entry = await this.cloudEntry(caller, id);
      if (entry.is_shared) throw new HttpError(403, SHARED_READ_ONLY, "FORBIDDEN");
      return joinSecrets(this.storedFromCloud(entry), entry.secrets ?? {}) as StoredConnection;
    }
    const record = await this.record(scope, id);
    if (!record.has_secrets) return record;
    let text: string | null;
    try {
      text = await this.keeper.lookup(scopeFileName(scope), id);
    } catch {
      throw keyringUnavailable();
    }
    const secrets = text ? (JSON.parse(text) as ConnectionSecrets) : {};
    return joinSecrets(record, secrets) as StoredConnection;
  }

  async create(scope: Scope, body: unknown, storageType: string, caller?: CloudCaller): Promise<ConnectionSummary> {
    if (storageType === "cloud") {
      if (!this.cloud.available || !caller) throw new HttpError(501, CLOUD_STORAGE_UNAVAILABLE, "CLOUD_STORAGE_UNAVAILABLE");
      const { record, secrets } = splitSecrets(readConfig(body));
      delete record.folder_id;
      const entry = await this.cloud.call<CloudConnectionReply>(caller, "POST", "/teams/connections", { name: record.name ?? "", record, secrets });
      return summaryOf(this.storedFromCloud(entry));
    }
    if (storageType !== "local") throw new HttpError(400, "storage_type must be local or cloud");
    const { record, secrets } = splitSecrets(readConfig(body));
    const id = `local_${randomUUID()}`;
    const stored: StoredConnection = { ...record, id, created_at: new Date().toISOString(), source: "local" };
    if (await this.saveSecrets(scope, id, secrets)) stored.has_secrets = true;
    if (!stored.folder_id) delete stored.folder_id;
    await this.store.update<StoredConnection[]>(scope, CONNECTIONS_KEY, [], (list) => [...list, stored]);
    return summaryOf(stored);
  }

  async updateConfig(scope: Scope, id: string, body: unknown, caller?: CloudCaller): Promise<ConnectionSummary> {
    if (isCloudId(id) && caller) {
      const current = await this.cloudEntry(caller, id);
      if (current.is_shared) throw new HttpError(403, SHARED_READ_ONLY, "FORBIDDEN");
      const { record, secrets } = splitSecrets(readConfig(body));
      delete record.folder_id;
      const entry = await this.cloud.call<CloudConnectionReply>(caller, "PUT", `/teams/connections/${encodeURIComponent(cloudIdOf(id))}`, {
        name: record.name ?? "",
        record,
        secrets,
      });
      await this.forget(scope, id);
      return summaryOf(this.storedFromCloud(entry));
    }
    const existing = await this.record(scope, id);
    const { record, secrets } = splitSecrets(readConfig(body));
    const stored: StoredConnection = { ...record, id, created_at: existing.created_at, source: "local" };
    if (!stored.folder_id) delete stored.folder_id;
    if (await this.saveSecrets(scope, id, secrets)) stored.has_secrets = true;
    await this.store.update<StoredConnection[]>(scope, CONNECTIONS_KEY, [], (list) =>
      list.map((entry) => (entry.id === id ? stored : entry)),
    );
    // the next call opens a client with the new settings
    await this.forget(scope, id);
    return summaryOf(stored);
  }

  async moveToFolder(scope: Scope, id: string, folderId: string | null): Promise<ConnectionSummary> {
    await this.record(scope, id);
    let moved: StoredConnection | undefined;
    await this.store.update<StoredConnection[]>(scope, CONNECTIONS_KEY, [], (list) =>
      list.map((entry) => {
        if (entry.id !== id) return entry;
        const next: StoredConnection = { ...entry };
        if (folderId) next.folder_id = folderId;
        else delete next.folder_id;
        moved = next;
        return next;
      }),
    );
    return summaryOf(moved!);
  }

  /** Takes every connection of a deleted folder out of it. */
  async leaveFolder(scope: Scope, folderId: string): Promise<void> {
    await this.store.update<StoredConnection[]>(scope, CONNECTIONS_KEY, [], (list) =>
      list.map((entry) => {
        if (entry.folder_id !== folderId) return entry;
        const next = { ...entry };
        delete next.folder_id;
        return next;
      }),
    );
  }

  async delete(scope: Scope, id: string, caller?: CloudCaller): Promise<void> {
    if (isCloudId(id) && caller) {
      const current = await this.cloudEntry(caller, id);
      if (current.is_shared) throw new HttpError(403, SHARED_READ_ONLY, "FORBIDDEN");
      await this.cloud.call(caller, "DELETE", `/teams/connections/${encodeURIComponent(cloudIdOf(id))}`);
      await this.forget(scope, id);
      return;
    }
    const record = await this.record(scope, id);
    await this.forget(scope, id);
    await this.store.update<StoredConnection[]>(scope, CONNECTIONS_KEY, [], (list) => list.filter((entry) => entry.id !== id));
    if (record.has_secrets) await this.keeper.clear(scopeFileName(scope), id).catch(() => undefined);
  }

  /** Opens (or re-opens) the connection's client; it counts as connected only once it answered a ping. */
  async open(scope: Scope, id: string, caller?: CloudCaller): Promise<ConnectionSummary & { is_connected: true }> {
    let config: StoredConnection;
    let limit: Access | null = null;
    if (isCloudId(id) && caller) {
      const entry = await this.cloudEntry(caller, id);
      config = joinSecrets(this.storedFromCloud(entry), entry.secrets ?? {}) as StoredConnection;
      if (entry.share) {
        limit = accessOfShare(entry.share);
        // a MongoDB-role share connects as its own database login, never the owner's
        if (entry.share.role_type === "mongodb") {
          if (!entry.login) throw new HttpError(409, "This shared connection has no database login yet", "SHARE_LOGIN_REQUIRED");
          config.auth = { mechanism: "SCRAM-SHA-256", username: entry.login.username, password: entry.login.password, auth_source: entry.login.database ?? "admin" };
        }
      }
    } else config = await this.fullConfig(scope, id);
    const client = await connectClient(config);
    const key = this.clientKey(scope, id);
    if (limit) this.limits.set(key, limit);
    else this.limits.delete(key);
    const previous = this.clients.get(key);
    this.clients.set(key, client);
    if (previous && previous !== client) await previous.close(true).catch(() => undefined);
    return { ...summaryOf(config), is_connected: true };
  }

  /** Closes the client if one is open; closing a closed connection is no failure. */
  async close(scope: Scope, id: string): Promise<void> {
    await this.forget(scope, id);
  }

  async forget(scope: Scope, id: string): Promise<boolean> {
    const key = this.clientKey(scope, id);
    const client = this.clients.get(key);
    if (!client) return false;
    this.clients.delete(key);
    this.limits.delete(key);
    await client.close(true).catch(() => undefined);
    return true;
  }

  async test(body: unknown): Promise<void> {
    const client = await connectClient(readConfig(body));
    await client.close(true).catch(() => undefined);
  }

  /** The open client of a connection; every database call needs one. */
  client(scope: Scope, id: string): MongoClient {
    const client = this.clients.get(this.clientKey(scope, id));
    if (!client) throw notFound(CONNECTION_NOT_FOUND);
    return client;
  }

  async closeAll(): Promise<void> {
    const clients = [...this.clients.values()];
    this.clients.clear();
    this.limits.clear();
    await Promise.all(clients.map((client) => client.close(true).catch(() => undefined)));
  }
}
