import { describe, expect, it } from "vitest";
import { initialsOf, profileUser } from "./profileMenu.ts";

describe("the profile button's initials", () => {
  it.each([
    ["the full name's first and last words", { id: "u1", fullName: "Ada King Lovelace", email: "ada@example.com" }, "AL"],
    ["one name's first two letters", { id: "u1", fullName: "Ada", email: "ada@example.com" }, "AD"],
    ["the e-mail when the account has no name", { id: "u1", fullName: "", email: "grace@example.com" }, "GR"],
    ["first and last name fields", { id: "u1", firstName: "Grace", lastName: "Hopper" }, "GH"],
    ["nothing without a profile", null, ""],
  ])("%s", (_, profile, initials) => {
    const user = profileUser(profile);
    expect(initialsOf(user.name, user.email)).toBe(initials);
  });

  it("takes names and addresses only when they are text", () => {
    expect(profileUser({ id: "u1", fullName: 42, email: ["x"] })).toEqual({ name: "", email: "" });
  });
});
