import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { APP_ORIGIN, Cloud, DESKTOP, WEB, bearer, refreshCookie } from "./cloud.js";

// Sessions as the cloud client relies on them: CORS for the desktop page, access tokens with
// `exp`, refresh-token rotation with reuse detection and its grace, sign-out, and one browser
// session per account.
let cloud: Cloud;
beforeAll(async () => {
  cloud = await Cloud.start({ accessTokenSeconds: 60 });
});
afterAll(() => cloud.close());
beforeEach(async () => {
  await cloud.control("POST", "/reset");
  await cloud.seedUser({ email: "ada@example.com" });
});

const payload = (token: string) => JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString());
const refresh = (refreshToken: string) => cloud.api("POST", "/auth/refresh", {}, { ...DESKTOP, "X-Refresh-Token": refreshToken });

describe("CORS", () => {
  it("answers a preflight from app://localhost with its origin, credentials and the client headers", async () => {
    const answer = await cloud.call("OPTIONS", "/api/v1/auth/refresh", {
      headers: {
        Origin: APP_ORIGIN,
        "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "authorization,content-type,x-client-type,x-client-platform,x-app-version,x-refresh-token,x-organization-id",
      },
    });
    expect(answer.status).toBe(204);
    expect(answer.headers.get("access-control-allow-origin")).toBe(APP_ORIGIN);
    expect(answer.headers.get("access-control-allow-credentials")).toBe("true");
    const allowed = answer.headers.get("access-control-allow-headers")!.toLowerCase().split(/,\s*/);
    for (const header of ["authorization", "content-type", "x-client-type", "x-client-platform", "x-app-version", "x-refresh-token", "x-reauth-token", "x-organization-id"]) {
      expect(allowed).toContain(header);
    }
    expect(answer.headers.get("access-control-allow-methods")).toContain("POST");
  });

  it.each([
    [APP_ORIGIN, 200],
    ["app://reports", 200],
    ["own", 200],
    ["http://evil.example", 403],
    ["app://reports.evil", 403],
    ["null", 403],
  ])("a request from %s gets %i", async (origin, status) => {
    const pageOrigin = origin === "own" ? cloud.url : origin;
    const answer = await cloud.call("GET", "/api/v1/app/version", { headers: { Origin: pageOrigin } });
    expect(answer.status).toBe(status);
    expect(answer.headers.get("access-control-allow-origin")).toBe(status === 200 ? pageOrigin : null);
  });
});

describe("access tokens", () => {
  it("carry exp after the configured life, and stop working once the clock passes it", async () => {
    const login = await cloud.signIn("ada@example.com");
    expect(login.status).toBe(200);
    const { token } = login.body.data;
    const claims = payload(token);
    expect(claims.exp - claims.iat).toBe(60);
    expect((await cloud.api("GET", "/users/me", undefined, bearer(token))).body.data.email).toBe("ada@example.com");

    await cloud.advanceClock(61_000);
    const expired = await cloud.api("GET", "/users/me", undefined, bearer(token));
    expect(expired.status).toBe(401);
    expect(expired.body).toMatchObject({ success: false, code: "TOKEN_EXPIRED" });
  });

  it.each([
    ["no bearer", {}],
    ["a foreign signature", { Authorization: "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4Iiwic2lkIjoieSJ9.c2lnbmF0dXJl" }],
    ["not a token", { Authorization: "Bearer nonsense" }],
  ])("with %s /users/me is 401", async (_name, headers) => {
    const answer = await cloud.api("GET", "/users/me", undefined, { ...DESKTOP, ...headers });
    expect(answer.status).toBe(401);
    expect(answer.body).toMatchObject({ success: false, code: "UNAUTHORIZED" });
  });
});

describe("refresh tokens", () => {
  it("rotate: each refresh answers a new pair, and the replaced token is refused once its grace is over", async () => {
    const first = (await cloud.signIn("ada@example.com")).body.data.refreshToken as string;
    const renewed = await refresh(first);
    expect(renewed.status).toBe(200);
    const second = renewed.body.data.refreshToken as string;
    expect(second).not.toBe(first);
    expect(renewed.body.data.token.split(".")).toHaveLength(3);

    const third = (await refresh(second)).body.data.refreshToken as string;
    expect((await refresh(third)).status).toBe(200);
  });

  it("reuse of an older token ends the whole family, the newest token included", async () => {
    const login = (await cloud.signIn("ada@example.com")).body.data;
    const second = (await refresh(login.refreshToken)).body.data.refreshToken;
    const third = (await refresh(second)).body.data;

    const reused = await refresh(login.refreshToken);
    expect(reused.status).toBe(401);
    expect(reused.body.code).toBe("SESSION_REVOKED");
    expect((await refresh(third.refreshToken)).body.code).toBe("SESSION_REVOKED");
    expect((await cloud.api("GET", "/users/me", undefined, bearer(third.token))).body.code).toBe("SESSION_REVOKED");
  });

  it("the just-replaced token still renews within the grace window (a keyring write that gave up)", async () => {
    const first = (await cloud.signIn("ada@example.com")).body.data.refreshToken;
    const lost = (await refresh(first)).body.data.refreshToken;
    await cloud.advanceClock(60_000);

    const again = await refresh(first);
    expect(again.status).toBe(200);
    expect((await refresh(again.body.data.refreshToken)).status).toBe(200);
    expect(lost).not.toBe(again.body.data.refreshToken);
  });

  it("the just-replaced token after the grace window is reuse", async () => {
    const first = (await cloud.signIn("ada@example.com")).body.data.refreshToken;
    const second = (await refresh(first)).body.data.refreshToken;
    await cloud.advanceClock(3 * 60_000);
    expect((await refresh(first)).body.code).toBe("SESSION_REVOKED");
    expect((await refresh(second)).body.code).toBe("SESSION_REVOKED");
  });

  it("a refresh without any token is 401 and a refresh never needs a bearer", async () => {
    const answer = await cloud.api("POST", "/auth/refresh", {});
    expect(answer.status).toBe(401);
    expect(answer.body.success).toBe(false);
  });
});

describe("sign-out", () => {
  it.each([
    ["the desktop's refresh token", DESKTOP, (login: any) => ({ "X-Refresh-Token": login.body.data.refreshToken })],
    ["the browser's cookie", WEB, (login: any) => ({ Cookie: refreshCookie(login)! })],
    ["only the bearer", DESKTOP, (login: any) => ({ Authorization: `Bearer ${login.body.data.token}` })],
  ])("with %s ends the session: its tokens stop working", async (_name, client, credentials) => {
    const login = await cloud.signIn("ada@example.com", undefined, client);
    const out = await cloud.api("POST", "/auth/logout", {}, { ...client, ...credentials(login) });
    expect(out.body.success).toBe(true);
    if (client === WEB) expect(out.headers.getSetCookie().join("\n")).toMatch(/tw_refresh=;/);
    expect((await cloud.api("GET", "/users/me", undefined, bearer(login.body.data.token, client))).body.code).toBe("SESSION_REVOKED");
    const sessions = await cloud.control("GET", "/users/ada%40example.com/sessions");
    expect(sessions).toEqual([expect.objectContaining({ kind: client === WEB ? "web" : "desktop", endReason: "signed_out" })]);
  });

  it("answers success for a token it does not know", async () => {
    expect((await cloud.api("POST", "/auth/logout", {}, { ...DESKTOP, "X-Refresh-Token": "unknown" })).body.success).toBe(true);
  });
});

describe("browser sessions", () => {
  it("keep the refresh token in an HttpOnly cookie, never in the answer, and renew from it", async () => {
    const login = await cloud.signIn("ada@example.com", undefined, WEB);
    expect(login.body.data.refreshToken).toBeUndefined();
    const setCookie = login.headers.getSetCookie().join("\n");
    expect(setCookie).toMatch(/tw_refresh=[^;]+;.*HttpOnly/i);
    expect(setCookie).toMatch(/SameSite=Strict/i);

    const renewed = await cloud.api("POST", "/auth/refresh", {}, { ...WEB, Cookie: refreshCookie(login)! });
    expect(renewed.status).toBe(200);
    expect(renewed.body.data.refreshToken).toBeUndefined();
    expect(refreshCookie(renewed)).not.toBe(refreshCookie(login));
  });

  it("a newer browser sign-in replaces the older one, which then hears SESSION_REPLACED; desktop sessions stay", async () => {
    const desktop = (await cloud.signIn("ada@example.com")).body.data;
    const older = await cloud.signIn("ada@example.com", undefined, WEB);
    expect(older.body.data.sessionNotice).toBeUndefined();
    const newer = await cloud.signIn("ada@example.com", undefined, WEB);
    expect(newer.body.data.sessionNotice.message).toEqual(expect.any(String));

    const replaced = await cloud.api("GET", "/users/me", undefined, bearer(older.body.data.token, WEB));
    expect(replaced.status).toBe(401);
    expect(replaced.body.code).toBe("SESSION_REPLACED");
    const renew = await cloud.api("POST", "/auth/refresh", {}, { ...WEB, Cookie: refreshCookie(older)! });
    expect(renew.body.code).toBe("SESSION_REPLACED");
    expect((await cloud.api("GET", "/users/me", undefined, bearer(desktop.token))).status).toBe(200);
  });
});

describe("sessions ended by the service", () => {
  it.each([
    ["revoked", "SESSION_REVOKED"],
    ["replaced", "SESSION_REPLACED"],
  ])("ended as %s answer %s to the access token and to the refresh", async (reason, code) => {
    const login = (await cloud.signIn("ada@example.com")).body.data;
    expect(await cloud.control("POST", "/users/ada%40example.com/sessions/end", { reason })).toEqual({ ended: 1 });
    expect((await cloud.api("GET", "/users/me", undefined, bearer(login.token))).body).toMatchObject({ success: false, code });
    expect((await refresh(login.refreshToken)).body).toMatchObject({ success: false, code });
  });
});

