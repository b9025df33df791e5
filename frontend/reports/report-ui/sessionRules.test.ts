import { describe, expect, it } from "vitest";
import { readTokenExpiry, readTokenSubject } from "../../app/shared/reports/tokenClaims.ts";
import { acceptsRefresh, readRefreshMessage } from "./credentialRefresh.ts";
import { safeRedirectPath } from "./safeRedirect.ts";
import { isTrustedActivityParent, parentTargetOrigin, trustedParentOrigin } from "./trustedParents.ts";

function token(payload: object): string {
  const part = Buffer.from(JSON.stringify(payload)).toString("base64url");
  return `h.${part}.s`;
}
const NOW = 1_000_000;

describe("readTokenExpiry", () => {
  it.each([
    [token({ exp: 123, sub: "u1" }), 123],
    ["not-a-token", 0],
    ["a.%%%.c", 0],
    [token({ exp: "soon" }), 0],
    ["", 0],
  ])("%s", (text, expiry) => {
    expect(readTokenExpiry(text)).toBe(expiry);
  });
  it("reads the subject", () => expect(readTokenSubject(token({ sub: "user-7" }))).toBe("user-7"));
});

describe("safeRedirectPath", () => {
  it.each([
    ["/reports/?reportId=a b&c", "/reports/?reportId=a b&c"],
    ["/reports/viewer", "/reports/viewer"],
    ["javascript:alert(1)", "/"],
    ["//evil.example", "/"],
    ["/\\evil.example", "/"],
    ["https://evil.example", "/"],
    ["reports", "/"],
    ["", "/"],
  ])("%s -> %s", (given, expected) => {
    expect(safeRedirectPath(given)).toBe(expected);
  });
});

describe("credential refresh from the parent", () => {
  const fresh = token({ exp: NOW + 3600 });
  const message = { type: "tarnwick:report-auth-refresh", version: 1, token: fresh, orgId: "o1", salesChannel: "desktop" };

  it.each([
    ["a wrong version", { ...message, version: 2 }],
    ["an empty organisation", { ...message, orgId: "" }],
    ["a token that is no text", { ...message, token: 5 }],
    ["an unknown channel", { ...message, salesChannel: "mobile" }],
    ["another type", { ...message, type: "tarnwick:report-ready" }],
  ])("ignores %s", (_name, data) => {
    expect(readRefreshMessage(data)).toBeNull();
  });

  it.each([
    ["a new token", { token: fresh, orgId: "o1" }, { token: token({ exp: NOW + 60 }), orgId: "o1" }, true],
    ["a token within 15 s of expiry", { token: token({ exp: NOW + 15 }), orgId: "o1" }, { token: "", orgId: "" }, false],
    ["the same token and organisation", { token: fresh, orgId: "o1" }, { token: fresh, orgId: "o1" }, false],
    ["an earlier expiry for the same organisation", { token: token({ exp: NOW + 100 }), orgId: "o1" }, { token: fresh, orgId: "o1" }, false],
    ["an earlier expiry for another organisation", { token: token({ exp: NOW + 100 }), orgId: "o2" }, { token: fresh, orgId: "o1" }, true],
  ])("%s: %s", (_name, incoming, stored, accepted) => {
    expect(acceptsRefresh({ ...incoming, salesChannel: "desktop" }, stored, NOW)).toBe(accepted);
  });
});

describe("isTrustedActivityParent", () => {
  it.each([
    ["app://localhost", "app://reports", true],
    ["null", "app://reports", false],
    ["app://reports", "app://reports", false],
    ["http://127.0.0.1:5000", "app://reports", false],
    ["https://app.tarnwick.invalid", "app://reports", false],
    ["https://app.tarnwick.invalid", "https://reports.tarnwick.invalid", true],
    ["null", "https://reports.tarnwick.invalid", false],
    ["https://evil.example", "https://reports.tarnwick.invalid", false],
  ])("%s framing %s: %s", (origin, own, trusted) => {
    expect(isTrustedActivityParent(origin, "", own)).toBe(trusted);
  });
  it("takes the extra list on the web", () => {
    expect(isTrustedActivityParent("https://extra.example", " , https://extra.example ", "https://reports.tarnwick.invalid")).toBe(true);
  });
  it("posts to the main page's exact origin in the desktop", () => {
    expect(parentTargetOrigin("app://reports")).toBe("app://localhost");
  });
  it.each([
    ["the desktop frame: the main page, whatever is reported", "app://reports", "https://evil.example", "app://localhost"],
    ["the web: a trusted embedding page", "https://reports.tarnwick.invalid", "https://app.tarnwick.invalid", "https://app.tarnwick.invalid"],
    ["the web: an unknown embedding page", "https://reports.tarnwick.invalid", "https://evil.example", null],
    ["the web: an opaque embedding page", "https://reports.tarnwick.invalid", "null", null],
    ["the web: nothing reported", "https://reports.tarnwick.invalid", "", null],
  ])("trusted parent origin, %s", (_name, own, reported, expected) => {
    expect(trustedParentOrigin(own, reported)).toBe(expected);
  });
});
