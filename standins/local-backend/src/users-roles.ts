// A database's users and roles over MongoDB's user and role commands. The tab's records meet
// MongoDB's own shapes here: a database privilege is {db, collection: ""} on the server, and a
// cluster or any-resource privilege carries no database there.
import { MongoServerError, type Document, type MongoClient } from "mongodb";
import { badRequest, HttpError, unreachableFailure } from "./errors.js";

export const PERMISSION_DENIED = "MONGODB_PERMISSION_DENIED";
export const ROLE_EXISTS = "MONGODB_ROLE_EXISTS";
export const USER_EXISTS = "MONGODB_USER_EXISTS";

const UNAUTHORIZED = 13;
const ROLE_DUPLICATE = 51002;
const USER_DUPLICATE = 51003;

export interface RoleRef {
  role: string;
  db: string;
}

export interface PrivilegeRecord {
  resource: { db?: string; collection?: string | boolean; cluster?: boolean; anyResource?: boolean };
  actions: string[];
}

export interface Page<T> {
  success: true;
  data: T[];
  _metadata: { totalCount: number; hasNext: boolean; nextSkip: number | null };
}

/** The failure a driver error stands for, the server's own text kept. */
export function driverFailure(error: unknown): unknown {
  if (error instanceof HttpError) return error;
  if (error instanceof MongoServerError) {
    const text = error.errmsg ?? error.message;
    if (error.code === UNAUTHORIZED) return new HttpError(403, text, PERMISSION_DENIED);
    if (error.code === ROLE_DUPLICATE) return new HttpError(409, text, ROLE_EXISTS);
    if (error.code === USER_DUPLICATE) return new HttpError(409, text, USER_EXISTS);
    return badRequest(text, String(error.codeName ?? error.code ?? "MONGO_ERROR"));
  }
  return unreachableFailure(error) ?? error;
}

async function run(client: MongoClient, db: string, command: Document): Promise<Document> {
  try {
    return await client.db(db).command(command);
  } catch (error) {
    throw driverFailure(error);
  }
}

export function page<T>(items: T[], skip: number, limit: number): Page<T> {
  const data = items.slice(skip, skip + limit);
  const hasNext = skip + data.length < items.length;
  return { success: true, data, _metadata: { totalCount: items.length, hasNext, nextSkip: hasNext ? skip + data.length : null } };
}

/** skip and limit from a query string: whole numbers, limit at least 1. */
export function window(query: { skip?: string; limit?: string }): { skip: number; limit: number } {
  const number = (text: string | undefined, fallback: number, least: number, name: string) => {
    if (text === undefined || text === "") return fallback;
    const value = Number(text);
    if (!Number.isInteger(value) || value < least) throw badRequest(`${name} must be a whole number of at least ${least}`);
    return value;
  };
  return { skip: number(query.skip, 0, 0, "skip"), limit: number(query.limit, 10, 1, "limit") };
}

const text = (value: unknown): value is string => typeof value === "string" && value !== "";

function roleRefs(raw: unknown, defaultDb: string): RoleRef[] {
  if (raw === undefined || raw === null) return [];
  if (!Array.isArray(raw)) throw badRequest("roles must be a list");
  return raw.map((entry, i) => {
    const ref = (entry ?? {}) as Partial<RoleRef>;
    if (!text(ref.role)) throw badRequest(`Role #${i + 1} must specify both role name and database`);
    return { role: ref.role, db: text(ref.db) ? ref.db : defaultDb };
  });
}

/** A privilege as MongoDB takes it. A collection privilege must name its collection: MongoDB reads "" as every one. */
export function serverPrivilege(privilege: PrivilegeRecord, index: number): Document {
  const n = index + 1;
  const resource = privilege?.resource;
  if (!resource || typeof resource !== "object") throw badRequest(`Privilege #${n} needs a resource`);
  if (!Array.isArray(privilege.actions) || privilege.actions.length === 0 || !privilege.actions.every(text)) {
    throw badRequest(`Privilege #${n} must have at least one action`);
  }
  const actions = privilege.actions;
  if (resource.anyResource === true) return { resource: { anyResource: true }, actions };
  if (resource.cluster === true) return { resource: { cluster: true }, actions };
  const db = typeof resource.db === "string" ? resource.db : "";
  if (resource.collection === undefined) return { resource: { db, collection: "" }, actions };
  if (!text(resource.collection)) throw badRequest(`Privilege #${n} must name its collection`);
  return { resource: { db, collection: resource.collection }, actions };
}

/** A server privilege as the tab shows it. */
function recordPrivilege(privilege: Document): PrivilegeRecord {
  const resource = (privilege.resource ?? {}) as Document;
  const actions = Array.isArray(privilege.actions) ? privilege.actions.map(String) : [];
  if (resource.anyResource === true) return { resource: { anyResource: true }, actions };
  if (resource.cluster === true) return { resource: { cluster: true }, actions };
  const db = String(resource.db ?? "");
  return { resource: text(resource.collection) ? { db, collection: resource.collection } : { db }, actions };
}

function roleDefinition(body: unknown, db: string): { role: string; privileges: Document[]; roles: RoleRef[] } {
  const input = (body && typeof body === "object" ? body : {}) as Record<string, unknown>;
  if (!text(input.role)) throw badRequest("Role name is required");
  if (input.privileges !== undefined && !Array.isArray(input.privileges)) throw badRequest("privileges must be a list");
  const privileges = ((input.privileges ?? []) as PrivilegeRecord[]).map(serverPrivilege);
  return { role: input.role, privileges, roles: roleRefs(input.roles, db) };
}

export type RoleFilter = "all" | "builtin" | "custom";

export function roleFilter(raw: string | undefined): RoleFilter {
  if (raw === undefined || raw === "" || raw === "all") return "all";
  if (raw === "builtin" || raw === "custom") return raw;
  throw badRequest("role_filter must be all, builtin or custom");
}

export async function listRoles(client: MongoClient, db: string, filter: RoleFilter, skip: number, limit: number) {
  const info = await run(client, db, { rolesInfo: 1, showPrivileges: true, showBuiltinRoles: filter !== "custom" });
  const roles = ((info.roles ?? []) as Document[])
    .map((r) => ({
      _id: String(r._id ?? `${r.db}.${r.role}`),
      role: String(r.role),
      db: String(r.db),
      isBuiltin: r.isBuiltin === true,
      privileges: ((r.privileges ?? []) as Document[]).map(recordPrivilege),
      roles: ((r.roles ?? []) as Document[]).map((x) => ({ role: String(x.role), db: String(x.db) })),
    }))
    .filter((r) => filter === "all" || r.isBuiltin === (filter === "builtin"))
    // custom roles first, each kind by name
    .sort((a, b) => Number(a.isBuiltin) - Number(b.isBuiltin) || a.role.localeCompare(b.role));
  return page(roles, skip, limit);
}

export async function createRole(client: MongoClient, db: string, body: unknown) {
  const def = roleDefinition(body, db);
  await run(client, db, { createRole: def.role, privileges: def.privileges, roles: def.roles });
  return { success: true, role: def.role, db, message: `Role "${def.role}" created successfully` };
}

export async function updateRole(client: MongoClient, db: string, name: string, body: unknown) {
  const def = roleDefinition({ ...((body ?? {}) as object), role: name }, db);
  await run(client, db, { updateRole: name, privileges: def.privileges, roles: def.roles });
  return { success: true, role: name, db, message: `Role "${name}" updated successfully` };
}

export async function deleteRole(client: MongoClient, db: string, name: string) {
  await run(client, db, { dropRole: name });
  return { success: true, message: `Role "${name}" deleted successfully` };
}

export async function listUsers(client: MongoClient, db: string, skip: number, limit: number) {
  const info = await run(client, db, { usersInfo: 1 });
  const users = ((info.users ?? []) as Document[])
    .map((u) => ({
      _id: String(u._id ?? `${u.db}.${u.user}`),
      user: String(u.user),
      db: String(u.db),
      roles: ((u.roles ?? []) as Document[]).map((x) => ({ role: String(x.role), db: String(x.db) })),
    }))
    .sort((a, b) => a.user.localeCompare(b.user));
  return page(users, skip, limit);
}

// The password goes to the server in the one command and nowhere else: not in a reply, not in a log.
export async function createUser(client: MongoClient, db: string, body: unknown) {
  const input = (body && typeof body === "object" ? body : {}) as Record<string, unknown>;
  if (!text(input.user)) throw badRequest("Username is required");
  if (!text(input.password)) throw badRequest("Password is required");
  const roles = roleRefs(input.roles, db);
  await run(client, db, { createUser: input.user, pwd: input.password, roles });
  return { success: true, user: input.user, db, roles, message: `User "${input.user}" created successfully` };
}

export async function deleteUser(client: MongoClient, db: string, name: string) {
  await run(client, db, { dropUser: name });
  return { success: true, message: `User "${name}" deleted successfully` };
}

export async function updateUserRoles(client: MongoClient, db: string, name: string, body: unknown) {
  const roles = roleRefs(body, db);
  await run(client, db, { updateUser: name, roles });
  return { success: true, message: `Roles for user "${name}" updated successfully` };
}
