// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installCloudPage, type CloudPage } from "../../../testKit/cloudPage.ts";
import * as client from "../../shared/cloud/client.ts";
import { ApiRequestError } from "../../shared/cloud/errors.ts";
import { storeAccessToken } from "../../shared/cloud/tokenStores.ts";
import { NOTICE_TEXTS, SIGNED_OUT_NOTICE_KEY, signInNotices } from "./notices.ts";
import { MAX_TIMER_MS, jwtExpiry, sessionKeeper, signOutCleanup } from "./sessionKeeper.ts";

const NOW = Date.UTC(2026, 11, 15, 12, 0, 0);

function base64url(text: string): string {
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function tokenExpiringIn(ms: number): string {
  return `${base64url('{"alg":"HS256"}')}.${base64url(JSON.stringify({ sub: "u1", exp: (NOW + ms) / 1000 }))}.sig`;
}

describe("jwtExpiry", () => {
  it.each([
    ["two parts", "a.b", null],
    ["four parts", "a.b.c.d", null],
    ["a payload that is no base64 JSON", "a.!!!.c", null],
    ["no exp", `x.${base64url('{"sub":"u"}')}.y`, null],
    ["a text exp", `x.${base64url('{"exp":"1700000000"}')}.y`, null],
    ["a numeric exp", `x.${base64url('{"exp":1700000000}')}.y`, 1700000000],
    // "?>" encodes to "Pz4" in base64, whose url form needs no change; ">>>" gives "Pj4-" with a "-".
    ["url-safe characters and no padding", `x.${base64url('{"n":">>>","exp":5}')}.y`, 5],
    ["nothing", null, null],
  ])("%s", (_, token, expected) => {
    expect(jwtExpiry(token)).toBe(expected);
  });
});

describe("the session keeper", () => {
  let page: CloudPage;
  beforeEach(() => {
    vi.useFakeTimers({ now: NOW });
    page = installCloudPage();
  });
  afterEach(() => {
    page.uninstall();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("renews at once a token that expires within the minute", async () => {
    storeAccessToken(tokenExpiringIn(30_000));
    const refresh = vi.spyOn(client, "refreshSession").mockResolvedValue(tokenExpiringIn(900_000));
    sessionKeeper.start(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("plans a three-day token's renewal in one-day steps", async () => {
    storeAccessToken(tokenExpiringIn(3 * 86_400_000));
    const refresh = vi.spyOn(client, "refreshSession").mockResolvedValue("unused");
    sessionKeeper.start(0);
    expect(sessionKeeper.getStatus()).toMatchObject({ hasRefreshTimer: true, nextRefreshInMs: 3 * 86_400_000 - 60_000 });
    await vi.advanceTimersByTimeAsync(MAX_TIMER_MS);
    expect(refresh).not.toHaveBeenCalled();
    expect(sessionKeeper.getStatus()).toMatchObject({ hasRefreshTimer: true, nextRefreshInMs: 2 * 86_400_000 - 60_000 });
  });

  it("plans nothing for a token without an expiry", () => {
    storeAccessToken("opaque-token");
    sessionKeeper.start(0);
    expect(sessionKeeper.getStatus()).toMatchObject({ started: true, hasRefreshTimer: false, nextRefreshInMs: null, tokenExpInMs: null });
  });

  it("backs off 1, 2, 4 ... up to 30 seconds while the service cannot be reached, and not after a 401", async () => {
    storeAccessToken(tokenExpiringIn(10_000));
    const times: number[] = [];
    const refresh = vi.spyOn(client, "refreshSession").mockImplementation(() => {
      times.push(Date.now() - NOW);
      return Promise.reject(new ApiRequestError("Can't reach", 0, "NETWORK_ERROR"));
    });
    sessionKeeper.start(0);
    await vi.advanceTimersByTimeAsync(120_000);
    const gaps = times.slice(1).map((t, i) => t - (times[i] ?? 0));
    expect(times[0]).toBe(0);
    expect(gaps.slice(0, 7)).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);

    refresh.mockReset();
    refresh.mockRejectedValue(new ApiRequestError("Revoked", 401, "SESSION_REVOKED"));
    await vi.advanceTimersByTimeAsync(30_000);
    const calls = refresh.mock.calls.length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(refresh.mock.calls.length).toBe(calls);
  });

  it("signs an idle user out after 15 minutes with the idle notice; input restarts the count", async () => {
    const logout = vi.spyOn(client.cloudApi, "post").mockRejectedValue(new Error("offline"));
    storeAccessToken("opaque-token");
    sessionKeeper.start(15);
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    window.dispatchEvent(new Event("keydown"));
    await vi.advanceTimersByTimeAsync(14 * 60_000);
    expect(page.pageLoads).toEqual([]);
    await vi.advanceTimersByTimeAsync(2 * 60_000);
    expect(page.pageLoads).toEqual(["/auth"]);
    expect(logout).toHaveBeenCalledWith("/auth/logout", {}, expect.objectContaining({ timeout: 5000 }));
    expect(sessionStorage.getItem(SIGNED_OUT_NOTICE_KEY)).toBe(NOTICE_TEXTS.idle(15));
    expect(sessionKeeper.getStatus().started).toBe(false);
  });
});

describe("signOutCleanup", () => {
  let page: CloudPage;
  beforeEach(() => {
    page = installCloudPage();
  });
  afterEach(() => page.uninstall());

  it.each([
    ["dark", "dark"],
    ["system", "system"],
    ["blue", null],
  ])("keeps a stored theme of %s only when it is one of the three", async (theme, kept) => {
    localStorage.setItem("theme", theme);
    localStorage.setItem("user", '{"id":"u1"}');
    localStorage.setItem("recentConnections", "[]");
    sessionStorage.setItem("tw_handled_exchange_codes", '["c1"]');
    sessionStorage.setItem("org", '{"orgId":"o1"}');
    signInNotices.add({ title: NOTICE_TEXTS.otherSessionTitle, message: "Signed out elsewhere" });
    storeAccessToken("t");
    page.keyring.set("uat_refresh_token", "r");
    await signOutCleanup();
    expect({ ...localStorage }).toEqual(kept ? { theme: kept } : {});
    expect({ ...sessionStorage }).toEqual({ tw_handled_exchange_codes: '["c1"]' });
    expect(page.keyring.size).toBe(0);
  });
});

describe("signInNotices", () => {
  beforeEach(() => sessionStorage.clear());

  it("shows the same message once, keeps the last five and drains into toasts", () => {
    for (const message of ["a", "b", " a ", "c", "d", "e", "f", ""]) signInNotices.add({ title: "T", message });
    const shown: string[] = [];
    expect(signInNotices.drain((n) => shown.push(n.description))).toBe(5);
    expect(shown).toEqual(["b", "c", "d", "e", "f"]);
    expect(signInNotices.drain(() => undefined)).toBe(0);
  });

  it("finds the first session notice among replies", () => {
    expect(signInNotices.fromReply({ token: "t" }, { sessionNotice: { message: "  " } }, { sessionNotice: { message: " Other " } })).toBe("Other");
    expect(signInNotices.fromReply(null, { sessionNotice: "x" })).toBeNull();
  });
});
