import { describe, expect, it } from "vitest";
import { enhanceShares, publicShareStatus, teamMember, toggleOutcome } from "./reportShares.ts";

describe("share views", () => {
  it("lists user and e-mail shares in one list with the list's fallbacks", () => {
    const view = enhanceShares({
      success: true,
      data: {
        userShares: [
          { _id: "s1", targetUser: { fullName: "Ada Lovelace", email: "ada@example.com" }, permission: "edit", sharedAt: "t1", sharedBy: "u0" },
          { id: "s2", targetUser: { name: "Grace" }, name: "ignored" },
          { id: "s3", name: "From the share" },
          { id: "s4" },
        ],
        emailShares: [
          { _id: "e1", targetEmail: "bob@corp.example", permission: "view" },
          { id: "e2", email: "@odd" },
          { id: "e3" },
        ],
        totalShares: 7,
      },
    });
    expect(view.shares.map(({ id, name, email, permission, type }) => [id, name, email, permission, type])).toEqual([
      ["s1", "Ada Lovelace", "ada@example.com", "edit", "user"],
      ["s2", "Grace", "No email", "view", "user"],
      ["s3", "From the share", "No email", "view", "user"],
      ["s4", "Unknown User", "No email", "view", "user"],
      ["e1", "bob", "bob@corp.example", "view", "email"],
      ["e2", "External User", "@odd", "view", "email"],
      ["e3", "External User", "No email", "view", "email"],
    ]);
    expect(view).toMatchObject({ totalShares: 7, publicShare: null, hasPublicShare: false });
    expect(view.shares[0]).toMatchObject({ sharedAt: "t1", sharedBy: "u0" });
  });

  it("reads the public link and its status with defaults", () => {
    const withLink = enhanceShares({
      data: { publicShare: { _id: "p1", shareToken: "tok", permission: "view", isActive: true }, publicShareUrl: "https://x.example/p/tok" },
    });
    expect(withLink.publicShare).toMatchObject({ id: "p1", shareUrl: "https://x.example/p/tok", accessCount: 0 });
    expect(withLink.totalShares).toBe(0);
    expect(publicShareStatus(withLink)).toEqual({
      hasPublicShare: true,
      publicShare: withLink.publicShare,
      publicUrl: "https://x.example/p/tok",
      permission: "view",
      expiresAt: undefined,
      accessCount: 0,
      isActive: true,
    });
    expect(publicShareStatus(enhanceShares({}))).toMatchObject({ hasPublicShare: false, accessCount: 0, isActive: false });
  });

  it.each([
    [{ success: true, data: { shareUrl: "u", publicShare: { id: "p" }, extra: 1 } }, true, { success: true, data: { shareUrl: "u", publicShare: { id: "p" } } }],
    [{ success: true, data: {} }, false, { success: true, message: "Public sharing disabled" }],
    [{ success: true, data: {} }, true, { success: true, data: {} }],
    [{ success: false, error: "no" }, true, { success: false, error: "no" }],
  ])("a public link change answered %j (enabled %s)", (reply, enabled, outcome) => {
    expect(toggleOutcome(reply, enabled)).toEqual(outcome);
  });

  it("maps a member from either naming", () => {
    expect(teamMember({ userId: "u1", fullName: "Ada", email: "a@x", role: "owner", status: "active" })).toEqual({
      id: "u1", name: "Ada", email: "a@x", role: "owner", avatar: undefined, isSelf: false, status: "active",
    });
    expect(teamMember({ id: "u2", name: "Bob", isSelf: true })).toMatchObject({ id: "u2", name: "Bob", isSelf: true });
  });
});
