import { afterEach, describe, expect, it, vi } from "vitest";
import { coercePermission, mergeShares, normalizeShare, SHARE_LIST_TEXTS, type Share } from "./shareList.ts";

afterEach(() => vi.restoreAllMocks());

describe("coercePermission", () => {
  it.each([
    ["edit", "edit", false],
    ["view", "view", false],
    [undefined, "view", false],
    ["owner", "view", true],
    ["EDIT", "view", true],
  ])("%s → %s", (value, expected, warns) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(coercePermission(value)).toBe(expected);
    if (warns) expect(warn).toHaveBeenCalledWith(SHARE_LIST_TEXTS.unexpectedPermission, value);
    else expect(warn).not.toHaveBeenCalled();
  });
});

describe("normalizeShare", () => {
  it.each([
    ["a member share", { _id: "s1", targetUser: { fullName: "Bob", email: "bob@x.org" }, permission: "edit" }, { id: "s1", name: "Bob", email: "bob@x.org", type: "user", permission: "edit" }],
    ["an e-mail share without a type", { id: "s2", targetEmail: "guest@x.org" }, { id: "s2", name: "guest", email: "guest@x.org", type: "email", permission: "view" }],
    ["a typed e-mail share without an address", { id: "s3", shareType: "email" }, { id: "s3", name: "External User", email: "", type: "email" }],
    ["a member share without a name or address", { id: "s4", targetUser: {} }, { id: "s4", name: "Unknown User", email: "", type: "user" }],
    ["an owner permission", { id: "s5", targetUser: { name: "Al" }, permission: "owner" }, { id: "s5", name: "Al", permission: "view" }],
  ])("shapes %s", (_case, entry, expected) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(normalizeShare(entry)).toMatchObject(expected);
  });

  it("drops an entry without an id", () => {
    expect(normalizeShare({ targetEmail: "a@b.org" })).toBeNull();
  });
});

describe("mergeShares", () => {
  const share = (id: string, permission: "view" | "edit" = "view"): Share => ({ id, name: id, email: `${id}@x.org`, permission, type: "user", sharedAt: null, sharedBy: null });

  it("replaces same-id entries in place and appends the new ones", () => {
    const merged = mergeShares([share("a"), share("b"), share("c")], [share("b", "edit"), share("d")]);
    expect(merged.map((s) => `${s.id}:${s.permission}`)).toEqual(["a:view", "b:edit", "c:view", "d:view"]);
  });
});
