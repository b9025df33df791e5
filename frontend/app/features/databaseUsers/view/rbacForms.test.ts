import { describe, expect, it } from "vitest";
import { pagerItems, roleBadge, roleFormError, userFormError, type RoleForm } from "./rbacForms.ts";

const show = (current: number, pages: number) =>
  pagerItems(current, pages)
    .map((item) => (item.kind === "gap" ? "…" : String(item.page)))
    .join(" ");

describe("pagerItems", () => {
  it.each([
    [5, 8, "1 … 4 5 6 … 8"],
    [1, 8, "1 2 … 8"],
    [2, 8, "1 2 3 … 8"],
    [3, 8, "1 2 3 4 … 8"],
    [7, 8, "1 … 6 7 8"],
    [8, 8, "1 … 7 8"],
    [4, 7, "1 2 3 4 5 6 7"],
    [1, 1, "1"],
  ])("page %i of %i shows %s", (current, pages, shown) => {
    expect(show(current, pages)).toBe(shown);
  });
});

describe("roleFormError", () => {
  const good: RoleForm = {
    role: "reader",
    privileges: [{ resource: { db: "shop" }, actions: ["find"] }],
    roles: [{ role: "read", db: "shop" }],
  };
  it.each<[string, RoleForm, string | null]>([
    ["a complete form", good, null],
    ["a blank name, first of all", { ...good, role: "  ", privileges: [{ resource: { db: "shop" }, actions: [] }] }, "Role name is required"],
    [
      "the second privilege without actions",
      { ...good, privileges: [good.privileges[0]!, { resource: { db: "shop" }, actions: [] }] },
      "Privilege #2 must have at least one action",
    ],
    ["an inherited row without a role", { ...good, roles: [{ role: "", db: "shop" }] }, "Inherited role #1 must specify both role name and database"],
    ["no privileges at all", { ...good, privileges: [] }, null],
  ])("%s", (_, form, error) => {
    expect(roleFormError(form)).toBe(error);
  });
});

describe("userFormError", () => {
  it.each([
    ["no name", { user: "", password: "p", roles: [] }, true, "Username is required"],
    ["no password", { user: "u", password: "", roles: [] }, true, "Password is required"],
    ["a row without its role", { user: "u", password: "p", roles: [{ role: "", db: "app" }] }, true, "Role #1 must specify both role name and database"],
    ["editing needs no name or password", { user: "", password: "", roles: [{ role: "read", db: "app" }] }, false, null],
  ])("%s", (_, form, creating, error) => {
    expect(userFormError(form, creating)).toBe(error);
  });
});

it("names a role of another database with it", () => {
  expect(roleBadge({ role: "read", db: "app" }, "app")).toBe("read");
  expect(roleBadge({ role: "read", db: "shop" }, "app")).toBe("shop.read");
});
