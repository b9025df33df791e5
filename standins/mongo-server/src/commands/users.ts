// User and role management, from createUser to revokeRolesFromRole.
import type { Document } from "bson";
import { BUILTIN_ROLES, isBuiltinRole, parseRoleRefs, type PrivilegeSpec, type RoleRecord, type RoleRef, type UserRecord } from "../auth/users.js";
import { makeCredentials, MECHANISM } from "../auth/scram.js";
import { fail } from "../errors.js";
import { define, onDatabase, type CommandContext } from "./registry.js";

function nameArg(ctx: CommandContext): string {
  const v = ctx.cmd[ctx.name];
  if (typeof v !== "string" || v.length === 0) fail("BadValue", `${ctx.name} must be a non-empty string`);
  return v;
}

function changed(ctx: CommandContext): Document {
  ctx.state.auth.onChange();
  return { ok: 1 };
}

function userInfo(u: UserRecord, showCredentials: boolean, auth: CommandContext["state"]["auth"]): Document {
  const doc: Document = { _id: u._id, userId: u.userId, user: u.user, db: u.db, roles: u.roles, mechanisms: Object.keys(u.credentials) };
  if (u.customData) doc.customData = u.customData;
  if (showCredentials) doc.credentials = u.credentials;
  doc.inheritedRoles = inheritedRoles(u.roles, auth);
  return doc;
}

function inheritedRoles(refs: RoleRef[], auth: CommandContext["state"]["auth"], seen = new Map<string, RoleRef>()): RoleRef[] {
  for (const r of refs) {
    const key = `${r.db}.${r.role}`;
    if (seen.has(key)) continue;
    seen.set(key, r);
    const custom = auth.role(r.db, r.role);
    if (custom) inheritedRoles(custom.roles, auth, seen);
  }
  return [...seen.values()];
}

define("createUser", {
  access: onDatabase("createUser"),
  handler: (ctx) => {
    const name = nameArg(ctx);
    if (typeof ctx.cmd.pwd !== "string" || ctx.cmd.pwd.length === 0) fail("BadValue", "Must provide a 'pwd' field for all user documents, except those with '$external' as the user's source db");
    if (ctx.cmd.mechanisms && !(ctx.cmd.mechanisms as string[]).every((m) => m === MECHANISM)) {
      fail("BadValue", `Only ${MECHANISM} is offered by this server`);
    }
    ctx.state.auth.createUser(ctx.db, name, ctx.cmd.pwd, parseRoleRefs(ctx.cmd.roles ?? [], ctx.db), ctx.cmd.customData);
    return { ok: 1 };
  },
});

define("updateUser", {
  access: onDatabase("updateUser"),
  handler: (ctx) => {
    const u = ctx.state.auth.requireUser(ctx.db, nameArg(ctx));
    if (typeof ctx.cmd.pwd === "string") u.credentials = { [MECHANISM]: makeCredentials(ctx.cmd.pwd) };
    if (ctx.cmd.roles !== undefined) {
      const roles = parseRoleRefs(ctx.cmd.roles, ctx.db);
      ctx.state.auth.checkRolesExist(roles);
      u.roles = roles;
    }
    if (ctx.cmd.customData !== undefined) u.customData = ctx.cmd.customData;
    return changed(ctx);
  },
});

define("dropUser", {
  access: onDatabase("dropUser"),
  handler: (ctx) => {
    const u = ctx.state.auth.requireUser(ctx.db, nameArg(ctx));
    ctx.state.auth.users.delete(u._id);
    return changed(ctx);
  },
});

function dropAllOf(ctx: CommandContext, records: Map<string, { db: string }>): Document {
  let n = 0;
  for (const [k, r] of records) {
    if (r.db === ctx.db) {
      records.delete(k);
      n++;
    }
  }
  ctx.state.auth.onChange();
  return { n, ok: 1 };
}

define("dropAllUsersFromDatabase", { access: onDatabase("dropUser"), handler: (ctx) => dropAllOf(ctx, ctx.state.auth.users) });
define("dropAllRolesFromDatabase", { access: onDatabase("dropRole"), handler: (ctx) => dropAllOf(ctx, ctx.state.auth.roles) });

function editRoles(ctx: CommandContext, target: { roles: RoleRef[] }, grant: boolean): void {
  const refs = parseRoleRefs(ctx.cmd.roles ?? [], ctx.db);
  ctx.state.auth.checkRolesExist(refs);
  const key = (r: RoleRef) => `${r.db}.${r.role}`;
  if (grant) {
    for (const r of refs) if (!target.roles.some((x) => key(x) === key(r))) target.roles.push(r);
  } else {
    const drop = new Set(refs.map(key));
    target.roles = target.roles.filter((r) => !drop.has(key(r)));
  }
}

// Granting and revoking roles works the same on a user as on a role.
for (const [name, action, grant, owner] of [
  ["grantRolesToUser", "grantRole", true, "user"],
  ["revokeRolesFromUser", "revokeRole", false, "user"],
  ["grantRolesToRole", "grantRole", true, "role"],
  ["revokeRolesFromRole", "revokeRole", false, "role"],
] as const) {
  define(name, {
    access: onDatabase(action),
    handler: (ctx) => {
      const target = owner === "user" ? ctx.state.auth.requireUser(ctx.db, nameArg(ctx)) : ctx.state.auth.requireRole(ctx.db, nameArg(ctx));
      editRoles(ctx, target, grant);
      return changed(ctx);
    },
  });
}

// usersInfo: 1, "name", {user, db}, or a list of those.
define("usersInfo", {
  access: onDatabase("viewUser"),
  handler: (ctx) => {
    const arg = ctx.cmd.usersInfo;
    const all = [...ctx.state.auth.users.values()];
    let users: UserRecord[];
    if (arg === 1 || (typeof arg === "number")) users = all.filter((u) => u.db === ctx.db);
    else if (arg && typeof arg === "object" && !Array.isArray(arg) && (arg as Document).forAllDBs) users = all;
    else {
      const wanted = (Array.isArray(arg) ? arg : [arg]).map((a) =>
        typeof a === "string" ? { user: a, db: ctx.db } : { user: String((a as Document).user), db: String((a as Document).db ?? ctx.db) });
      users = wanted.flatMap((w) => ctx.state.auth.user(w.db, w.user) ?? []);
    }
    if (ctx.cmd.filter) users = users.filter((u) => Object.entries(ctx.cmd.filter as Document).every(([k, v]) => (u as unknown as Document)[k] === v));
    return { users: users.sort((a, b) => (a._id < b._id ? -1 : 1)).map((u) => userInfo(u, ctx.cmd.showCredentials === true, ctx.state.auth)), ok: 1 };
  },
});

function parsePrivileges(raw: unknown): PrivilegeSpec[] {
  if (!Array.isArray(raw)) fail("BadValue", "privileges must be an array");
  return raw.map((p) => {
    const d = p as Document;
    if (!d || typeof d.resource !== "object" || !Array.isArray(d.actions)) fail("BadValue", "a privilege needs a resource and actions");
    return { resource: d.resource as PrivilegeSpec["resource"], actions: (d.actions as unknown[]).map(String) };
  });
}

define("createRole", {
  access: onDatabase("createRole"),
  handler: (ctx) => {
    const name = nameArg(ctx);
    if (ctx.state.auth.role(ctx.db, name) || isBuiltinRole({ role: name, db: ctx.db })) fail("Location51002", `Role "${name}@${ctx.db}" already exists`);
    const roles = parseRoleRefs(ctx.cmd.roles ?? [], ctx.db);
    ctx.state.auth.checkRolesExist(roles);
    const record: RoleRecord = { _id: `${ctx.db}.${name}`, role: name, db: ctx.db, privileges: parsePrivileges(ctx.cmd.privileges ?? []), roles };
    ctx.state.auth.roles.set(record._id, record);
    return changed(ctx);
  },
});

define("updateRole", {
  access: onDatabase("updateRole"),
  handler: (ctx) => {
    const role = ctx.state.auth.requireRole(ctx.db, nameArg(ctx));
    if (ctx.cmd.privileges !== undefined) role.privileges = parsePrivileges(ctx.cmd.privileges);
    if (ctx.cmd.roles !== undefined) {
      const roles = parseRoleRefs(ctx.cmd.roles, ctx.db);
      ctx.state.auth.checkRolesExist(roles);
      role.roles = roles;
    }
    return changed(ctx);
  },
});

define("dropRole", {
  access: onDatabase("dropRole"),
  handler: (ctx) => {
    const role = ctx.state.auth.requireRole(ctx.db, nameArg(ctx));
    ctx.state.auth.roles.delete(role._id);
    const gone = (r: RoleRef) => r.db === role.db && r.role === role.role;
    for (const u of ctx.state.auth.users.values()) u.roles = u.roles.filter((r) => !gone(r));
    for (const r of ctx.state.auth.roles.values()) r.roles = r.roles.filter((x) => !gone(x));
    return changed(ctx);
  },
});

function privilegeKey(p: PrivilegeSpec): string {
  return JSON.stringify([p.resource.db ?? null, p.resource.collection ?? null, p.resource.cluster ?? null, p.resource.anyResource ?? null]);
}

define("grantPrivilegesToRole", {
  access: onDatabase("grantRole"),
  handler: (ctx) => {
    const role = ctx.state.auth.requireRole(ctx.db, nameArg(ctx));
    for (const p of parsePrivileges(ctx.cmd.privileges ?? [])) {
      const same = role.privileges.find((x) => privilegeKey(x) === privilegeKey(p));
      if (same) same.actions = [...new Set([...same.actions, ...p.actions])];
      else role.privileges.push(p);
    }
    return changed(ctx);
  },
});

define("revokePrivilegesFromRole", {
  access: onDatabase("revokeRole"),
  handler: (ctx) => {
    const role = ctx.state.auth.requireRole(ctx.db, nameArg(ctx));
    for (const p of parsePrivileges(ctx.cmd.privileges ?? [])) {
      const same = role.privileges.find((x) => privilegeKey(x) === privilegeKey(p));
      if (same) same.actions = same.actions.filter((a) => !p.actions.includes(a));
    }
    role.privileges = role.privileges.filter((p) => p.actions.length > 0);
    return changed(ctx);
  },
});

function roleInfo(ctx: CommandContext, ref: RoleRef, showPrivileges: boolean): Document | undefined {
  if (isBuiltinRole(ref)) {
    const doc: Document = { _id: `${ref.db}.${ref.role}`, role: ref.role, db: ref.db, isBuiltin: true, roles: [], inheritedRoles: [] };
    if (showPrivileges) {
      const def = BUILTIN_ROLES[ref.role];
      const privileges = [{ resource: def.anyDatabase ? { db: "", collection: "" } : { db: ref.db, collection: "" }, actions: def.actions }];
      doc.privileges = privileges;
      doc.inheritedPrivileges = privileges;
    }
    return doc;
  }
  const custom = ctx.state.auth.role(ref.db, ref.role);
  if (!custom) return undefined;
  const doc: Document = {
    _id: custom._id, role: custom.role, db: custom.db, isBuiltin: false, roles: custom.roles,
    inheritedRoles: inheritedRoles(custom.roles, ctx.state.auth),
  };
  if (showPrivileges) {
    doc.privileges = custom.privileges;
    doc.inheritedPrivileges = custom.privileges;
  }
  return doc;
}

// rolesInfo: 1, "name", {role, db}, or a list of those.
define("rolesInfo", {
  access: onDatabase("viewRole"),
  handler: (ctx) => {
    const arg = ctx.cmd.rolesInfo;
    const showPrivileges = ctx.cmd.showPrivileges === true;
    let refs: RoleRef[];
    if (typeof arg === "number") {
      refs = [...ctx.state.auth.roles.values()].filter((r) => r.db === ctx.db).map((r) => ({ role: r.role, db: r.db }));
      if (ctx.cmd.showBuiltinRoles) {
        refs.push(...Object.keys(BUILTIN_ROLES).map((role) => ({ role, db: ctx.db })).filter(isBuiltinRole));
      }
    } else {
      refs = (Array.isArray(arg) ? arg : [arg]).map((a) =>
        typeof a === "string" ? { role: a, db: ctx.db } : { role: String((a as Document).role), db: String((a as Document).db ?? ctx.db) });
    }
    const roles = refs.flatMap((r) => roleInfo(ctx, r, showPrivileges) ?? []);
    return { roles, ok: 1 };
  },
});
