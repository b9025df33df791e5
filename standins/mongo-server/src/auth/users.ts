// Users, roles and the rights they grant; built-in roles per database, custom roles by their privileges.
import { UUID, type Document } from "bson";
import { fail } from "../errors.js";
import { makeCredentials, MECHANISM, type ScramCredentials } from "./scram.js";

export interface RoleRef {
  role: string;
  db: string;
}

export interface UserRecord {
  _id: string;
  userId: UUID;
  user: string;
  db: string;
  credentials: Record<string, ScramCredentials>;
  roles: RoleRef[];
  customData?: Document;
}

export interface PrivilegeSpec {
  resource: { db?: string; collection?: string; cluster?: boolean; anyResource?: boolean };
  actions: string[];
}

export interface RoleRecord {
  _id: string;
  role: string;
  db: string;
  privileges: PrivilegeSpec[];
  roles: RoleRef[];
}

const READ = ["find", "listCollections", "listIndexes", "collStats", "dbStats", "killCursors", "listSearchIndexes", "dbHash"];
const WRITE = ["insert", "update", "remove", "createCollection", "dropCollection", "createIndex", "dropIndex", "renameCollectionSameDB", "convertToCapped"];
const DB_ADMIN = ["listCollections", "listIndexes", "collStats", "dbStats", "createCollection", "dropCollection", "dropDatabase", "createIndex", "dropIndex", "renameCollectionSameDB", "collMod", "validate"];
const USER_ADMIN = ["createUser", "dropUser", "updateUser", "changePassword", "grantRole", "revokeRole", "createRole", "dropRole", "updateRole", "viewUser", "viewRole", "changeCustomData"];

// Actions a built-in role grants on its own database; the *AnyDatabase and root roles, defined on admin, on every one.
export const BUILTIN_ROLES: Record<string, { actions: string[]; anyDatabase?: boolean; adminOnly?: boolean }> = {
  read: { actions: READ },
  readWrite: { actions: [...READ, ...WRITE] },
  dbAdmin: { actions: DB_ADMIN },
  userAdmin: { actions: USER_ADMIN },
  dbOwner: { actions: [...READ, ...WRITE, ...DB_ADMIN, ...USER_ADMIN] },
  readAnyDatabase: { actions: [...READ, "listDatabases"], anyDatabase: true, adminOnly: true },
  readWriteAnyDatabase: { actions: [...READ, ...WRITE, "listDatabases"], anyDatabase: true, adminOnly: true },
  userAdminAnyDatabase: { actions: [...USER_ADMIN, "listDatabases"], anyDatabase: true, adminOnly: true },
  dbAdminAnyDatabase: { actions: [...DB_ADMIN, "listDatabases"], anyDatabase: true, adminOnly: true },
  clusterAdmin: { actions: ["listDatabases", "serverStatus", "killCursors"], anyDatabase: true, adminOnly: true },
  clusterMonitor: { actions: ["listDatabases", "serverStatus"], anyDatabase: true, adminOnly: true },
  root: { actions: ["*"], anyDatabase: true, adminOnly: true },
  __system: { actions: ["*"], anyDatabase: true, adminOnly: true },
};

export function isBuiltinRole(ref: RoleRef): boolean {
  const def = BUILTIN_ROLES[ref.role];
  return def !== undefined && (!def.adminOnly || ref.db === "admin");
}

export function parseRoleRefs(raw: unknown, defaultDb: string): RoleRef[] {
  if (!Array.isArray(raw)) fail("BadValue", "roles must be an array");
  return raw.map((r) => {
    if (typeof r === "string") return { role: r, db: defaultDb };
    if (r && typeof r === "object" && typeof (r as Document).role === "string") {
      return { role: (r as Document).role, db: String((r as Document).db ?? defaultDb) };
    }
    fail("BadValue", "role names must be either strings or objects");
  });
}

export class AuthStore {
  readonly users = new Map<string, UserRecord>();
  readonly roles = new Map<string, RoleRecord>();
  onChange: () => void = () => {};

  get enforcing(): boolean {
    return this.users.size > 0;
  }

  user(db: string, name: string): UserRecord | undefined {
    return this.users.get(`${db}.${name}`);
  }

  role(db: string, name: string): RoleRecord | undefined {
    return this.roles.get(`${db}.${name}`);
  }

  checkRolesExist(refs: RoleRef[]): void {
    for (const r of refs) {
      if (!isBuiltinRole(r) && !this.role(r.db, r.role)) fail("RoleNotFound", `Could not find role: ${r.role}@${r.db}`);
    }
  }

  createUser(db: string, name: string, password: string, roles: RoleRef[], customData?: Document): UserRecord {
    if (this.user(db, name)) fail("Location51003", `User "${name}@${db}" already exists`);
    this.checkRolesExist(roles);
    const record: UserRecord = {
      _id: `${db}.${name}`, userId: new UUID(), user: name, db,
      credentials: { [MECHANISM]: makeCredentials(password) }, roles, ...(customData ? { customData } : {}),
    };
    this.users.set(record._id, record);
    this.onChange();
    return record;
  }

  requireUser(db: string, name: string): UserRecord {
    const u = this.user(db, name);
    if (!u) fail("UserNotFound", `Could not find user "${name}" for db "${db}"`);
    return u;
  }

  requireRole(db: string, name: string): RoleRecord {
    const r = this.role(db, name);
    if (!r) fail("RoleNotFound", `Could not find role: ${name}@${db}`);
    return r;
  }

  // Every (database, collection, action) a set of roles grants, custom roles expanded through what they inherit.
  private grants(refs: RoleRef[], seen = new Set<string>()): { db: string | "*"; collection?: string; action: string }[] {
    const out: { db: string | "*"; collection?: string; action: string }[] = [];
    for (const ref of refs) {
      const key = `${ref.db}.${ref.role}`;
      if (seen.has(key)) continue;
      seen.add(key);
      if (isBuiltinRole(ref)) {
        const def = BUILTIN_ROLES[ref.role];
        for (const action of def.actions) out.push({ db: def.anyDatabase ? "*" : ref.db, action });
        continue;
      }
      const custom = this.role(ref.db, ref.role);
      if (!custom) continue;
      for (const p of custom.privileges) {
        const db = p.resource.anyResource || p.resource.cluster ? "*" : p.resource.db || "*";
        const collection = p.resource.collection ? p.resource.collection : undefined;
        for (const action of p.actions) out.push({ db, collection, action });
      }
      out.push(...this.grants(custom.roles, seen));
    }
    return out;
  }

  rolesOf(users: { user: string; db: string }[]): RoleRef[] {
    return users.flatMap((u) => this.user(u.db, u.user)?.roles ?? []);
  }

  allows(users: { user: string; db: string }[], want: { db: string; collection?: string; action: string }): boolean {
    return this.grants(this.rolesOf(users)).some((g) =>
      (g.action === "*" || g.action === want.action)
      && (g.db === "*" || g.db === want.db)
      && (g.collection === undefined || g.collection === want.collection));
  }

  // Databases on which any right is held, for listDatabases; undefined means all of them.
  databasesVisible(users: { user: string; db: string }[]): Set<string> | undefined {
    const grants = this.grants(this.rolesOf(users));
    if (grants.some((g) => g.db === "*")) return undefined;
    return new Set(grants.map((g) => g.db as string));
  }
}
