// The users-and-roles calls of the local backend for one database of a connection.
import { BACKEND_ENDPOINTS, mongoServiceClient, query, segments } from "../../../shared/localBackend/index.ts";
import { MUTATION_FALLBACKS } from "./replies.ts";
import type { RoleDefinition, RoleFilter, RoleRef, UserDefinition } from "./records.ts";

export const LIST_FALLBACKS = { roles: "Failed to list roles", users: "Failed to list users" } as const;

const base = (connectionId: string, database: string, ...rest: string[]) =>
  `${BACKEND_ENDPOINTS.USERS}${segments(connectionId, database, ...rest)}`;

function send<T>(method: string, path: string, body: unknown, fallback: string): Promise<T> {
  return mongoServiceClient.makeRequest<T>(
    path,
    { method, ...(body === undefined ? {} : { body: JSON.stringify(body) }) },
    fallback,
  );
}

export const MongoRbacService = {
  listRoles(connectionId: string, database: string, filter: RoleFilter = "all", skip = 0, limit = 10): Promise<unknown> {
    return send("GET", base(connectionId, database, "roles") + query({ role_filter: filter, skip, limit }), undefined, LIST_FALLBACKS.roles);
  },
  createRole(connectionId: string, database: string, definition: RoleDefinition): Promise<unknown> {
    return send("POST", base(connectionId, database, "roles"), definition, MUTATION_FALLBACKS.createRole);
  },
  updateRole(connectionId: string, database: string, role: string, definition: RoleDefinition): Promise<unknown> {
    return send("PUT", base(connectionId, database, "roles", role), definition, MUTATION_FALLBACKS.updateRole);
  },
  deleteRole(connectionId: string, database: string, role: string): Promise<unknown> {
    return send("DELETE", base(connectionId, database, "roles", role), undefined, MUTATION_FALLBACKS.deleteRole);
  },
  listUsers(connectionId: string, database: string, skip = 0, limit = 10): Promise<unknown> {
    return send("GET", base(connectionId, database, "users") + query({ skip, limit }), undefined, LIST_FALLBACKS.users);
  },
  /** The password travels in this one request and is kept nowhere. */
  createUser(connectionId: string, database: string, definition: UserDefinition): Promise<unknown> {
    return send("POST", base(connectionId, database, "users"), definition, MUTATION_FALLBACKS.createUser);
  },
  deleteUser(connectionId: string, database: string, user: string): Promise<unknown> {
    return send("DELETE", base(connectionId, database, "users", user), undefined, MUTATION_FALLBACKS.deleteUser);
  },
  updateUserRoles(connectionId: string, database: string, user: string, roles: RoleRef[]): Promise<unknown> {
    return send("PUT", base(connectionId, database, "users", user, "roles"), roles, MUTATION_FALLBACKS.updateUserRoles);
  },
};
