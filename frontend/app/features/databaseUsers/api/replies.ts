// Reading the backend's replies: the list shapes it may send and when a change counts as done.
import type { ListMetadata, MongoRole, MongoUser } from "./records.ts";

export type Read<T> = { ok: true; value: T } | { ok: false; message: string };

export const FAILURE_INDICATED = "API response indicates failure";
export const unrecognised = (kind: "roles" | "users") =>
  `API response format does not contain ${kind} data in a recognizable format`;

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === "object" && !Array.isArray(value);
const textOf = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

export interface ListRead<T> {
  items: T[];
  metadata: ListMetadata | null;
}

/** A list reply: a bare list, or {success, data | result | data.roles | data.users | data's object values}. */
export function readList<T>(reply: unknown, kind: "roles" | "users"): Read<ListRead<T>> {
  if (Array.isArray(reply)) return { ok: true, value: { items: reply as T[], metadata: null } };
  if (!isObject(reply)) return { ok: false, message: unrecognised(kind) };
  if (reply.success === false) {
    return { ok: false, message: textOf(reply.message) ?? textOf(reply.error) ?? FAILURE_INDICATED };
  }
  if (reply.success !== true) return { ok: false, message: unrecognised(kind) };
  const metadata = readMetadata(reply._metadata);
  const { data } = reply;
  let items: unknown[] | null = null;
  if (Array.isArray(data)) items = data;
  else if (Array.isArray(reply.result)) items = reply.result;
  else if (isObject(data) && Array.isArray(data[kind])) items = data[kind] as unknown[];
  else if (isObject(data)) {
    const values = Object.values(data);
    if (values.length > 0 && values.every(isObject)) items = values;
    else if (values.length === 0) items = [];
  }
  if (items === null) return { ok: false, message: unrecognised(kind) };
  return { ok: true, value: { items: items as T[], metadata } };
}

function readMetadata(raw: unknown): ListMetadata | null {
  if (!isObject(raw)) return null;
  const totalCount = typeof raw.totalCount === "number" ? raw.totalCount : 0;
  return {
    totalCount,
    hasNext: raw.hasNext === true,
    nextSkip: typeof raw.nextSkip === "number" ? raw.nextSkip : null,
  };
}

export const readRoles = (reply: unknown) => readList<MongoRole>(reply, "roles");
export const readUsers = (reply: unknown) => readList<MongoUser>(reply, "users");

export type Mutation =
  | "createRole"
  | "updateRole"
  | "deleteRole"
  | "createUser"
  | "deleteUser"
  | "updateUserRoles";

export const MUTATION_FALLBACKS: Record<Mutation, string> = {
  createRole: "Failed to create role",
  updateRole: "Failed to update role",
  deleteRole: "Failed to delete role",
  createUser: "Failed to create user",
  deleteUser: "Failed to delete user",
  updateUserRoles: "Failed to update user roles",
};

export const ROLE_CREATED_TEXT = "Role created successfully";
export const ROLE_UPDATED_TEXT = "Role updated successfully";

const isEmpty = (reply: unknown) => reply === null || reply === undefined || (isObject(reply) && Object.keys(reply).length === 0);

function succeeded(mutation: Mutation, reply: unknown): boolean {
  const record = isObject(reply) ? reply : null;
  switch (mutation) {
    case "createRole":
    case "updateRole":
      return !!record && (typeof record.role === "string" || record.success === true);
    case "createUser":
      return !!record && (((record.user !== undefined || record.username !== undefined) && record.roles !== undefined) || record.success === true);
    case "deleteRole":
    case "deleteUser":
      return (
        reply === true ||
        isEmpty(reply) ||
        (!!record &&
          ("success" in record ||
            record.status === "success" ||
            (typeof record.message === "string" && record.message.includes("success"))))
      );
    case "updateUserRoles":
      return isEmpty(reply) || (!!record && record.success === true);
  }
}

/** Whether a change's reply means it was done; a failure carries the reply's own words when it has them. */
export function readMutation(mutation: Mutation, reply: unknown): Read<unknown> {
  if (succeeded(mutation, reply)) return { ok: true, value: reply };
  const record = isObject(reply) ? reply : {};
  return { ok: false, message: textOf(record.message) ?? textOf(record.error) ?? MUTATION_FALLBACKS[mutation] };
}

/** The result text of a role saved. */
export function roleResultText(mutation: "createRole" | "updateRole", reply: unknown): string {
  const message = isObject(reply) ? textOf(reply.message) : undefined;
  return message ?? (mutation === "createRole" ? ROLE_CREATED_TEXT : ROLE_UPDATED_TEXT);
}
