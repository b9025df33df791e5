import { readFileSync } from "node:fs";
import { generate } from "otplib";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { Cloud, bearer } from "./cloud.js";

// Turning the second factor on and off from Settings, backup codes, and linking sign-in
// methods in link mode. The service clock is held still so codes are computed here.
const EMAIL = "ada@example.com";
const NOW = Date.parse("2026-03-02T10:00:00Z");
let cloud: Cloud;
beforeAll(async () => {
  cloud = await Cloud.start();
});
afterAll(() => cloud.close());
beforeEach(async () => {
  await cloud.control("POST", "/reset");
  await cloud.control("POST", "/clock", { now: NOW });
  await cloud.seedUser({ email: EMAIL });
});

async function signedIn(): Promise<string> {
  const answer = await cloud.signIn(EMAIL);
  expect(answer.status).toBe(200);
  return answer.body.data.token;
}

async function reauth(token: string, code?: string): Promise<string> {
  const answer = await cloud.api("POST", "/auth/reauth", code === undefined ? { password: "correct horse" } : { password: "correct horse", code }, bearer(token));
  expect(answer.status, JSON.stringify(answer.body)).toBe(200);
  return answer.body.data.reauthToken;
}

const confirmed = (token: string, reauthToken: string) => ({ ...bearer(token), "X-Reauth-Token": reauthToken });
const codeAt = async (secret: string, ms: number) => generate({ secret, epoch: Math.floor(ms / 1000) });

/** Two-factor turned on through the setup; answers the secret, the codes and the time used. */
async function enroll(token: string): Promise<{ secret: string; backupCodes: string[]; reauthToken: string }> {
  const reauthToken = await reauth(token);
  const started = await cloud.api("POST", "/users/me/2fa/enrollment", {}, confirmed(token, reauthToken));
  expect(started.status).toBe(200);
  const { secret } = started.body.data;
  const verified = await cloud.api("POST", "/users/me/2fa/enrollment/verify", { code: await codeAt(secret, NOW) }, confirmed(token, reauthToken));
  expect(verified.status, JSON.stringify(verified.body)).toBe(200);
  return { secret, backupCodes: verified.body.data.backupCodes, reauthToken };
}

describe("two-factor setup", () => {
  it("turns on with a code from the setup key, answers ten codes kept only as digests, and the next sign-in asks for a code", async () => {
    const token = await signedIn();
    const reauthToken = await reauth(token);
    const started = await cloud.api("POST", "/users/me/2fa/enrollment", {}, confirmed(token, reauthToken));
    const { secret, otpauthUrl, expiresAt } = started.body.data;
    expect(secret).toMatch(/^[A-Z2-7]{32}$/);
    expect(otpauthUrl).toMatch(new RegExp(`^otpauth://totp/Tarnwick:ada%40example\\.com\\?.*secret=${secret}`));
    expect(Date.parse(expiresAt) - NOW).toBe(15 * 60 * 1000);
    expect((await cloud.api("GET", "/users/me/2fa", undefined, bearer(token))).body.data).toEqual({ enabled: false, pendingEnrollment: true, backupCodesRemaining: 0 });

    const verified = await cloud.api("POST", "/users/me/2fa/enrollment/verify", { code: await codeAt(secret, NOW) }, confirmed(token, reauthToken));
    const codes: string[] = verified.body.data.backupCodes;
    expect(codes).toHaveLength(10);
    for (const code of codes) expect(code).toMatch(/^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
    expect(new Set(codes).size).toBe(10);
    expect((await cloud.api("GET", "/users/me/2fa", undefined, bearer(token))).body.data).toEqual({ enabled: true, pendingEnrollment: false, backupCodesRemaining: 10 });
    const stored = readFileSync(cloud.server.databaseFile).toString("latin1") + readFileSync(`${cloud.server.databaseFile}-wal`).toString("latin1");
    for (const code of codes) {
      expect(stored).not.toContain(code);
      expect(stored).not.toContain(code.replace("-", ""));
    }

    const login = await cloud.signIn(EMAIL);
    expect(login.body.data.requiresTwoFactor).toBe(true);
    const second = (code: string) => cloud.api("POST", "/auth/login/verify-2fa", { code, twoFactorToken: login.body.data.twoFactorToken });
    // The code that proved the setup does not sign in as well.
    expect((await second(await codeAt(secret, NOW))).body.code).toBe("INVALID_CODE");
    expect((await second(codes[0])).status).toBe(200);
    const again = await cloud.signIn(EMAIL);
    expect((await cloud.api("POST", "/auth/login/verify-2fa", { code: codes[0], twoFactorToken: again.body.data.twoFactorToken })).body.code).toBe("INVALID_CODE");
    expect((await cloud.api("GET", "/users/me/2fa", undefined, bearer(token))).body.data.backupCodesRemaining).toBe(9);
    const events = await cloud.api("GET", "/users/me/security-events", undefined, bearer(token));
    expect(events.body.data.events.map((event: { type: string }) => event.type)).toContain("two_factor_enabled");
  });

  it.each([
    ["a wrong code", async (token: string, reauthToken: string) => {
      await cloud.api("POST", "/users/me/2fa/enrollment", {}, confirmed(token, reauthToken));
      return cloud.api("POST", "/users/me/2fa/enrollment/verify", { code: "000000" }, confirmed(token, reauthToken));
    }, 400, "INVALID_CODE"],
    ["no setup started", (token: string, reauthToken: string) =>
      cloud.api("POST", "/users/me/2fa/enrollment/verify", { code: "123456" }, confirmed(token, reauthToken)), 400, "TWO_FACTOR_ENROLLMENT_MISSING"],
    ["a setup past 15 minutes", async (token: string, reauthToken: string) => {
      const started = await cloud.api("POST", "/users/me/2fa/enrollment", {}, confirmed(token, reauthToken));
      await cloud.control("POST", "/clock", { now: NOW + 15 * 60 * 1000 });
      const later = await signedIn();
      return cloud.api("POST", "/users/me/2fa/enrollment/verify", { code: await codeAt(started.body.data.secret, NOW + 15 * 60 * 1000) }, confirmed(later, await reauth(later)));
    }, 400, "TWO_FACTOR_ENROLLMENT_MISSING"],
    ["a cancelled setup", async (token: string, reauthToken: string) => {
      const started = await cloud.api("POST", "/users/me/2fa/enrollment", {}, confirmed(token, reauthToken));
      expect((await cloud.api("DELETE", "/users/me/2fa/enrollment", undefined, bearer(token))).status).toBe(200);
      return cloud.api("POST", "/users/me/2fa/enrollment/verify", { code: await codeAt(started.body.data.secret, NOW) }, confirmed(token, reauthToken));
    }, 400, "TWO_FACTOR_ENROLLMENT_MISSING"],
    ["a start without a confirmation", (token: string) => cloud.api("POST", "/users/me/2fa/enrollment", {}, bearer(token)), 401, "REAUTH_REQUIRED"],
    ["turning off while off", (token: string, reauthToken: string) => cloud.api("POST", "/users/me/2fa/disable", {}, confirmed(token, reauthToken)), 400, "TWO_FACTOR_NOT_ENABLED"],
    ["new codes while off", (token: string, reauthToken: string) => cloud.api("POST", "/users/me/2fa/backup-codes", {}, confirmed(token, reauthToken)), 400, "TWO_FACTOR_NOT_ENABLED"],
  ])("refuses %s", async (_name, act, status, code) => {
    const token = await signedIn();
    const answer = await act(token, await reauth(token));
    expect([answer.status, answer.body.code]).toEqual([status, code]);
  });

  it("refuses a second setup once on, and turning off or new codes with a confirmation earned without a code", async () => {
    const token = await signedIn();
    const { secret, backupCodes, reauthToken } = await enroll(token);
    expect((await cloud.api("POST", "/users/me/2fa/enrollment", {}, confirmed(token, reauthToken))).body.code).toBe("REAUTH_INVALID");
    for (const path of ["/users/me/2fa/disable", "/users/me/2fa/backup-codes"])
      expect((await cloud.api("POST", path, {}, confirmed(token, reauthToken))).body.code).toBe("REAUTH_INVALID");

    await cloud.control("POST", "/clock", { now: NOW + 30_000 });
    const withCode = await reauth(token, await codeAt(secret, NOW + 30_000));
    expect((await cloud.api("POST", "/users/me/2fa/enrollment", {}, confirmed(token, withCode))).body.code).toBe("TWO_FACTOR_ALREADY_ENABLED");
    const fresh = await cloud.api("POST", "/users/me/2fa/backup-codes", {}, confirmed(token, withCode));
    expect(fresh.body.data.backupCodes).toHaveLength(10);
    // The old set stopped working; the new one counts.
    const login = await cloud.signIn(EMAIL);
    expect((await cloud.api("POST", "/auth/login/verify-2fa", { code: backupCodes[1], twoFactorToken: login.body.data.twoFactorToken })).body.code).toBe("INVALID_CODE");

    expect((await cloud.api("POST", "/users/me/2fa/disable", {}, confirmed(token, withCode))).status).toBe(200);
    expect((await cloud.api("GET", "/users/me/2fa", undefined, bearer(token))).body.data).toEqual({ enabled: false, pendingEnrollment: false, backupCodesRemaining: 0 });
    expect((await cloud.signIn(EMAIL)).body.data.token).toBeTruthy();
  });
});

describe("sign-in methods", () => {
  /** What the browser does with the link address: the provider page, then its form. */
  async function walk(url: string, email: string) {
    const pageAnswer = await cloud.call("GET", url.slice(cloud.url.length));
    expect(pageAnswer.status).toBe(200);
    const flow = /name="flow" value="([^"]+)"/.exec(pageAnswer.body)![1];
    const action = /action="([^"]+)"/.exec(pageAnswer.body)![1];
    return cloud.call("POST", action, { body: new URLSearchParams({ flow, email }).toString(), headers: { "content-type": "application/x-www-form-urlencoded" } });
  }

  it("links through the stand-in's own page, lists the method, and unlinks it", async () => {
    const token = await signedIn();
    const reauthToken = await reauth(token);
    expect((await cloud.api("GET", "/users/me/providers", undefined, bearer(token))).body.data.providers).toEqual([]);
    const started = await cloud.api("POST", "/users/me/providers/github/link", { client: "desktop" }, confirmed(token, reauthToken));
    const { url } = started.body.data;
    expect(url.startsWith(`${cloud.url}/api/v1/auth/oauth/github/link?flow=`)).toBe(true);

    const finished = await walk(url, "ada@github.example");
    expect(finished.status).toBe(200);
    expect(finished.body).toContain("GitHub is linked to your Tarnwick account.");
    const listed = (await cloud.api("GET", "/users/me/providers", undefined, bearer(token))).body.data.providers;
    expect(listed).toEqual([{ provider: "github", providerEmail: "ada@github.example", linkedAt: new Date(NOW).toISOString() }]);
    // The flow is spent: its page does not open again.
    expect((await cloud.call("GET", url.slice(cloud.url.length))).status).toBe(400);

    const unlinked = await cloud.api("DELETE", "/users/me/providers/github", undefined, confirmed(token, reauthToken));
    expect(unlinked.body.data.providers).toEqual([]);
    expect((await cloud.api("DELETE", "/users/me/providers/github", undefined, confirmed(token, reauthToken))).body.code).toBe("NOT_FOUND");
    const types = (await cloud.api("GET", "/users/me/security-events", undefined, bearer(token))).body.data.events.map((event: { type: string }) => event.type);
    expect(types.slice(0, 2)).toEqual(["provider_unlinked", "provider_linked"]);
  });

  it("refuses a start without a confirmation, an unknown provider, and an identity another account holds", async () => {
    await cloud.seedUser({ email: "grace@example.com", identities: [{ provider: "google", email: "grace@gmail.example" }] });
    const token = await signedIn();
    expect((await cloud.api("POST", "/users/me/providers/google/link", { client: "desktop" }, bearer(token))).body.code).toBe("REAUTH_REQUIRED");
    const reauthToken = await reauth(token);
    expect((await cloud.api("POST", "/users/me/providers/myspace/link", {}, confirmed(token, reauthToken))).status).toBe(404);
    const { url } = (await cloud.api("POST", "/users/me/providers/google/link", { client: "web" }, confirmed(token, reauthToken))).body.data;
    const taken = await walk(url, "grace@gmail.example");
    expect(taken.status).toBe(409);
    expect((await cloud.api("GET", "/users/me/providers", undefined, bearer(token))).body.data.providers).toEqual([]);
  });
});
