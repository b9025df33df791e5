import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { Cloud, DESKTOP, bearer } from "./cloud.js";

// The account operations of Settings: synced preferences, re-authentication tokens, the
// password change and the session operations that end other sessions.
let cloud: Cloud;
beforeAll(async () => {
  cloud = await Cloud.start();
});
afterAll(() => cloud.close());
beforeEach(async () => {
  await cloud.control("POST", "/reset");
  await cloud.seedUser({ email: "ada@example.com" });
});

async function session(): Promise<{ token: string; refreshToken: string }> {
  const answer = await cloud.signIn("ada@example.com");
  expect(answer.status).toBe(200);
  return answer.body.data;
}

async function reauth(token: string, body: Record<string, unknown> = { password: "correct horse" }): Promise<string> {
  const answer = await cloud.api("POST", "/auth/reauth", body, bearer(token));
  expect(answer.status).toBe(200);
  return answer.body.data.reauthToken;
}

const withReauth = (token: string, reauthToken: string) => ({ ...bearer(token), "X-Reauth-Token": reauthToken });
const refresh = (refreshToken: string) => cloud.api("POST", "/auth/refresh", {}, { ...DESKTOP, "X-Refresh-Token": refreshToken });

describe("user settings", () => {
  it("starts from the defaults at version 0 and raises the version with each change", async () => {
    const { token } = await session();
    const first = await cloud.api("GET", "/user-settings", undefined, bearer(token));
    expect(first.body.data).toEqual({
      version: 0,
      preferences: {
        theme: "system",
        results: { defaultView: "json" },
        connections: { useTls: false, connectTimeoutSeconds: 30, maxPoolSize: 100 },
        session: { idleTimeoutMinutes: 0 },
      },
    });
    const patched = await cloud.api("PATCH", "/user-settings", { changes: { theme: "dark", "connections.maxPoolSize": 20 } }, bearer(token));
    expect(patched.body.data.version).toBe(1);
    expect(patched.body.data.preferences.theme).toBe("dark");
    expect(patched.body.data.preferences.connections.maxPoolSize).toBe(20);
    const again = await cloud.api("PATCH", "/user-settings", { changes: { theme: "light" } }, bearer(token));
    expect(again.body.data.version).toBe(2);
    const reset = await cloud.api("POST", "/user-settings/reset", { keys: ["theme"] }, bearer(token));
    expect(reset.body.data).toMatchObject({ version: 3, preferences: { theme: "system", connections: { maxPoolSize: 20 } } });
    const all = await cloud.api("POST", "/user-settings/reset", {}, bearer(token));
    expect(all.body.data.preferences.connections.maxPoolSize).toBe(100);
  });

  it.each([
    [{ colour: "red" }, "UNKNOWN_SETTING", "colour"],
    [{ theme: "blue" }, "INVALID_SETTING", "theme"],
    [{ "connections.maxPoolSize": 501 }, "INVALID_SETTING", "connections.maxPoolSize"],
    [{ "connections.connectTimeoutSeconds": 30.5 }, "INVALID_SETTING", "connections.connectTimeoutSeconds"],
    [{ "connections.useTls": "yes" }, "INVALID_SETTING", "connections.useTls"],
    [{ "session.idleTimeoutMinutes": 45 }, "INVALID_SETTING", "session.idleTimeoutMinutes"],
  ])("refuses %j with %s on its key and changes nothing", async (changes, code, field) => {
    const { token } = await session();
    const answer = await cloud.api("PATCH", "/user-settings", { changes: { theme: "dark", ...changes } }, bearer(token));
    expect(answer.status).toBe(400);
    expect(answer.body).toMatchObject({ success: false, code, field });
    const stored = await cloud.api("GET", "/user-settings", undefined, bearer(token));
    expect(stored.body.data.version).toBe(0);
  });

  it("needs a signed-in user", async () => {
    const answer = await cloud.api("GET", "/user-settings");
    expect(answer.status).toBe(401);
  });
});

describe("re-authentication tokens", () => {
  it("are required, bound to the session that earned them, and expire", async () => {
    const mine = await session();
    const other = await session();
    const missing = await cloud.api("POST", "/auth/sessions/revoke-others", {}, bearer(mine.token));
    expect(missing.body.code).toBe("REAUTH_REQUIRED");
    const othersToken = await reauth(other.token);
    const foreign = await cloud.api("POST", "/auth/sessions/revoke-others", {}, withReauth(mine.token, othersToken));
    expect(foreign.body.code).toBe("REAUTH_INVALID");
    const earned = await reauth(mine.token);
    await cloud.advanceClock(5 * 60 * 1000 + 1000);
    const fresh = await session();
    const expired = await cloud.api("POST", "/auth/sessions/revoke-others", {}, withReauth(fresh.token, earned));
    expect(expired.body.code).toBe("REAUTH_INVALID");
    await cloud.control("DELETE", "/clock");
  });

  it("earned without a code do not serve an account that has a second factor since", async () => {
    const mine = await session();
    const withoutCode = await reauth(mine.token);
    await cloud.control("POST", "/users/ada@example.com/2fa");
    const refused = await cloud.api("POST", "/auth/sessions/revoke-others", {}, withReauth(mine.token, withoutCode));
    expect(refused.status).toBe(401);
    expect(refused.body.code).toBe("REAUTH_INVALID");
    const { code } = await cloud.control("GET", "/users/ada@example.com/totp");
    const withCode = await reauth(mine.token, { password: "correct horse", code });
    const done = await cloud.api("POST", "/auth/sessions/revoke-others", {}, withReauth(mine.token, withCode));
    expect(done.status).toBe(200);
  });
});

describe("password change", () => {
  it("keeps this session with a new pair and ends the others", async () => {
    const mine = await session();
    const other = await session();
    const answer = await cloud.api("POST", "/auth/password", { currentPassword: "correct horse", newPassword: "battery staple" }, bearer(mine.token));
    expect(answer.status).toBe(200);
    const { token, refreshToken } = answer.body.data;
    expect(refreshToken).not.toBe(mine.refreshToken);
    expect((await cloud.api("GET", "/users/me", undefined, bearer(token))).status).toBe(200);
    expect((await refresh(refreshToken)).status).toBe(200);
    const ended = await cloud.api("GET", "/users/me", undefined, bearer(other.token));
    expect(ended.body.code).toBe("SESSION_REVOKED");
    expect((await cloud.signIn("ada@example.com", "battery staple")).status).toBe(200);
    const events = await cloud.api("GET", "/users/me/security-events?limit=5", undefined, bearer(token));
    expect(events.body.data.events.map((event: { type: string }) => event.type)).toEqual(["password_changed"]);
  });

  it.each([
    [{ currentPassword: "wrong horse", newPassword: "battery staple" }, 401, "INVALID_CREDENTIALS", "currentPassword"],
    [{ currentPassword: "correct horse", newPassword: "short" }, 400, "PASSWORD_POLICY", "newPassword"],
    [{ currentPassword: "correct horse", newPassword: "correct horse" }, 400, "PASSWORD_UNCHANGED", "newPassword"],
  ])("refuses %j", async (input, status, code, field) => {
    const mine = await session();
    const answer = await cloud.api("POST", "/auth/password", input, bearer(mine.token));
    expect(answer.status).toBe(status);
    expect(answer.body).toMatchObject({ code, field });
  });
});

describe("sessions", () => {
  it("lists them with this one marked, signs one out, and NOT_FOUND for an unknown or ended one", async () => {
    const mine = await session();
    await session();
    const listed = await cloud.api("GET", "/users/me/sessions", undefined, bearer(mine.token));
    const list = listed.body.data.sessions;
    expect(list).toHaveLength(2);
    const current = list.find((entry: { current: boolean }) => entry.current);
    const other = list.find((entry: { current: boolean }) => !entry.current);
    expect(current).toMatchObject({ kind: "desktop", platform: "linux", appVersion: "1.0.6", endedAt: null });
    const token = await reauth(mine.token);
    const revoked = await cloud.api("POST", `/users/me/sessions/${other.id}/revoke`, {}, withReauth(mine.token, token));
    expect(revoked.status).toBe(200);
    const again = await cloud.api("POST", `/users/me/sessions/${other.id}/revoke`, {}, withReauth(mine.token, token));
    expect(again.body.code).toBe("NOT_FOUND");
    const unknown = await cloud.api("POST", "/users/me/sessions/nope/revoke", {}, withReauth(mine.token, token));
    expect(unknown.body.code).toBe("NOT_FOUND");
    const after = await cloud.api("GET", "/users/me/sessions", undefined, bearer(mine.token));
    expect(after.body.data.sessions.find((entry: { id: string }) => entry.id === other.id)).toMatchObject({ endReason: "revoked_by_user" });
  });

  it("signing out the others answers a new pair and ends earlier confirmations", async () => {
    const mine = await session();
    const other = await session();
    const token = await reauth(mine.token);
    const answer = await cloud.api("POST", "/auth/sessions/revoke-others", {}, withReauth(mine.token, token));
    expect(answer.status).toBe(200);
    const { token: access, refreshToken } = answer.body.data;
    expect((await refresh(other.refreshToken)).body.code).toBe("SESSION_REVOKED");
    expect((await refresh(refreshToken)).status).toBe(200);
    const reused = await cloud.api("POST", "/auth/sessions/revoke-others", {}, withReauth(access, token));
    expect(reused.body.code).toBe("REAUTH_INVALID");
    const status = await cloud.api("GET", "/users/me/2fa", undefined, bearer(access));
    expect(status.body.data).toEqual({ enabled: false, pendingEnrollment: false, backupCodesRemaining: 0 });
  });
});

describe("profile", () => {
  it("saves a trimmed name and refuses 101 characters", async () => {
    const mine = await session();
    const saved = await cloud.api("PUT", "/users/me", { fullName: "  Ada King  " }, bearer(mine.token));
    expect(saved.body.data.fullName).toBe("Ada King");
    const long = await cloud.api("PUT", "/users/me", { fullName: "a".repeat(101) }, bearer(mine.token));
    expect(long.body).toMatchObject({ code: "VALIDATION_ERROR", field: "fullName" });
  });
});
