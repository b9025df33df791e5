import { describe, expect, it } from "vitest";
import { buildReportAuthUrl, isReportAppUrl, upkeptReportAddress, withoutToken, withReportCredentials, type ReportLinkContext } from "./reportLinks.ts";

const desktop: ReportLinkContext = { channel: "desktop", pageUrl: "app://localhost/dashboard" };
const web: ReportLinkContext = { channel: "web", pageUrl: "https://app.tarnwick.invalid/dashboard" };

describe("buildReportAuthUrl", () => {
  it("puts the keys in order on the report origin, encoding the redirect twice", () => {
    const url = buildReportAuthUrl(
      { token: "t.k", orgId: "org 1", theme: "dark", redirect: "/reports/?reportId=a b&c", extraParams: { reportId: "r1", empty: "" } },
      desktop,
    );
    expect(url).toBe(
      "app://reports/reports/auth?token=t.k&orgId=org+1&theme=dark&sc=desktop&redirect=%252Freports%252F%253FreportId%253Da%2520b%2526c&reportId=r1",
    );
    // The report page's query parsing decodes once, the page once more.
    const redirect = new URL(url).searchParams.get("redirect") ?? "";
    expect(decodeURIComponent(redirect)).toBe("/reports/?reportId=a b&c");
  });

  it("carries no token key without a token, and the token in the path on the web", () => {
    expect(buildReportAuthUrl({ orgId: "o", theme: "light" }, desktop)).toBe("app://reports/reports/auth?orgId=o&theme=light&sc=desktop");
    expect(buildReportAuthUrl({ token: "a/b", orgId: "o", theme: "light" }, web)).toBe(
      "https://reports.tarnwick.invalid/auth/a%2Fb?orgId=o&theme=light&sc=web",
    );
  });
});

describe("isReportAppUrl", () => {
  it.each([
    ["app://reports/reports/auth?x=1", true],
    ["app://reports/reports/", true],
    ["app://reports/", false],
    ["app://localhost/reports/auth", false],
    ["/reports/auth", false],
    ["javascript:/reports/x", false],
    ["app://reports.evil/reports/", false],
    ["https://reports.tarnwick.invalid/reports/", false],
    ["http://[junk", false],
    ["", false],
  ])("%s in the desktop: %s", (address, expected) => {
    expect(isReportAppUrl(address, desktop)).toBe(expected);
  });

  it("accepts any path of the hosted site on the web", () => {
    expect(isReportAppUrl("https://reports.tarnwick.invalid/auth/t", web)).toBe(true);
    expect(isReportAppUrl("javascript:/reports/x", web)).toBe(false);
  });
});

describe("withReportCredentials", () => {
  const auth = "app://reports/reports/auth?orgId=&theme=light&sc=desktop";
  it.each([
    ["sets the token on the sign-in page", auth, "tok", "o1", "app://reports/reports/auth?orgId=o1&theme=light&sc=desktop&token=tok"],
    ["only sets orgId elsewhere", "app://reports/reports/viewer?x=1", "tok", "o1", "app://reports/reports/viewer?x=1&orgId=o1"],
    ["leaves it without an organisation", auth, "tok", "", auth],
    ["leaves it without a token", auth, null, "o1", auth],
    ["leaves foreign addresses alone", "https://evil.example/reports/auth", "tok", "o1", "https://evil.example/reports/auth"],
  ])("%s", (_name, address, token, org, expected) => {
    expect(withReportCredentials(address, token, org, desktop)).toBe(expected);
  });
});

describe("address upkeep", () => {
  it("follows the theme, keeps the organisation and never stores the token", () => {
    const kept = "app://reports/reports/auth?orgId=o1&theme=light&sc=desktop";
    const framed = upkeptReportAddress(kept, { theme: "dark", orgId: "o2", token: "tok" }, desktop);
    expect(new URL(framed).searchParams.get("theme")).toBe("dark");
    expect(new URL(framed).searchParams.get("orgId")).toBe("o2");
    expect(new URL(framed).searchParams.get("token")).toBe("tok");
    expect(withoutToken(framed, desktop)).not.toContain("token=");
  });
});
