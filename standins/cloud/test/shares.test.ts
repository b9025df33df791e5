import Database from "better-sqlite3";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { TEXTS as REPORT_TEXTS } from "../src/reports.js";
import { SHARE_TEXTS } from "../src/shares.js";
import { Cloud, inOrganization as as, signedInAccount, type Account } from "./cloud.js";

// Report shares: only the owner changes them; grantees read the report but cannot save it;
// a public link's password is never kept or answered in the clear.
let cloud: Cloud;
let ada: Account;
let bob: Account;
let eve: Account;
let reportId: string;

beforeAll(async () => {
  cloud = await Cloud.start();
  ada = await signedInAccount(cloud, "ada@example.com");
  bob = await signedInAccount(cloud, "bob@example.com");
  eve = await signedInAccount(cloud, "eve@example.com");
  await cloud.control("POST", "/users/bob%40example.com/memberships", { organizationOf: "ada@example.com" });
  reportId = (await cloud.api("POST", "/reports/blank", { name: "Sales" }, as(ada))).body.data.id;
});
afterAll(() => cloud.close());

const shares = async () => (await cloud.api("GET", `/share/${reportId}/shares`, undefined, as(ada))).body.data;

describe("report shares", () => {
  it("shares with a member and an address, lists them, changes and removes them", async () => {
    const users = await cloud.api("POST", `/share/${reportId}/users`, { users: [{ userId: bob.userId, permission: "edit" }] }, as(ada));
    expect(users.status).toBe(200);
    expect(users.body.data.shares).toEqual([expect.objectContaining({ permission: "edit", targetUser: expect.objectContaining({ email: "bob@example.com" }) })]);
    const emails = await cloud.api("POST", `/share/${reportId}/emails`, { emailShares: [{ email: "Guest@Example.org" }] }, as(ada));
    expect(emails.body.data.shares).toEqual([expect.objectContaining({ permission: "view", targetEmail: "guest@example.org" })]);
    // Sharing again with the same address changes the share instead of adding one.
    await cloud.api("POST", `/share/${reportId}/emails`, { emailShares: [{ email: "guest@example.org", permission: "edit" }] }, as(ada));

    const listed = await shares();
    expect(listed).toMatchObject({ totalShares: 2, publicShare: null, publicShareUrl: null });
    expect(listed.emailShares).toEqual([expect.objectContaining({ targetEmail: "guest@example.org", permission: "edit" })]);
    const userShare = listed.userShares[0].id as string;

    expect((await cloud.api("PUT", `/share/${reportId}/${userShare}/permission`, { permission: "view" }, as(ada))).body.data.permission).toBe("view");
    expect((await cloud.api("PUT", `/share/${reportId}/${userShare}/permission`, { permission: "owner" }, as(ada))).status).toBe(400);
    expect((await cloud.api("DELETE", `/share/${reportId}/${userShare}`, undefined, as(ada))).status).toBe(200);
    expect((await cloud.api("DELETE", `/share/${reportId}/${userShare}`, undefined, as(ada))).body.error).toBe(SHARE_TEXTS.shareNotFound);
    expect((await shares()).totalShares).toBe(1);
  });

  it.each([
    ["no users", "users", {}, SHARE_TEXTS.users],
    ["the owner", "users", { users: [{ userId: "SELF" }] }, SHARE_TEXTS.self],
    ["a user outside the organisation", "users", { users: [{ userId: "EVE" }] }, SHARE_TEXTS.notMember],
    ["no addresses", "emails", { emailShares: [] }, SHARE_TEXTS.emails],
    ["an address without a domain dot", "emails", { emailShares: [{ email: "a@b" }] }, undefined],
  ])("refuses sharing with %s", async (_case, kind, input, message) => {
    const text = JSON.stringify(input).replace("SELF", ada.userId).replace("EVE", eve.userId);
    const answer = await cloud.api("POST", `/share/${reportId}/${kind}`, JSON.parse(text), as(ada));
    expect(answer.status).toBe(400);
    if (message) expect(answer.body.error).toBe(message);
  });

  it("lets only the owner read or change shares", async () => {
    await cloud.api("POST", `/share/${reportId}/users`, { users: [{ userId: bob.userId }] }, as(ada));
    for (const [method, path, input] of [
      ["GET", "/shares", undefined],
      ["POST", "/users", { users: [{ userId: bob.userId }] }],
      ["POST", "/emails", { emailShares: [{ email: "x@example.org" }] }],
      ["PUT", "/public", { enabled: true }],
    ] as const) {
      const answer = await cloud.api(method, `/share/${reportId}${path}`, input, as(bob, ada.ownOrg));
      expect(answer.status, `${method} ${path}`).toBe(404);
    }
  });

  it("lets a grantee read the report but not save, rename or delete it", async () => {
    await cloud.api("POST", `/share/${reportId}/users`, { users: [{ userId: bob.userId }] }, as(ada));
    const read = await cloud.api("GET", `/reports/${reportId}`, undefined, as(bob, ada.ownOrg));
    expect(read.status).toBe(200);
    expect(read.body.data).toMatchObject({ id: reportId, name: "Sales", owner_id: ada.userId });
    for (const [method, path] of [["PUT", "/configuration"], ["PUT", ""], ["DELETE", ""]] as const) {
      const answer = await cloud.api(method, `/reports/${reportId}${path}`, method === "PUT" ? { name: "Mine", visualizations: [] } : undefined, as(bob, ada.ownOrg));
      expect(answer.status, `${method} ${path}`).toBe(403);
      expect(answer.body.error).toBe(REPORT_TEXTS.readOnly);
    }
    expect((await cloud.api("GET", `/reports/${reportId}`, undefined, as(ada))).body.data.name).toBe("Sales");
    // Someone with no share finds nothing.
    expect((await cloud.api("GET", `/reports/${reportId}`, undefined, as(eve))).status).toBe(404);
  });

  it("lets an address share's holder read the report from their own organisation", async () => {
    await cloud.api("POST", `/share/${reportId}/emails`, { emailShares: [{ email: "EVE@example.com" }] }, as(ada));
    const read = await cloud.api("GET", `/reports/${reportId}`, undefined, as(eve));
    expect(read.status).toBe(200);
    expect((await cloud.api("PUT", `/reports/${reportId}/configuration`, { visualizations: [] }, as(eve))).status).toBe(403);
  });

  it("keeps a public link's password as a salted hash and never answers it", async () => {
    expect((await cloud.api("PUT", `/share/${reportId}/public`, { enabled: true, password: "abc" }, as(ada))).body.error).toBe(SHARE_TEXTS.passwordShort);
    expect((await cloud.api("PUT", `/share/${reportId}/public`, { enabled: true, permission: "edit" }, as(ada))).body.error).toBe(SHARE_TEXTS.editNeedsPassword);

    const on = await cloud.api("PUT", `/share/${reportId}/public`, { enabled: true, permission: "edit", password: "s3cr", expiresAt: "2030-01-01T00:00:00Z" }, as(ada));
    expect(on.status).toBe(200);
    const { shareUrl, publicShare } = on.body.data;
    expect(shareUrl).toBe(`${cloud.url}/reports/viewer?share=${publicShare.shareToken}`);
    expect(publicShare).toMatchObject({ permission: "edit", hasPassword: true, isActive: true, accessCount: 0, expiresAt: "2030-01-01T00:00:00.000Z" });
    expect(JSON.stringify(on.body)).not.toContain("s3cr");

    const listed = await shares();
    expect(listed.publicShareUrl).toBe(shareUrl);
    expect(JSON.stringify(listed)).not.toMatch(/s3cr|scrypt|password_?hash/i);

    const db = new Database(cloud.server.databaseFile, { readonly: true });
    const stored = db.prepare("SELECT password_hash FROM report_shares WHERE kind = 'public'").get() as { password_hash: string };
    db.close();
    expect(stored.password_hash).toMatch(/^\$scrypt\$N=\d+,r=8,p=1\$[^$]+\$[^$]+$/);
    expect(stored.password_hash).not.toContain("s3cr");

    // Leaving the password out keeps it; the token stays across changes; null removes it.
    const kept = await cloud.api("PUT", `/share/${reportId}/public`, { enabled: true, permission: "edit" }, as(ada));
    expect(kept.body.data.publicShare).toMatchObject({ hasPassword: true, shareToken: publicShare.shareToken });
    expect((await cloud.api("PUT", `/share/${reportId}/public`, { enabled: true, permission: "edit", password: null }, as(ada))).status).toBe(400);

    expect((await cloud.api("PUT", `/share/${reportId}/public`, { enabled: false }, as(ada))).status).toBe(200);
    expect(await shares()).toMatchObject({ publicShare: null, publicShareUrl: null });
  });
});

describe("organisation members", () => {
  it("pages and searches the members, keeping each member's fields", async () => {
    const page = async (query: string) => (await cloud.api("GET", `/teams/members?${query}`, undefined, as(ada))).body.data;
    const all = await page("");
    expect(all.members.map((m: { email: string }) => m.email).sort()).toEqual(["ada@example.com", "bob@example.com"]);
    expect(all.members[0]).toEqual(expect.objectContaining({ userId: expect.any(String), fullName: expect.any(String), role: expect.any(String), status: "active" }));
    expect((await page("page=2&limit=1")).pagination).toEqual({ currentPage: 2, totalPages: 2, totalMembers: 2, limit: 1, hasNextPage: false, hasPrevPage: true });
    const found = await page("search=BOB&page=1&limit=50");
    expect(found.members.map((m: { email: string }) => m.email)).toEqual(["bob@example.com"]);
    expect(found.pagination).toMatchObject({ totalMembers: 1, totalPages: 1 });
  });
});

