import { describe, expect, it } from "vitest";
import { MongoServiceError } from "../../../shared/localBackend/index.ts";
import { classifyRbacError, type RbacOperation } from "./classify.ts";

const denied = (action: string) => ({ kind: "permission_denied", message: `The MongoDB user for this connection cannot ${action} in “shop”.` });
const unavailable = { kind: "connection_unavailable", message: "The MongoDB connection is unavailable. Reconnect and try again." };

describe("classifyRbacError", () => {
  it.each<[string, unknown, RbacOperation, object]>([
    ["a 403", new MongoServiceError("Forbidden", 403), "listRoles", denied("view roles")],
    ["the permission code", new MongoServiceError("x", 400, "MONGODB_PERMISSION_DENIED"), "createUser", denied("create users")],
    [
      "the server's refusal text",
      new MongoServiceError("not authorized on admin to execute command { usersInfo: 1 }", 400),
      "listUsers",
      denied("view users"),
    ],
    ["a plain error saying unauthorized", new Error("Unauthorized access"), "deleteRole", denied("delete roles")],
    ["\"code: 13\"", new Error("command failed, code: 13"), "updateUserRoles", denied("update user roles")],
    ["\"Code=13\"", new Error("Code=13 refused"), "updateRole", denied("update roles")],
    ["a 503", new MongoServiceError("Service Unavailable", 503), "listRoles", unavailable],
    ["a 404", new MongoServiceError("Connection not found", 404), "deleteUser", unavailable],
    ["status 0", new MongoServiceError("Request cancelled", 0), "createRole", unavailable],
    ["a duplicate role", new MongoServiceError('Role "r@shop" already exists', 409, "MONGODB_ROLE_EXISTS"), "createRole", { kind: "request_failed", message: 'Role "r@shop" already exists' }],
    ["a duplicate user", new MongoServiceError('User "u@shop" already exists', 409, "MONGODB_USER_EXISTS"), "createUser", { kind: "request_failed", message: 'User "u@shop" already exists' }],
    [
      "a 409 of another kind",
      new MongoServiceError("conflict", 409, "OTHER"),
      "createRole",
      { kind: "request_failed", message: "Tarnwick could not create the role. Check the role definition and try again." },
    ],
    [
      "\"code 130\"",
      new MongoServiceError("failed with code 130", 400),
      "listUsers",
      { kind: "request_failed", message: "Tarnwick could not load users. Check the connection and try again." },
    ],
    [
      "\"code 1300\"",
      new Error("code 1300"),
      "deleteRole",
      { kind: "request_failed", message: "Tarnwick could not delete the role. Try again." },
    ],
    [
      "a 500",
      new MongoServiceError("Internal server error", 500),
      "updateUserRoles",
      { kind: "request_failed", message: "Tarnwick could not update the user roles. Try again." },
    ],
  ])("%s", (_, error, operation, expected) => {
    expect(classifyRbacError(error, operation, "shop")).toEqual(expected);
  });
});
