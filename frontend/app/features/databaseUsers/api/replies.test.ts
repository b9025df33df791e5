import { describe, expect, it } from "vitest";
import { FAILURE_INDICATED, readMutation, readRoles, readUsers, roleResultText, unrecognised, type Mutation } from "./replies.ts";

const role = { role: "r", db: "app", isBuiltin: false, privileges: [], roles: [] };
const user = { user: "u", db: "app", roles: [] };

describe("list replies", () => {
  it.each([
    ["a bare list", [role], [role], null],
    ["data as a list", { success: true, data: [role], _metadata: { totalCount: 7, hasNext: true, nextSkip: 5 } }, [role], { totalCount: 7, hasNext: true, nextSkip: 5 }],
    ["result as a list", { success: true, result: [role] }, [role], null],
    ["data.roles", { success: true, data: { roles: [role] } }, [role], null],
    ["the values of a data object", { success: true, data: { a: role, b: role } }, [role, role], null],
    ["an empty data object", { success: true, data: {} }, [], null],
  ])("reads %s", (_, reply, items, metadata) => {
    expect(readRoles(reply)).toEqual({ ok: true, value: { items, metadata } });
  });

  it.each([
    ["data of texts", { success: true, data: { a: "x" } }, unrecognised("roles")],
    ["no data at all", { success: true }, unrecognised("roles")],
    ["a failure with its message", { success: false, message: "nope", error: "other" }, "nope"],
    ["a failure with only an error", { success: false, error: "broken" }, "broken"],
    ["a bare failure", { success: false }, FAILURE_INDICATED],
    ["text", "hello", unrecognised("roles")],
  ])("fails on %s", (_, reply, message) => {
    expect(readRoles(reply)).toEqual({ ok: false, message });
  });

  it("names users in the users' failure and reads data.users", () => {
    expect(readUsers({ success: true, data: { users: [user] } })).toMatchObject({ ok: true, value: { items: [user] } });
    expect(readUsers({ success: true, data: 3 })).toEqual({ ok: false, message: "API response format does not contain users data in a recognizable format" });
  });
});

describe("change replies", () => {
  it.each<[Mutation, unknown, boolean]>([
    ["createRole", { role: "r" }, true],
    ["createRole", { success: true }, true],
    ["createRole", {}, false],
    ["createRole", null, false],
    ["updateRole", { role: 3 }, false],
    ["createUser", { user: "u", roles: [] }, true],
    ["createUser", { username: "u", roles: [] }, true],
    ["createUser", { user: "u" }, false],
    ["createUser", { success: true }, true],
    ["deleteRole", true, true],
    ["deleteRole", null, true],
    ["deleteRole", {}, true],
    ["deleteRole", { success: false }, true],
    ["deleteUser", { status: "success" }, true],
    ["deleteUser", { message: "user deleted successfully" }, true],
    ["deleteUser", { message: "gone" }, false],
    ["deleteUser", false, false],
    ["updateUserRoles", null, true],
    ["updateUserRoles", {}, true],
    ["updateUserRoles", { success: true }, true],
    ["updateUserRoles", { ok: 1 }, false],
  ])("%s with %j succeeds: %s", (mutation, reply, ok) => {
    expect(readMutation(mutation, reply).ok).toBe(ok);
  });

  it.each<[Mutation, unknown, string]>([
    ["createRole", { message: "bad role" }, "bad role"],
    ["updateRole", { error: "worse" }, "worse"],
    ["createRole", 42, "Failed to create role"],
    ["updateRole", {}, "Failed to update role"],
    ["deleteUser", false, "Failed to delete user"],
    ["updateUserRoles", { ok: 1 }, "Failed to update user roles"],
  ])("%s failing with %j says %s", (mutation, reply, message) => {
    expect(readMutation(mutation, reply)).toEqual({ ok: false, message });
  });

  it("takes the result text from the reply's message, else the default", () => {
    expect(roleResultText("createRole", { role: "r", message: "made" })).toBe("made");
    expect(roleResultText("createRole", { role: "r" })).toBe("Role created successfully");
    expect(roleResultText("updateRole", { success: true })).toBe("Role updated successfully");
  });
});
