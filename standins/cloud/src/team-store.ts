import type Database from "better-sqlite3";
import type { Clock } from "./clock.js";
import { newId } from "./secrets.js";

// Storage of what teams share: cloud connections, their custom roles and the shares of them.
// Lists are kept as JSON text; ids are hex, so they never hold "_".
export const TEAM_SCHEMA = `
CREATE TABLE IF NOT EXISTS cloud_connections (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(org_id),
  owner_id TEXT NOT NULL REFERENCES users(id),
  name TEXT NOT NULL,
  config TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS team_roles (
  id TEXT PRIMARY KEY,
  connection_id TEXT NOT NULL REFERENCES cloud_connections(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  database_names TEXT NOT NULL,
  collection_names TEXT NOT NULL,
  read_write_access TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS connection_shares (
  id TEXT PRIMARY KEY,
  connection_id TEXT NOT NULL REFERENCES cloud_connections(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id),
  role_type TEXT NOT NULL,
  role_id TEXT REFERENCES team_roles(id),
  mongodb_role TEXT,
  db_name TEXT,
  mongodb_username TEXT,
  mongodb_password TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (connection_id, user_id)
);
`;

/** Children first, so a reset never trips a foreign key. */
export const TEAM_TABLES = ["connection_shares", "team_roles", "cloud_connections"];

export interface CloudConnection {
  id: string;
  orgId: string;
  ownerId: string;
  name: string;
  config: Record<string, unknown>;
  createdAt: number;
  updatedAt: number;
}

export interface TeamRole {
  id: string;
  connectionId: string;
  name: string;
  description: string;
  databaseNames: string[];
  collectionNames: string[];
  readWriteAccess: string[];
  createdAt: number;
  updatedAt: number;
}

export interface RoleFields {
  name: string;
  description: string;
  databaseNames: string[];
  collectionNames: string[];
  readWriteAccess: string[];
}

export interface Share {
  id: string;
  connectionId: string;
  userId: string;
  roleType: "custom" | "mongodb";
  roleId: string | null;
  mongodbRole: string | null;
  dbName: string | null;
  mongodbUsername: string | null;
  mongodbPassword: string | null;
  createdAt: number;
  updatedAt: number;
}

export type ShareFields = Pick<Share, "roleType" | "roleId" | "mongodbRole" | "dbName" | "mongodbUsername" | "mongodbPassword">;

export interface Member {
  userId: string;
  email: string;
  fullName: string;
  role: string;
  status: string;
}

/* eslint-disable @typescript-eslint/no-explicit-any */
const toConnection = (row: any): CloudConnection => ({
  id: row.id,
  orgId: row.org_id,
  ownerId: row.owner_id,
  name: row.name,
  config: JSON.parse(row.config),
  createdAt: row.created_at,
  updatedAt: row.updated_at,
});

const toRole = (row: any): TeamRole => ({
  id: row.id,
  connectionId: row.connection_id,
  name: row.name,
  description: row.description,
  databaseNames: JSON.parse(row.database_names),
  collectionNames: JSON.parse(row.collection_names),
  readWriteAccess: JSON.parse(row.read_write_access),
  createdAt: row.created_at,
  updatedAt: row.updated_at,
});

const toShare = (row: any): Share => ({
  id: row.id,
  connectionId: row.connection_id,
  userId: row.user_id,
  roleType: row.role_type,
  roleId: row.role_id,
  mongodbRole: row.mongodb_role,
  dbName: row.db_name,
  mongodbUsername: row.mongodb_username,
  mongodbPassword: row.mongodb_password,
  createdAt: row.created_at,
  updatedAt: row.updated_at,
});

export class TeamStore {
  constructor(
    private readonly db: Database.Database,
    private readonly clock: Clock,
  ) {}

  // Organisations and their members

  ownerOf(orgId: string): string | null {
    const row = this.db.prepare("SELECT owner_id FROM organizations WHERE org_id = ?").get(orgId) as { owner_id: string } | undefined;
    return row?.owner_id ?? null;
  }

  membership(orgId: string, userId: string): { role: string; status: string } | null {
    const row = this.db.prepare("SELECT role, status FROM memberships WHERE org_id = ? AND user_id = ?").get(orgId, userId) as any;
    return row ? { role: row.role, status: row.status } : null;
  }

  members(orgId: string): Member[] {
    return (
      this.db
        .prepare(
          `SELECT u.id, u.email, u.full_name, m.role, m.status FROM memberships m JOIN users u ON u.id = m.user_id
           WHERE m.org_id = ? ORDER BY u.full_name COLLATE NOCASE, u.email`,
        )
        .all(orgId) as any[]
    ).map((row) => ({ userId: row.id, email: row.email, fullName: row.full_name, role: row.role, status: row.status }));
  }

  // Connections

  createConnection(orgId: string, ownerId: string, name: string, config: Record<string, unknown>): CloudConnection {
    const now = this.clock.now();
    const id = newId();
    this.db
      .prepare("INSERT INTO cloud_connections (id, org_id, owner_id, name, config, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .run(id, orgId, ownerId, name, JSON.stringify(config), now, now);
    return this.connection(id)!;
  }

  connection(id: string): CloudConnection | null {
    const row = this.db.prepare("SELECT * FROM cloud_connections WHERE id = ?").get(id);
    return row ? toConnection(row) : null;
  }

  ownedConnections(orgId: string, ownerId: string): CloudConnection[] {
    return (this.db.prepare("SELECT * FROM cloud_connections WHERE org_id = ? AND owner_id = ? ORDER BY created_at, id").all(orgId, ownerId) as any[]).map(
      toConnection,
    );
  }

  connectionsOf(orgId: string): CloudConnection[] {
    return (this.db.prepare("SELECT * FROM cloud_connections WHERE org_id = ? ORDER BY created_at, id").all(orgId) as any[]).map(toConnection);
  }

  updateConnection(id: string, name: string, config: Record<string, unknown>): CloudConnection | null {
    this.db.prepare("UPDATE cloud_connections SET name = ?, config = ?, updated_at = ? WHERE id = ?").run(name, JSON.stringify(config), this.clock.now(), id);
    return this.connection(id);
  }

  deleteConnection(id: string): void {
    this.db.transaction(() => {
      this.db.prepare("DELETE FROM connection_shares WHERE connection_id = ?").run(id);
      this.db.prepare("DELETE FROM team_roles WHERE connection_id = ?").run(id);
      this.db.prepare("DELETE FROM cloud_connections WHERE id = ?").run(id);
    })();
  }

  // Roles

  createRole(connectionId: string, fields: RoleFields): TeamRole {
    const now = this.clock.now();
    const id = newId();
    this.db
      .prepare(
        `INSERT INTO team_roles (id, connection_id, name, description, database_names, collection_names, read_write_access, created_at, updated_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(id, connectionId, fields.name, fields.description, JSON.stringify(fields.databaseNames), JSON.stringify(fields.collectionNames), JSON.stringify(fields.readWriteAccess), now, now);
    return this.role(id)!;
  }

  role(id: string): TeamRole | null {
    const row = this.db.prepare("SELECT * FROM team_roles WHERE id = ?").get(id);
    return row ? toRole(row) : null;
  }

  rolesOf(connectionId: string): TeamRole[] {
    return (this.db.prepare("SELECT * FROM team_roles WHERE connection_id = ? ORDER BY created_at, id").all(connectionId) as any[]).map(toRole);
  }

  countRoles(orgId: string): number {
    return (
      this.db.prepare("SELECT COUNT(*) AS n FROM team_roles r JOIN cloud_connections c ON c.id = r.connection_id WHERE c.org_id = ?").get(orgId) as {
        n: number;
      }
    ).n;
  }

  updateRole(id: string, fields: RoleFields): TeamRole | null {
    this.db
      .prepare("UPDATE team_roles SET name = ?, description = ?, database_names = ?, collection_names = ?, read_write_access = ?, updated_at = ? WHERE id = ?")
      .run(fields.name, fields.description, JSON.stringify(fields.databaseNames), JSON.stringify(fields.collectionNames), JSON.stringify(fields.readWriteAccess), this.clock.now(), id);
    return this.role(id);
  }

  /** False while a share still uses the role. */
  deleteRole(id: string): boolean {
    const used = this.db.prepare("SELECT 1 FROM connection_shares WHERE role_id = ? LIMIT 1").get(id);
    if (used) return false;
    this.db.prepare("DELETE FROM team_roles WHERE id = ?").run(id);
    return true;
  }

  // Shares

  /** Creates or replaces the share of one user on one connection. */
  putShare(connectionId: string, userId: string, fields: ShareFields): Share {
    const now = this.clock.now();
    const existing = this.shareOf(connectionId, userId);
    if (existing) {
      this.db
        .prepare(
          `UPDATE connection_shares SET role_type = ?, role_id = ?, mongodb_role = ?, db_name = ?, mongodb_username = ?, mongodb_password = ?, updated_at = ?
           WHERE id = ?`,
        )
        .run(fields.roleType, fields.roleId, fields.mongodbRole, fields.dbName, fields.mongodbUsername, fields.mongodbPassword, now, existing.id);
      return this.share(existing.id)!;
    }
    const id = newId();
    this.db
      .prepare(
        `INSERT INTO connection_shares (id, connection_id, user_id, role_type, role_id, mongodb_role, db_name, mongodb_username, mongodb_password, created_at, updated_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(id, connectionId, userId, fields.roleType, fields.roleId, fields.mongodbRole, fields.dbName, fields.mongodbUsername, fields.mongodbPassword, now, now);
    return this.share(id)!;
  }

  share(id: string): Share | null {
    const row = this.db.prepare("SELECT * FROM connection_shares WHERE id = ?").get(id);
    return row ? toShare(row) : null;
  }

  shareOf(connectionId: string, userId: string): Share | null {
    const row = this.db.prepare("SELECT * FROM connection_shares WHERE connection_id = ? AND user_id = ?").get(connectionId, userId);
    return row ? toShare(row) : null;
  }

  sharesOf(connectionId: string): Share[] {
    return (this.db.prepare("SELECT * FROM connection_shares WHERE connection_id = ? ORDER BY created_at, id").all(connectionId) as any[]).map(toShare);
  }

  receivedShares(orgId: string, userId: string): Share[] {
    return (
      this.db
        .prepare(
          `SELECT s.* FROM connection_shares s JOIN cloud_connections c ON c.id = s.connection_id
           WHERE c.org_id = ? AND s.user_id = ? ORDER BY s.created_at, s.id`,
        )
        .all(orgId, userId) as any[]
    ).map(toShare);
  }

  countSharedUsers(orgId: string): number {
    return (
      this.db
        .prepare("SELECT COUNT(DISTINCT s.user_id) AS n FROM connection_shares s JOIN cloud_connections c ON c.id = s.connection_id WHERE c.org_id = ?")
        .get(orgId) as { n: number }
    ).n;
  }

  deleteShare(id: string): void {
    this.db.prepare("DELETE FROM connection_shares WHERE id = ?").run(id);
  }
}
