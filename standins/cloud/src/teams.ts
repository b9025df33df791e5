import type { Clock } from "./clock.js";
import { ApiError, validationError } from "./envelope.js";
import { memberOrganization } from "./organization-caller.js";
import type { Origin } from "./security.js";
import type { CloudStore, UserRecord } from "./store.js";
import type { CloudConnection, RoleFields, Share, ShareFields, TeamRole, TeamStore } from "./team-store.js";

// Teams: cloud connections, their custom roles and the shares of them, with every owner and
// membership rule decided here, on the server, whatever the page already checked.
export const TEXTS = {
  ownerOnly: "Only the connection owner can change sharing for this connection.",
  orgOwnerOnly: "Only organization owners can access this endpoint",
  connectionNotFound: "Connection not found",
  roleNotFound: "Role not found",
  shareNotFound: "Shared connection not found",
  recipientNotMember: "This person is not an active member of the organization.",
  selfShare: "You cannot share a connection with yourself.",
  roleInUse: "This role is still used by a share. Remove or change those shares first.",
  shareLoginRequired: "A MongoDB role share needs a database username and password.",
  roleName: "Role name must be at least 2 characters.",
  roleDescription: "Description must be at least 5 characters.",
  roleDatabases: "At least one database must be selected.",
  rolePermissions: "At least one permission (read or write) must be granted.",
  roleCollections: "Specific collections need exactly one database.",
};

export const DEFAULT_PAGE_SIZE = 20;
export const MAX_MEMBER_PAGE = 1000;
const ACCESS = new Set(["read", "write"]);

export interface Caller {
  user: UserRecord;
  orgId: string;
  /** The organisation's owner is the caller. */
  isOrgOwner: boolean;
}

export interface ShareItem {
  userId: string;
  roleType: "custom" | "mongodb";
  roleId: string | null;
  mongodbRole: string | null;
  mongodbDatabase: string | null;
  mongodbUsername: string | null;
  mongodbPassword: string | null;
}

const forbidden = (message = TEXTS.ownerOnly) => new ApiError(403, message, "FORBIDDEN");
const notFound = (message: string) => new ApiError(404, message, "NOT_FOUND");

function textList(value: unknown, field: string): string[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value) || value.some((entry) => typeof entry !== "string" || entry.trim() === "")) {
    throw validationError(`${field} must be a list of names`, field);
  }
  return [...new Set(value as string[])];
}

/** A role's fields as sent (camelCase), checked; write always brings read. */
export function roleFields(input: Record<string, unknown>): RoleFields {
  const name = typeof input.name === "string" ? input.name.trim() : "";
  if (name.length < 2) throw validationError(TEXTS.roleName, "name");
  const description = typeof input.description === "string" ? input.description.trim() : "";
  if (description.length < 5) throw validationError(TEXTS.roleDescription, "description");
  const databaseNames = textList(input.databaseNames, "databaseNames");
  if (databaseNames.length === 0) throw validationError(TEXTS.roleDatabases, "databaseNames");
  const collectionNames = textList(input.collectionNames, "collectionNames");
  if (collectionNames.length > 0 && databaseNames.length !== 1) throw validationError(TEXTS.roleCollections, "collectionNames");
  const access = textList(input.readWriteAccess, "readWriteAccess");
  if (access.some((entry) => !ACCESS.has(entry))) throw validationError("readWriteAccess holds only read and write", "readWriteAccess");
  if (access.length === 0) throw validationError(TEXTS.rolePermissions, "readWriteAccess");
  const readWriteAccess = access.includes("write") ? ["read", "write"] : ["read"];
  return { name, description, databaseNames, collectionNames, readWriteAccess };
}

function optionalName(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : null;
}

export function shareItem(value: unknown): ShareItem {
  const input = value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const userId = optionalName(input.userId);
  if (!userId) throw validationError("User ID is required", "userId");
  if (input.roleType !== "custom" && input.roleType !== "mongodb") throw validationError("Role type is required", "roleType");
  const item: ShareItem = {
    userId,
    roleType: input.roleType,
    roleId: optionalName(input.roleId),
    mongodbRole: optionalName(input.mongodbRole),
    mongodbDatabase: optionalName(input.mongodbDatabase),
    mongodbUsername: optionalName(input.mongodbUsername),
    mongodbPassword: typeof input.mongodbPassword === "string" && input.mongodbPassword !== "" ? input.mongodbPassword : null,
  };
  if (item.roleType === "custom" && !item.roleId) throw validationError("You must select a Custom Role", "roleId");
  if (item.roleType === "mongodb") {
    if (!item.mongodbDatabase) throw validationError("Database is required for MongoDB role", "mongodbDatabase");
    if (!item.mongodbRole) throw validationError("MongoDB role is required", "mongodbRole");
    if (!item.mongodbUsername || !item.mongodbPassword) throw new ApiError(400, TEXTS.shareLoginRequired, "SHARE_LOGIN_REQUIRED");
  }
  return item;
}

export function shareItems(value: unknown): ShareItem[] {
  if (!Array.isArray(value) || value.length === 0) throw validationError("At least one user must be added", "shares");
  return value.map(shareItem);
}

export class Teams {
  constructor(
    private readonly store: CloudStore,
    private readonly clock: Clock,
  ) {}

  private get teams(): TeamStore {
    return this.store.teams;
  }

  /** The caller in the organisation the request names; only an active member gets through. */
  caller(user: UserRecord, header: string | string[] | undefined): Caller {
    const orgId = memberOrganization(this.store, user.id, header);
    return { user, orgId, isOrgOwner: this.teams.ownerOf(orgId) === user.id };
  }

  private event(caller: Caller, type: string, metadata: Record<string, unknown>, origin: Origin): void {
    this.store.addSecurityEvent(caller.user.id, type, { orgId: caller.orgId, ...metadata }, origin.userAgent, origin.ipAddress);
  }

  /** The connection, when it is the organisation's; its owner alone passes `owned`. */
  private connectionFor(caller: Caller, id: string, owned: boolean): CloudConnection {
    const connection = this.teams.connection(id);
    if (!connection || connection.orgId !== caller.orgId) throw notFound(TEXTS.connectionNotFound);
    if (owned && connection.ownerId !== caller.user.id) throw forbidden();
    return connection;
  }

  // Connections

  createConnection(caller: Caller, name: string, config: Record<string, unknown>, origin: Origin): CloudConnection {
    const connection = this.teams.createConnection(caller.orgId, caller.user.id, name, config);
    this.event(caller, "cloud_connection_created", { connectionId: connection.id }, origin);
    return connection;
  }

  /** The caller's own connections and those shared with them, each with the caller's share. */
  connections(caller: Caller): { connection: CloudConnection; share: Share | null; role: TeamRole | null }[] {
    const own = this.teams.ownedConnections(caller.orgId, caller.user.id).map((connection) => ({ connection, share: null, role: null }));
    const received = this.teams.receivedShares(caller.orgId, caller.user.id).map((share) => ({
      connection: this.teams.connection(share.connectionId)!,
      share,
      role: share.roleId ? this.teams.role(share.roleId) : null,
    }));
    return [...own, ...received];
  }

  /** One connection as its owner or a recipient may use it. */
  connectionForUse(caller: Caller, id: string): { connection: CloudConnection; share: Share | null; role: TeamRole | null } {
    const connection = this.connectionFor(caller, id, false);
    if (connection.ownerId === caller.user.id) return { connection, share: null, role: null };
    const share = this.teams.shareOf(id, caller.user.id);
    if (!share) throw notFound(TEXTS.connectionNotFound);
    return { connection, share, role: share.roleId ? this.teams.role(share.roleId) : null };
  }

  updateConnection(caller: Caller, id: string, name: string, config: Record<string, unknown>, origin: Origin): CloudConnection {
    this.connectionFor(caller, id, true);
    const updated = this.teams.updateConnection(id, name, config)!;
    this.event(caller, "cloud_connection_updated", { connectionId: id }, origin);
    return updated;
  }

  deleteConnection(caller: Caller, id: string, origin: Origin): void {
    this.connectionFor(caller, id, true);
    this.teams.deleteConnection(id);
    this.event(caller, "cloud_connection_deleted", { connectionId: id }, origin);
  }

  // Roles

  createRole(caller: Caller, connectionId: string, fields: RoleFields, origin: Origin): TeamRole {
    this.connectionFor(caller, connectionId, true);
    const role = this.teams.createRole(connectionId, fields);
    this.event(caller, "team_role_created", { connectionId, roleId: role.id }, origin);
    return role;
  }

  roles(caller: Caller, connectionId: string): TeamRole[] {
    this.connectionFor(caller, connectionId, true);
    return this.teams.rolesOf(connectionId);
  }

  private ownedRole(caller: Caller, id: string): TeamRole {
    const role = this.teams.role(id);
    if (!role) throw notFound(TEXTS.roleNotFound);
    const connection = this.teams.connection(role.connectionId);
    if (!connection || connection.orgId !== caller.orgId) throw notFound(TEXTS.roleNotFound);
    if (connection.ownerId !== caller.user.id) throw forbidden();
    return role;
  }

  updateRole(caller: Caller, id: string, fields: RoleFields, origin: Origin): TeamRole {
    this.ownedRole(caller, id);
    const role = this.teams.updateRole(id, fields)!;
    this.event(caller, "team_role_updated", { roleId: id }, origin);
    return role;
  }

  deleteRole(caller: Caller, id: string, origin: Origin): void {
    this.ownedRole(caller, id);
    if (!this.teams.deleteRole(id)) throw new ApiError(409, TEXTS.roleInUse, "VALIDATION_ERROR");
    this.event(caller, "team_role_deleted", { roleId: id }, origin);
  }

  // Shares

  private checkedFields(caller: Caller, connection: CloudConnection, item: ShareItem): ShareFields {
    if (item.userId === caller.user.id) throw validationError(TEXTS.selfShare, "userId");
    const membership = this.teams.membership(caller.orgId, item.userId);
    if (!membership || membership.status !== "active") throw new ApiError(400, TEXTS.recipientNotMember, "RECIPIENT_NOT_MEMBER", "userId");
    if (item.roleType === "custom") {
      const role = this.teams.role(item.roleId!);
      if (!role || role.connectionId !== connection.id) throw notFound(TEXTS.roleNotFound);
      return { roleType: "custom", roleId: role.id, mongodbRole: null, dbName: null, mongodbUsername: null, mongodbPassword: null };
    }
    return {
      roleType: "mongodb",
      roleId: null,
      mongodbRole: item.mongodbRole,
      dbName: item.mongodbDatabase,
      mongodbUsername: item.mongodbUsername,
      mongodbPassword: item.mongodbPassword,
    };
  }

  /** Records every item or none: a refused recipient leaves the other shares unmade. */
  share(caller: Caller, connectionId: string, items: ShareItem[], origin: Origin): Share[] {
    const connection = this.connectionFor(caller, connectionId, true);
    const checked = items.map((item) => ({ userId: item.userId, fields: this.checkedFields(caller, connection, item) }));
    const shares = this.store.atomically(() => checked.map(({ userId, fields }) => this.teams.putShare(connectionId, userId, fields)));
    for (const share of shares) this.event(caller, "connection_shared", { connectionId, shareId: share.id, userId: share.userId, roleType: share.roleType }, origin);
    return shares;
  }

  updateShare(caller: Caller, connectionId: string, item: ShareItem, origin: Origin): { share: Share; previous: Share } {
    const connection = this.connectionFor(caller, connectionId, true);
    const previous = this.teams.shareOf(connectionId, item.userId);
    if (!previous) throw notFound(TEXTS.shareNotFound);
    const share = this.teams.putShare(connectionId, item.userId, this.checkedFields(caller, connection, item));
    this.event(caller, "connection_share_updated", { connectionId, shareId: share.id, roleType: share.roleType }, origin);
    return { share, previous };
  }

  sharesOf(caller: Caller, connectionId: string): Share[] {
    this.connectionFor(caller, connectionId, true);
    return this.teams.sharesOf(connectionId);
  }

  received(caller: Caller): Share[] {
    return this.teams.receivedShares(caller.orgId, caller.user.id);
  }

  deleteShare(caller: Caller, id: string, origin: Origin): Share {
    const share = this.teams.share(id);
    if (!share) throw notFound(TEXTS.shareNotFound);
    this.connectionFor(caller, share.connectionId, true);
    this.teams.deleteShare(id);
    this.event(caller, "connection_share_removed", { connectionId: share.connectionId, shareId: id }, origin);
    return share;
  }

  private requireOrgOwner(caller: Caller): void {
    if (!caller.isOrgOwner) throw forbidden(TEXTS.orgOwnerOnly);
  }

  organizationShares(caller: Caller, page: number, limit: number) {
    this.requireOrgOwner(caller);
    const summaries = this.teams
      .connectionsOf(caller.orgId)
      .map((connection) => ({ connection, shares: this.teams.sharesOf(connection.id) }))
      .filter((entry) => entry.shares.length > 0)
      .map(({ connection, shares }) => ({
        connection_id: connection.id,
        connection_name: connection.name,
        shared_count: shares.length,
        last_updated: this.clock.iso(Math.max(...shares.map((share) => share.updatedAt))),
      }))
      .sort((a, b) => b.last_updated.localeCompare(a.last_updated));
    const start = (page - 1) * limit;
    return {
      data: summaries.slice(start, start + limit),
      pagination: { page, limit, total: summaries.length, totalPages: Math.max(1, Math.ceil(summaries.length / limit)) },
    };
  }

  stats(caller: Caller) {
    this.requireOrgOwner(caller);
    return {
      cloud_connection_count: this.teams.connectionsOf(caller.orgId).length,
      roles_count: this.teams.countRoles(caller.orgId),
      total_users_count: this.teams.members(caller.orgId).length,
    };
  }

  members(caller: Caller, activeOnly: boolean) {
    return this.teams
      .members(caller.orgId)
      .filter((member) => !activeOnly || member.status === "active")
      .map(({ userId, email, fullName, role, status }) => ({ userId, email, fullName, role, status }));
  }

  /** Members matching `search` (name or e-mail, any case), a page of `limit` (all when left out). */
  memberPage(caller: Caller, query: { status?: string; search?: string; page?: string; limit?: string }) {
    const needle = (query.search ?? "").trim().toLowerCase();
    const all = this.members(caller, query.status === "active").filter(
      (member) => !needle || member.fullName.toLowerCase().includes(needle) || member.email.toLowerCase().includes(needle),
    );
    const positive = (value: string | undefined) => (value !== undefined && /^\d+$/.test(value) && Number(value) > 0 ? Number(value) : null);
    const limit = Math.min(positive(query.limit) ?? Math.max(all.length, 1), MAX_MEMBER_PAGE);
    const totalPages = Math.max(1, Math.ceil(all.length / limit));
    const page = positive(query.page) ?? 1;
    return {
      members: all.slice((page - 1) * limit, page * limit),
      pagination: { currentPage: page, totalPages, totalMembers: all.length, limit, hasNextPage: page < totalPages, hasPrevPage: page > 1 },
    };
  }

  // Replies (snake_case)

  roleReply(role: TeamRole) {
    return {
      _id: role.id,
      id: role.id,
      connection_id: role.connectionId,
      name: role.name,
      description: role.description,
      database_names: role.databaseNames,
      collection_names: role.collectionNames,
      read_write_access: role.readWriteAccess,
      created_at: this.clock.iso(role.createdAt),
      updated_at: this.clock.iso(role.updatedAt),
    };
  }

  /** A share as lists show it; the database login's password never leaves in a list. */
  shareReply(share: Share) {
    const user = this.store.findUserById(share.userId);
    const role = share.roleId ? this.teams.role(share.roleId) : null;
    const connection = this.teams.connection(share.connectionId);
    return {
      id: share.id,
      _id: share.id,
      connection_id: share.connectionId,
      connection_name: connection?.name ?? null,
      user_id: share.userId,
      user: user ? { _id: user.id, fullName: user.fullName, email: user.email } : null,
      role_type: share.roleType,
      role:
        share.roleType === "custom"
          ? role
            ? { _id: role.id, name: role.name, description: role.description, database_names: role.databaseNames, collection_names: role.collectionNames, read_write_access: role.readWriteAccess }
            : null
          : { _id: null, name: share.mongodbRole, description: "", database_names: share.dbName ? [share.dbName] : [], collection_names: [], read_write_access: [] },
      role_id: share.roleId,
      db_name: share.dbName,
      mongodb_username: share.mongodbUsername,
      credential_status: share.roleType === "mongodb" && !(share.mongodbUsername && share.mongodbPassword) ? "missing" : "ok",
      created_at: this.clock.iso(share.createdAt),
      updated_at: this.clock.iso(share.updatedAt),
    };
  }
}
