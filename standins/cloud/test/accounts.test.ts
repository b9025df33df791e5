import { readFileSync } from "node:fs";
import { generate } from "otplib";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { Cloud, DESKTOP, bearer } from "./cloud.js";

// Accounts: registration, password sign-in and its second factor, the reset by mailed link,
// re-authentication. Replies are checked as the front-end reads them (envelope, code, field).
let cloud: Cloud;
beforeAll(async () => {
  cloud = await Cloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => cloud.control("POST", "/reset"));

const register = (body: Record<string, unknown>) =>
  cloud.api("POST", "/auth/register", { email: "grace@example.com", fullName: "Grace", password: "a long secret", ...body });

async function clockNowSeconds(): Promise<number> {
  const state = await cloud.control("GET", "/clock");
  return Math.floor(Date.parse(state.now) / 1000);
}

describe("registration", () => {
  it("creates an account with an organisation of its own and mails a verification link that works once", async () => {
    const answer = await register({ accountType: "organization", organizationName: "Analytical Engines" });
    expect(answer.status).toBe(200);
    expect(answer.body).toMatchObject({ success: true, message: expect.any(String) });

    const [mail] = await cloud.control("GET", "/outbox");
    expect(mail).toMatchObject({ to: "grace@example.com", subject: "Verify your Tarnwick email address" });
    const login = await cloud.signIn("grace@example.com", "a long secret");
    expect(login.body.data.user).toMatchObject({ email: "grace@example.com", fullName: "Grace", isEmailVerified: false });
    expect(login.body.data.user.organizations.owned).toEqual([
      { _id: expect.any(String), orgId: expect.any(String), name: "Analytical Engines", type: "organization", role: "owner", status: "active", ownerName: "Grace" },
    ]);

    const verify = (await fetch(mail.link)).status;
    expect(verify).toBe(200);
    expect((await fetch(mail.link)).status).toBe(400);
    const me = await cloud.api("GET", "/users/me", undefined, bearer(login.body.data.token));
    expect(me.body.data.isEmailVerified).toBe(true);
  });

  it.each([
    [{ email: "not-an-address" }, 400, "VALIDATION_ERROR", "email"],
    [{ fullName: "  " }, 400, "VALIDATION_ERROR", "fullName"],
    [{ password: "short" }, 400, "PASSWORD_POLICY", "password"],
    [{ password: "x".repeat(129) }, 400, "PASSWORD_POLICY", "password"],
    [{ accountType: "organization" }, 400, "VALIDATION_ERROR", "organizationName"],
    [{ accountType: "team" }, 400, "VALIDATION_ERROR", "accountType"],
  ])("refuses %j with %i %s on %s", async (change, status, code, field) => {
    const answer = await register(change);
    expect(answer.status).toBe(status);
    expect(answer.body).toMatchObject({ success: false, code, field, error: expect.any(String) });
  });

  it("refuses a second account for the same address, whatever its case", async () => {
    await register({});
    const again = await register({ email: "Grace@Example.com" });
    expect(again.status).toBe(409);
    expect(again.body).toMatchObject({ success: false, field: "email" });
  });

  it("stores no password in the clear: the database file holds only a salted slow hash", async () => {
    await register({ password: "plain-text-canary-1" });
    await register({ email: "other@example.com", password: "plain-text-canary-1" });
    const file = readFileSync(cloud.server.databaseFile);
    const wal = (() => {
      try {
        return readFileSync(cloud.server.databaseFile + "-wal");
      } catch {
        return Buffer.alloc(0);
      }
    })();
    expect(Buffer.concat([file, wal]).includes("plain-text-canary-1")).toBe(false);
    const hashes = Buffer.concat([file, wal]).toString("latin1").match(/\$scrypt\$N=\d+,r=\d+,p=\d+\$[^$]+\$[A-Za-z0-9+/=]+/g) ?? [];
    expect(new Set(hashes).size).toBeGreaterThanOrEqual(2);
  });
});

describe("password sign-in", () => {
  it.each([
    ["a wrong password", "grace@example.com", "wrong password"],
    ["an unknown address", "nobody@example.com", "a long secret"],
  ])("with %s is 401 INVALID_CREDENTIALS, the same answer either way", async (_name, email, password) => {
    await register({});
    const answer = await cloud.signIn(email, password);
    expect(answer.status).toBe(401);
    expect(answer.body).toEqual({ success: false, error: "Invalid email or password", code: "INVALID_CREDENTIALS" });
  });

  it("with two-factor on asks for the second step, which takes a TOTP code once and a backup code once", async () => {
    const seeded = await cloud.seedUser({ email: "two@example.com", twoFactor: true });
    expect(seeded.backupCodes).toHaveLength(10);
    expect(seeded.backupCodes[0]).toMatch(/^[A-Z0-9]{4}-[A-Z0-9]{4}$/);

    const first = (await cloud.signIn("two@example.com")).body.data;
    expect(first).toEqual({ requiresTwoFactor: true, twoFactorToken: expect.any(String) });
    const verify = (code: string, twoFactorToken = first.twoFactorToken) =>
      cloud.api("POST", "/auth/login/verify-2fa", { code, twoFactorToken });

    const wrong = await verify("000000");
    expect(wrong.status).toBe(401);
    expect(wrong.body.code).toBe("INVALID_CODE");

    const code = await generate({ secret: seeded.secret, epoch: await clockNowSeconds() });
    const session = await verify(code);
    expect(session.status).toBe(200);
    expect(session.body.data).toMatchObject({ token: expect.any(String), refreshToken: expect.any(String), user: { twoFactorEnabled: true } });
    expect((await verify(code)).status).toBe(400);

    const second = (await cloud.signIn("two@example.com")).body.data.twoFactorToken;
    expect((await verify(code, second)).body.code).toBe("INVALID_CODE");
    expect((await verify(seeded.backupCodes[3].toLowerCase(), second)).status).toBe(200);
    const third = (await cloud.signIn("two@example.com")).body.data.twoFactorToken;
    expect((await verify(seeded.backupCodes[3], third)).body.code).toBe("INVALID_CODE");
  });

  it("spends the pending sign-in at the fifth wrong code, so the right one no longer signs in with it", async () => {
    const seeded = await cloud.seedUser({ email: "two@example.com", twoFactor: true });
    const { twoFactorToken } = (await cloud.signIn("two@example.com")).body.data;
    const verify = (code: string) => cloud.api("POST", "/auth/login/verify-2fa", { code, twoFactorToken });
    for (let i = 0; i < 4; i += 1) expect((await verify("000000")).body.code).toBe("INVALID_CODE");
    const fifth = await verify("000000");
    expect(fifth.status).toBe(401);
    expect(fifth.body).toMatchObject({ code: "TWO_FACTOR_TOKEN_SPENT", error: "Too many incorrect codes. Sign in again." });
    const right = await verify(seeded.backupCodes[0]);
    expect(right.status).toBe(400);
    expect(right.body.code).toBe("INVALID_TOKEN");
  });

  it("limits wrong codes per account over 15 minutes, across sign-ins, then lets the right code in", async () => {
    const seeded = await cloud.seedUser({ email: "two@example.com", twoFactor: true });
    for (let round = 0; round < 2; round += 1) {
      const { twoFactorToken } = (await cloud.signIn("two@example.com")).body.data;
      for (let i = 0; i < 5; i += 1) await cloud.api("POST", "/auth/login/verify-2fa", { code: "000000", twoFactorToken });
    }
    const locked = (await cloud.signIn("two@example.com")).body.data.twoFactorToken;
    const refused = await cloud.api("POST", "/auth/login/verify-2fa", { code: seeded.backupCodes[0], twoFactorToken: locked });
    expect(refused.status).toBe(429);
    expect(refused.body).toMatchObject({ code: "TOO_MANY_ATTEMPTS", error: "Too many incorrect codes. Try again in 15 minutes." });

    await cloud.advanceClock(15 * 60_000 + 1000);
    const { twoFactorToken } = (await cloud.signIn("two@example.com")).body.data;
    const signedIn = await cloud.api("POST", "/auth/login/verify-2fa", { code: seeded.backupCodes[0], twoFactorToken });
    expect(signedIn.status).toBe(200);
  });

  it("the second step's token expires", async () => {
    const seeded = await cloud.seedUser({ email: "two@example.com", twoFactor: true });
    const { twoFactorToken } = (await cloud.signIn("two@example.com")).body.data;
    await cloud.advanceClock(6 * 60_000);
    const answer = await cloud.api("POST", "/auth/login/verify-2fa", { code: seeded.backupCodes[0], twoFactorToken });
    expect(answer.status).toBe(400);
  });
});

describe("password reset", () => {
  async function resetLink(email = "grace@example.com"): Promise<URL> {
    await cloud.control("DELETE", "/outbox");
    expect((await cloud.api("POST", "/auth/forgot-password", { email })).body.success).toBe(true);
    const mail = (await cloud.control("GET", "/outbox"))[0];
    return new URL(mail.link);
  }

  it("mails a single-use link; the new password works, the old one fails, and every session ends", async () => {
    await register({});
    const session = (await cloud.signIn("grace@example.com", "a long secret")).body.data;
    const link = await resetLink();
    expect(link.pathname).toBe("/reset-password");
    expect(link.searchParams.get("email")).toBe("grace@example.com");
    const confirm = (newPassword: string) =>
      cloud.api("POST", "/auth/reset-password/confirm", { email: link.searchParams.get("email"), token: link.searchParams.get("token"), newPassword });

    const done = await confirm("a newer secret");
    expect(done.body).toMatchObject({ success: true, message: expect.any(String) });
    expect((await confirm("a third secret")).status).toBe(400);

    expect((await cloud.signIn("grace@example.com", "a long secret")).status).toBe(401);
    expect((await cloud.signIn("grace@example.com", "a newer secret")).status).toBe(200);
    expect((await cloud.api("GET", "/users/me", undefined, bearer(session.token))).body.code).toBe("SESSION_REVOKED");
    const refresh = await cloud.api("POST", "/auth/refresh", {}, { ...DESKTOP, "X-Refresh-Token": session.refreshToken });
    expect(refresh.body.code).toBe("SESSION_REVOKED");
  });

  it("a newer reset spends the older link, and a link expires after an hour", async () => {
    await register({});
    const older = await resetLink();
    const newer = await resetLink();
    const confirm = (link: URL) =>
      cloud.api("POST", "/auth/reset-password/confirm", { email: "grace@example.com", token: link.searchParams.get("token"), newPassword: "a newer secret" });
    expect((await confirm(newer)).status).toBe(200);
    expect((await confirm(older)).status).toBe(400);

    const late = await resetLink();
    await cloud.advanceClock(61 * 60_000);
    expect((await confirm(late)).status).toBe(400);
  });

  it("answers an unknown address as a known one, and mails nothing", async () => {
    await register({});
    await cloud.control("DELETE", "/outbox");
    const known = await cloud.api("POST", "/auth/forgot-password", { email: "grace@example.com" });
    const unknown = await cloud.api("POST", "/auth/forgot-password", { email: "nobody@example.com" });
    expect(unknown.body).toEqual(known.body);
    expect((await cloud.control("GET", "/outbox")).map((mail: { to: string }) => mail.to)).toEqual(["grace@example.com"]);
  });

  it("refuses a new password outside the policy without spending the link", async () => {
    await register({});
    const link = await resetLink();
    const confirm = (newPassword: string) =>
      cloud.api("POST", "/auth/reset-password/confirm", { email: "grace@example.com", token: link.searchParams.get("token"), newPassword });
    expect((await confirm("short")).body).toMatchObject({ code: "PASSWORD_POLICY", field: "newPassword" });
    expect((await confirm("long enough now")).status).toBe(200);
  });
});

describe("re-authentication", () => {
  it("answers a reauth token and its expiry for the right password, and asks for the code when two-factor is on", async () => {
    const seeded = await cloud.seedUser({ email: "two@example.com", twoFactor: true });
    const { twoFactorToken } = (await cloud.signIn("two@example.com")).body.data;
    const { token } = (await cloud.api("POST", "/auth/login/verify-2fa", { code: seeded.backupCodes[0], twoFactorToken })).body.data;
    const reauth = (body: unknown) => cloud.api("POST", "/auth/reauth", body, bearer(token));

    expect((await reauth({ password: "wrong" })).body).toMatchObject({ code: "INVALID_CREDENTIALS" });
    expect((await reauth({ password: "correct horse" })).body).toMatchObject({ code: "INVALID_CODE" });
    const ok = await reauth({ password: "correct horse", code: seeded.backupCodes[1] });
    expect(ok.body.data).toEqual({ reauthToken: expect.any(String), expiresAt: expect.any(String) });
    const left = Date.parse(ok.body.data.expiresAt) - Date.parse((await cloud.control("GET", "/clock")).now);
    expect(left).toBeGreaterThan(4 * 60_000);
    expect(left).toBeLessThanOrEqual(5 * 60_000);
    expect((await cloud.api("POST", "/auth/reauth", { password: "correct horse" })).status).toBe(401);
  });
});
