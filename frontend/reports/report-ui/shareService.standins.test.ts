// @vitest-environment happy-dom
// The share service over the real reports client and the cloud stand-in: shares change on
// the service, failures come back as values, and the log never carries a link, token or password.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudStandin, type CloudStandin } from "../../testKit/cloudStandin.ts";
import { reportAuthConfig } from "./reportAuthConfig.ts";
import { ReportsApiService } from "./reportsApi.ts";
import { SHARE_SERVICE_TEXTS, ShareService } from "./shareService.ts";
import { reportOwnerSession } from "./testing/reportOwnerSession.ts";

const EMAIL = "ada@example.com";
const PASSWORD = "correct horse battery";
const DESKTOP = { "X-Client-Type": "desktop", "X-Client-Platform": "linux", "Content-Type": "application/json" };

let cloud: CloudStandin;
let token = "";
let orgId = "";

const signIn = (email: string) => reportOwnerSession(cloud, email, PASSWORD);

function configure(withToken = token) {
  reportAuthConfig.clear();
  expect(reportAuthConfig.set({ endpoint: `${cloud.url}/api/v1`, token: withToken, orgId, salesChannel: "web" })).toBe(true);
}

beforeAll(async () => {
  cloud = await startCloudStandin();
  await cloud.seedUser(EMAIL, PASSWORD);
  ({ token, orgId } = await signIn(EMAIL));
});
afterAll(async () => {
  await cloud?.stop();
});
beforeEach(async () => {
  await cloud.control("DELETE", "/requests").catch(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
  reportAuthConfig.clear();
});

describe("sharing a report through the share service against the cloud stand-in", () => {
  const BOB = "bob@example.com";
  let bobId = "";
  beforeAll(async () => {
    bobId = (await cloud.seedUser(BOB, PASSWORD)).id;
    await cloud.control("POST", `/users/${encodeURIComponent(BOB)}/memberships`, { organizationOf: EMAIL });
  });

  /** Every console line the service writes, as one text per line. */
  function captureLog() {
    const lines: string[] = [];
    for (const level of ["info", "warn", "error", "log"] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void lines.push(args.map((arg) => (typeof arg === "string" ? arg : JSON.stringify(arg))).join(" ")));
    }
    return lines;
  }

  it("shares with a member, an address and a public link, changes and removes them, and logs no link, token or password", async () => {
    configure();
    const api = new ReportsApiService();
    const service = new ShareService(api);
    const lines = captureLog();
    const reportId = ((await api.createBlankReport("Shared")).data as { id: string }).id;

    const withBob = await service.shareReport(reportId, { type: "users", users: [{ userId: bobId }] });
    expect(withBob).toMatchObject({ success: true, data: { shares: [expect.objectContaining({ permission: "view" })] } });
    expect(await service.shareReport(reportId, { type: "emails", emailShares: [{ email: "guest@example.org", permission: "edit" }] })).toMatchObject({ success: true });

    const on = await service.togglePublicShare(reportId, true, "edit", "2030-01-01T00:00:00Z", "s3cr");
    expect(on.success).toBe(true);
    const { shareUrl, publicShare } = on.data as { shareUrl: string; publicShare: { shareToken: string; hasPassword: boolean } };
    expect(shareUrl).toContain(publicShare.shareToken);
    expect(publicShare.hasPassword).toBe(true);
    expect(await service.getPublicShareStatus(reportId)).toMatchObject({ success: true, hasPublicShare: true, publicUrl: shareUrl, isActive: true });

    const loaded = await service.loadReportShares(reportId);
    expect(loaded).toMatchObject({ success: true, totalShares: 2 });
    const shares = loaded.shares as { id: string; email: string; type: string; permission: string }[];
    expect(shares.map((share) => `${share.type} ${share.email} ${share.permission}`)).toEqual(["user bob@example.com view", "email guest@example.org edit"]);

    expect(await service.updateSharePermission(reportId, shares[0]!.id, "edit")).toMatchObject({ success: true, data: { permission: "edit" } });
    expect(await service.removeShare(reportId, shares[1]!.id)).toMatchObject({ success: true });
    expect(await service.loadReportShares(reportId)).toMatchObject({ totalShares: 1, shares: [expect.objectContaining({ permission: "edit" })] });

    const found = await service.getOrganizationMembers("BOB");
    expect(found).toMatchObject({ success: true, members: [expect.objectContaining({ email: BOB })], pagination: expect.objectContaining({ totalMembers: 1 }) });

    expect(lines.some((line) => line.startsWith(`${SHARE_SERVICE_TEXTS.logPrefix}togglePublicShare succeeded`) && line.includes('"password":"present"'))).toBe(true);
    for (const line of lines) {
      expect(line).not.toContain(shareUrl);
      expect(line).not.toContain(publicShare.shareToken);
      expect(line).not.toContain("s3cr");
    }
  });

  it.each([
    ["an unsupported type", { type: "fax" }, "Unsupported share type: fax"],
    ["users without a list", { type: "users" }, SHARE_SERVICE_TEXTS.usersRequired],
    ["e-mails without a list", { type: "emails" }, SHARE_SERVICE_TEXTS.emailsRequired],
  ])("answers a failure for %s without sending anything", async (_case, request, error) => {
    configure();
    captureLog();
    const service = new ShareService(new ReportsApiService());
    expect(await service.shareReport("any", request)).toEqual({ success: false, error });
    expect((await cloud.requests()).filter((r) => r.path.startsWith("/api/v1/share/"))).toEqual([]);
  });

  it("answers the service's refusal as a failure and never throws", async () => {
    configure();
    captureLog();
    const service = new ShareService(new ReportsApiService());
    expect(await service.removeShare("no-such-report", "no-such-share")).toEqual({ success: false, error: "Report not found" });
    expect(await service.shareReport("no-such-report", { type: "users", users: [{ userId: bobId }] })).toEqual({ success: false, error: "Report not found" });
    expect(await service.togglePublicShare("no-such-report", true, "view", undefined, "abc")).toMatchObject({ success: false });
  });

  it("lets the grantee read the shared report but refuses the grantee's save", async () => {
    configure();
    const owner = new ReportsApiService();
    const reportId = ((await owner.createBlankReport("For Bob")).data as { id: string }).id;
    await owner.shareWithUsers(reportId, [{ userId: bobId, permission: "view" }]);

    const login = await fetch(`${cloud.url}/api/v1/auth/login`, { method: "POST", headers: DESKTOP, body: JSON.stringify({ email: BOB, password: PASSWORD }) });
    const bobToken = ((await login.json()) as { data: { token: string } }).data.token;
    configure(bobToken);
    const grantee = new ReportsApiService();
    expect(((await grantee.getReport(reportId)).data as { name: string }).name).toBe("For Bob");
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(grantee.updateReportConfiguration(reportId, { visualizations: [] })).rejects.toMatchObject({ status: 403 });
  });
});
