// What a failure of the users-and-roles calls means for the tab: the kind picks the panel, the
// message is the one the user reads.
import { MongoServiceError, errorMessageOf } from "../../../shared/localBackend/index.ts";

export type RbacErrorKind = "permission_denied" | "connection_unavailable" | "request_failed";

export type RbacOperation =
  | "listRoles"
  | "createRole"
  | "updateRole"
  | "deleteRole"
  | "listUsers"
  | "createUser"
  | "deleteUser"
  | "updateUserRoles";

export const ACTION_WORDS: Record<RbacOperation, string> = {
  listRoles: "view roles",
  createRole: "create roles",
  updateRole: "update roles",
  deleteRole: "delete roles",
  listUsers: "view users",
  createUser: "create users",
  deleteUser: "delete users",
  updateUserRoles: "update user roles",
};

export const OPERATION_FALLBACKS: Record<RbacOperation, string> = {
  listRoles: "Tarnwick could not load roles. Check the connection and try again.",
  createRole: "Tarnwick could not create the role. Check the role definition and try again.",
  updateRole: "Tarnwick could not update the role. Check the role definition and try again.",
  deleteRole: "Tarnwick could not delete the role. Try again.",
  listUsers: "Tarnwick could not load users. Check the connection and try again.",
  createUser: "Tarnwick could not create the user. Check the user details and try again.",
  deleteUser: "Tarnwick could not delete the user. Try again.",
  updateUserRoles: "Tarnwick could not update the user roles. Try again.",
};

export const CONNECTION_UNAVAILABLE = "The MongoDB connection is unavailable. Reconnect and try again.";
export const permissionDenied = (action: string, database: string) =>
  `The MongoDB user for this connection cannot ${action} in “${database}”.`;

export const PERMISSION_DENIED_CODE = "MONGODB_PERMISSION_DENIED";
const EXISTS_CODES = new Set(["MONGODB_ROLE_EXISTS", "MONGODB_USER_EXISTS"]);
const UNAVAILABLE_STATUSES = new Set([0, 404, 503]);

// "code" then something other than digits, then 13 not followed by another digit: "code: 13", never "code 130".
const PERMISSION_TEXT = /not authorized|unauthorized|code\D+13(?!\d)/i;

export interface ClassifiedError {
  kind: RbacErrorKind;
  message: string;
}

export function classifyRbacError(error: unknown, operation: RbacOperation, database: string): ClassifiedError {
  const backend = error instanceof MongoServiceError ? error : null;
  const text = errorMessageOf(error);
  if (backend?.status === 403 || backend?.code === PERMISSION_DENIED_CODE || PERMISSION_TEXT.test(text)) {
    return { kind: "permission_denied", message: permissionDenied(ACTION_WORDS[operation], database) };
  }
  if (backend && UNAVAILABLE_STATUSES.has(backend.status)) {
    return { kind: "connection_unavailable", message: CONNECTION_UNAVAILABLE };
  }
  if (backend?.status === 409 && backend.code !== undefined && EXISTS_CODES.has(backend.code)) {
    return { kind: "request_failed", message: backend.message };
  }
  return { kind: "request_failed", message: OPERATION_FALLBACKS[operation] };
}
