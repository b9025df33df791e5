// The role and user dialogs' rules: what a new form holds and what must be filled in before saving.
import type { MongoRole, RolePrivilege, RoleRef } from "../api/records.ts";
import {
  assignedIncomplete,
  inheritedIncomplete,
  privilegeNeedsAction,
  ROLE_DIALOG_TEXTS,
  USER_DIALOG_TEXTS,
} from "./rbacTexts.ts";

export interface RoleForm {
  role: string;
  privileges: RolePrivilege[];
  roles: RoleRef[];
}

export const emptyPrivilege = (database: string): RolePrivilege => ({ resource: { db: database }, actions: [] });

export function newRoleForm(database: string): RoleForm {
  return { role: "", privileges: [emptyPrivilege(database)], roles: [] };
}

export function roleFormOf(role: MongoRole): RoleForm {
  return {
    role: role.role,
    privileges: role.privileges.map((p) => ({ resource: { ...p.resource }, actions: [...p.actions] })),
    roles: role.roles.map((r) => ({ ...r })),
  };
}

/** The first rule the form breaks, or null. */
export function roleFormError(form: RoleForm): string | null {
  if (form.role.trim() === "") return ROLE_DIALOG_TEXTS.nameRequired;
  const privilege = form.privileges.findIndex((p) => p.actions.length === 0);
  if (privilege >= 0) return privilegeNeedsAction(privilege + 1);
  const inherited = form.roles.findIndex((r) => r.role.trim() === "" || r.db.trim() === "");
  if (inherited >= 0) return inheritedIncomplete(inherited + 1);
  return null;
}

export interface UserForm {
  user: string;
  password: string;
  roles: RoleRef[];
}

export function userFormError(form: UserForm, creating: boolean): string | null {
  if (creating && form.user.trim() === "") return USER_DIALOG_TEXTS.usernameRequired;
  if (creating && form.password === "") return USER_DIALOG_TEXTS.passwordRequired;
  const row = form.roles.findIndex((r) => r.role === "" || r.db === "");
  return row >= 0 ? assignedIncomplete(row + 1) : null;
}

/** A role's badge: "{db}.{role}" when it lives in another database than the user. */
export const roleBadge = (role: RoleRef, userDb: string) => (role.db === userDb ? role.role : `${role.db}.${role.role}`);

export type PagerItem = { kind: "page"; page: number } | { kind: "gap"; after: number };

/** Every page up to 7; beyond, the first, the neighbours of the current one and the last, with gaps. */
export function pagerItems(current: number, pages: number): PagerItem[] {
  if (pages <= 7) return Array.from({ length: pages }, (_, i) => ({ kind: "page", page: i + 1 }));
  const wanted = [...new Set([1, current - 1, current, current + 1, pages])]
    .filter((p) => p >= 1 && p <= pages)
    .sort((a, b) => a - b);
  const items: PagerItem[] = [];
  for (const [i, page] of wanted.entries()) {
    const before = wanted[i - 1];
    if (before !== undefined && page - before > 1) items.push({ kind: "gap", after: before });
    items.push({ kind: "page", page });
  }
  return items;
}

export const pageCount = (total: number, size: number) => Math.max(1, Math.ceil(total / size));
