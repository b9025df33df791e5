import { describe, expect, it } from "vitest";
import type { Share } from "../shareList.ts";
import { alreadySharedAddresses, duplicateNotice, emailShareProblem, memberShareProblem, parseEmails, planPublicLink, withoutAddresses, type PublicLinkChoice } from "./shareRules.ts";

describe("the e-mail tab's checks", () => {
  it.each([
    ["", "Please enter at least one email address"],
    [" , ,", "Please enter at least one email address"],
    ["a@b", "Invalid email(s): a@b"],
    ["ok@example.com, a@b, sp ace@example.com, @x.io", "Invalid email(s): a@b, sp ace@example.com, @x.io"],
    ["a@example.com, b@example.com, A@Example.com", "Duplicate email addresses found. Please remove duplicates."],
    ["a@example.com ,  b@example.org", null],
  ])("%j → %j", (text, problem) => {
    expect(emailShareProblem(parseEmails(text))).toBe(problem);
  });

  const shares: Share[] = [
    { id: "1", name: "g", email: "Guest@Example.org", permission: "view", type: "email", sharedAt: null, sharedBy: null },
    { id: "2", name: "m", email: "member@example.org", permission: "edit", type: "user", sharedAt: null, sharedBy: null },
  ];

  it("collects typed addresses that already have an e-mail share, whatever their case", () => {
    expect(alreadySharedAddresses(parseEmails("guest@example.org, member@example.org, new@example.org"), shares)).toEqual(["guest@example.org"]);
  });

  it.each([
    [["a@x.io"], { title: "Duplicate email detected", text: "The following email is already shared: a@x.io", remove: "Remove duplicate" }],
    [["a@x.io", "b@x.io"], { title: "Duplicate emails detected", text: "The following emails are already shared: a@x.io, b@x.io", remove: "Remove duplicates" }],
  ])("the duplicate notice for %j", (duplicates, expected) => {
    const notice = duplicateNotice(duplicates);
    expect(notice).toMatchObject(expected);
    expect(notice.hint).toBe(
      `Please remove the duplicate${duplicates.length > 1 ? "s" : ""} or update permissions in the "Currently shared with" section below.`,
    );
  });

  it("removing duplicates keeps the other addresses", () => {
    expect(withoutAddresses("Guest@example.org, new@example.org,other@example.org", ["guest@example.org"])).toBe("new@example.org, other@example.org");
  });
});

describe("the members tab's checks", () => {
  const self = new Set(["me"]);
  it.each([
    [[], "Please select at least one user"],
    [["me"], "Cannot share with yourself. Please select other users."],
    [["me", "bob"], null],
    [["bob"], null],
  ])("%j → %j", (selected, problem) => {
    expect(memberShareProblem(selected, self)).toBe(problem);
  });
});

describe("a public link change", () => {
  const base: PublicLinkChoice = { enabling: true, protection: false, typedPassword: "", hasPassword: false, permission: "view" };
  it.each<[string, Partial<PublicLinkChoice>, ReturnType<typeof planPublicLink>]>([
    ["open, view only", {}, { ok: true, enabled: true, permission: "view", password: undefined }],
    ["protected with three characters", { protection: true, typedPassword: "abc" }, { ok: false, error: "Password must be at least 4 characters" }],
    ["protected, nothing typed, no password yet", { protection: true }, { ok: false, error: "Password must be at least 4 characters" }],
    ["protected with four characters", { protection: true, typedPassword: "abcd" }, { ok: true, enabled: true, permission: "view", password: "abcd" }],
    ["protected with a short new password over an existing one", { protection: true, typedPassword: "ab", hasPassword: true }, { ok: false, error: "Password must be at least 4 characters" }],
    ["protected, existing password kept, edit", { protection: true, hasPassword: true, permission: "edit" }, { ok: true, enabled: true, permission: "edit", password: undefined }],
    ["edit without protection", { permission: "edit" }, { ok: false, error: "A password is required to enable edit on a public link" }],
    ["edit with an existing password but protection off", { permission: "edit", hasPassword: true }, { ok: false, error: "A password is required to enable edit on a public link" }],
    ["protection turned off over an existing password removes it", { hasPassword: true }, { ok: true, enabled: true, permission: "view", password: null }],
    ["disabling sends no password change", { enabling: false, hasPassword: true }, { ok: true, enabled: false, permission: "view", password: undefined }],
  ])("%s", (_name, choice, plan) => {
    expect(planPublicLink({ ...base, ...choice })).toEqual(plan);
  });
});
