import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { TEXTS } from "../src/reports.js";
import { ORGANIZATION_TEXTS } from "../src/organization-caller.js";
import { bearer, Cloud, inOrganization, signedInAccount, type Account } from "./cloud.js";

// Reports are kept to their owner in the organisation the caller names.
let cloud: Cloud;

const account = (email: string) => signedInAccount(cloud, email);
const as = inOrganization;

let ada: Account;
let bob: Account;
beforeAll(async () => {
  cloud = await Cloud.start();
  ada = await account("ada@example.com");
  bob = await account("bob@example.com");
  // Bob also belongs to Ada's organisation.
  await cloud.control("POST", "/users/bob%40example.com/memberships", { organizationOf: "ada@example.com" });
});
afterAll(() => cloud.close());

describe("reports", () => {
  it("creates, reads, saves, renames and deletes the owner's report", async () => {
    const created = await cloud.api("POST", "/reports/blank", { name: "  Sales  ", description: "Q1", data_source_id: "ds1" }, as(ada));
    expect(created.status).toBe(200);
    const id = created.body.data.id as string;
    expect(created.body.data).toMatchObject({ _id: id, name: "Sales", description: "Q1", visualizations: [], canvas_layout: {} });
    expect(created.body.data.data_sources).toEqual([expect.objectContaining({ id: "ds1", is_primary: true })]);

    const layout = { v: 2, mode: "grid", cols: 12, rowHeight: 32, blocks: [{ i: "b1", x: 0, y: 0, w: 6, h: 7 }] };
    const blocks = [{ id: "b1", type: "bar", title: "Orders" }];
    const saved = await cloud.api("PUT", `/reports/${id}/configuration`, { visualizations: blocks, canvas_layout: layout, owner_id: "someone" }, as(ada));
    expect(saved.status).toBe(200);
    const read = (await cloud.api("GET", `/reports/${id}`, undefined, as(ada))).body.data;
    expect(read).toMatchObject({ visualizations: blocks, canvas_layout: layout, owner_id: expect.not.stringMatching("someone"), name: "Sales" });

    const renamed = await cloud.api("PUT", `/reports/${id}`, { name: "Revenue", description: "" }, as(ada));
    expect(renamed.body.data).toMatchObject({ name: "Revenue", description: "", visualizations: blocks });
    // The details form saves through the configuration route too.
    const detailed = await cloud.api("PUT", `/reports/${id}/configuration`, { name: "Margins", description: "Q2" }, as(ada));
    expect(detailed.body.data).toMatchObject({ name: "Margins", description: "Q2", visualizations: blocks });

    expect((await cloud.api("DELETE", `/reports/${id}`, undefined, as(ada))).body.success).toBe(true);
    expect((await cloud.api("GET", `/reports/${id}`, undefined, as(ada))).status).toBe(404);
    expect((await cloud.api("DELETE", `/reports/${id}`, undefined, as(ada))).status).toBe(404);
  });

  it("pages the owner's reports of the named organisation only", async () => {
    for (const name of ["one", "two", "three"]) await cloud.api("POST", "/reports/blank", { name }, as(bob, ada.ownOrg));
    await cloud.api("POST", "/reports/blank", { name: "elsewhere" }, as(bob));
    await cloud.api("POST", "/reports/blank", { name: "ada's" }, as(ada));

    const first = (await cloud.api("GET", "/reports/my-reports?page=1&limit=2", undefined, as(bob, ada.ownOrg))).body.data;
    expect(first.pagination).toEqual({ currentPage: 1, totalPages: 2, totalReports: 3, reportsPerPage: 2, hasNextPage: true, hasPrevPage: false });
    const second = (await cloud.api("GET", "/reports/my-reports?page=2&limit=2", undefined, as(bob, ada.ownOrg))).body.data;
    expect(second.pagination).toMatchObject({ currentPage: 2, hasNextPage: false, hasPrevPage: true });
    const names = [...first.reports, ...second.reports].map((report: { name: string }) => report.name).sort();
    expect(names).toEqual(["one", "three", "two"]);
    expect(first.reports[0]).toMatchObject({ visualizations: [], data_sources_count: 0, has_legacy_source: false });

    const own = (await cloud.api("GET", "/reports/my-reports", undefined, as(bob))).body.data;
    expect(own.reports.map((report: { name: string }) => report.name)).toEqual(["elsewhere"]);
  });

  it("keeps another member's report out of reach", async () => {
    const id = (await cloud.api("POST", "/reports/blank", { name: "private" }, as(ada))).body.data.id;
    for (const [method, path, body] of [
      ["GET", `/reports/${id}`, undefined],
      ["PUT", `/reports/${id}/configuration`, { visualizations: [] }],
      ["PUT", `/reports/${id}`, { name: "taken" }],
      ["DELETE", `/reports/${id}`, undefined],
    ] as const) {
      expect((await cloud.api(method, path, body, as(bob, ada.ownOrg))).status).toBe(404);
    }
    expect((await cloud.api("GET", `/reports/${id}`, undefined, as(ada))).body.data.name).toBe("private");
  });

  it("lists a report shared with a member apart from their own, with the sharer and the rights the share gives", async () => {
    const viewed = (await cloud.api("POST", "/reports/blank", { name: "shared to view" }, as(ada))).body.data.id as string;
    const edited = (await cloud.api("POST", "/reports/blank", { name: "shared to edit" }, as(ada))).body.data.id as string;
    await cloud.api("POST", `/share/${viewed}/users`, { users: [{ userId: bob.userId, permission: "view" }] }, as(ada));
    // an address share and a member share of one report: the stronger one counts
    await cloud.api("POST", `/share/${edited}/emails`, { emailShares: [{ email: "BOB@example.com", permission: "edit" }] }, as(ada));
    await cloud.api("POST", `/share/${edited}/users`, { users: [{ userId: bob.userId, permission: "view" }] }, as(ada));

    const list = (await cloud.api("GET", "/reports/my-reports", undefined, as(bob, ada.ownOrg))).body.data;
    expect(list.reports.map((report: { name: string }) => report.name)).not.toContain("shared to view");
    const shared = list.shared_reports as { id: string; name: string; permission: string; shared_by: string }[];
    expect(shared.filter((entry) => [viewed, edited].includes(entry.id)).map(({ name, permission, shared_by }) => [name, permission, shared_by])).toEqual([
      ["shared to edit", "edit", "ada"],
      ["shared to view", "view", "ada"],
    ]);
    // in his own organisation nothing of Ada's is listed
    const inOwn = (await cloud.api("GET", "/reports/my-reports", undefined, as(bob))).body.data;
    expect(inOwn.shared_reports.map((entry: { id: string }) => entry.id)).not.toContain(viewed);

    expect((await cloud.api("GET", `/reports/${viewed}`, undefined, as(bob, ada.ownOrg))).body.data.name).toBe("shared to view");
    expect((await cloud.api("PUT", `/reports/${viewed}/configuration`, { visualizations: [] }, as(bob, ada.ownOrg))).status).toBe(403);
    const saved = await cloud.api("PUT", `/reports/${edited}/configuration`, { visualizations: [{ id: "b1", type: "bar" }] }, as(bob, ada.ownOrg));
    expect(saved.status).toBe(200);
    expect((await cloud.api("GET", `/reports/${edited}`, undefined, as(ada))).body.data.visualizations).toEqual([{ id: "b1", type: "bar" }]);
    expect((await cloud.api("DELETE", `/reports/${edited}`, undefined, as(bob, ada.ownOrg))).status).toBe(403);
  });

  it.each([
    ["no organisation", (who: Account) => bearer(who.token), 400, ORGANIZATION_TEXTS.noOrganization],
    ["an organisation the caller is not in", (who: Account) => ({ ...bearer(who.token), "X-Organization-Id": bob.ownOrg }), 403, ORGANIZATION_TEXTS.notMember],
    ["no session", () => ({ "X-Organization-Id": ada.ownOrg }), 401, undefined],
  ])("refuses a caller with %s", async (_, headers, status, text) => {
    const answer = await cloud.api("GET", "/reports/my-reports", undefined, headers(ada));
    expect(answer.status).toBe(status);
    if (text) expect(answer.body.error).toBe(text);
  });

  it.each([
    ["POST", "/reports/blank", { name: "  " }, TEXTS.name],
    ["PUT", "/reports/{id}/configuration", { visualizations: {} }, TEXTS.visualizations],
    ["PUT", "/reports/{id}/configuration", { canvas_layout: [] }, TEXTS.layout],
  ])("%s %s refuses %j", async (method, path, body, text) => {
    const id = (await cloud.api("POST", "/reports/blank", { name: "target" }, as(ada))).body.data.id;
    const answer = await cloud.api(method, path.replace("{id}", id), body, as(ada));
    expect(answer.status).toBe(400);
    expect(answer.body.error).toBe(text);
  });

  it("creates a report for a data source only for the signed-in user", async () => {
    const made = await cloud.api("POST", "/reports/metadata", { uid: ada.userId, name: "Report — Orders" }, as(ada));
    expect(made.status).toBe(200);
    expect((await cloud.api("GET", `/reports/${made.body.data.id}`, undefined, as(ada))).body.data.name).toBe("Report — Orders");
    const forged = await cloud.api("POST", "/reports/metadata", { uid: bob.userId, name: "Forged" }, as(ada));
    expect(forged.status).toBe(403);
    expect(forged.body.error).toBe(TEXTS.identity);
  });
});
