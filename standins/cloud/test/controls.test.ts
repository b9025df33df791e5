import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bearer, Cloud, DESKTOP } from "./cloud.js";

// The test switch's controls, their absence without it, and the web origin.
const CONTROLS: Array<[string, string]> = [
  ["POST", "/__test/reset"],
  ["GET", "/__test/requests"],
  ["POST", "/__test/faults"],
  ["POST", "/__test/clock"],
  ["GET", "/__test/outbox"],
  ["POST", "/__test/users"],
  ["GET", "/__test/users/a%40b.c/totp"],
  ["POST", "/__test/users/a%40b.c/memberships"],
];

describe("without the test switch", () => {
  let cloud: Cloud;
  beforeAll(async () => {
    cloud = await Cloud.start({ testControls: false });
  });
  afterAll(() => cloud.close());

  it.each(CONTROLS)("%s %s is 404", async (method, path) => {
    const answer = await cloud.call(method, path, { body: method === "POST" ? { email: "a@b.c", path: "/x", now: 0 } : undefined });
    expect(answer.status).toBe(404);
  });
});

describe("with the test switch", () => {
  let cloud: Cloud;
  beforeAll(async () => {
    cloud = await Cloud.start();
  });
  afterAll(() => cloud.close());

  it("logs requests without tokens, passwords, bodies or queries", async () => {
    await cloud.control("POST", "/reset");
    await cloud.api("POST", "/auth/register", { email: "log@example.com", fullName: "Log", password: "password-canary" });
    const login = (await cloud.signIn("log@example.com", "password-canary")).body.data;
    const renewed = (await cloud.api("POST", "/auth/refresh", {}, { ...DESKTOP, "X-Refresh-Token": login.refreshToken })).body.data;
    await cloud.api("GET", "/users/me", undefined, { ...DESKTOP, Authorization: `Bearer ${renewed.token}` });
    await cloud.api("POST", "/auth/forgot-password", { email: "log@example.com" });
    const link = new URL((await cloud.control("GET", "/outbox")).at(-1).link);
    await cloud.call("GET", `/reset-password${link.search}`);
    await cloud.call("GET", "/api/v1/auth/oauth/google/start?intent=login&client=desktop&state=state-canary");

    const log = await cloud.control("GET", "/requests");
    expect(log.map((entry: { path: string }) => entry.path)).toContain("/api/v1/auth/refresh");
    expect(log.find((entry: { path: string }) => entry.path === "/api/v1/auth/refresh").credentials).toEqual(["x-refresh-token"]);
    const text = JSON.stringify(log);
    for (const secret of ["password-canary", "state-canary", login.token, login.refreshToken, renewed.token, renewed.refreshToken, link.searchParams.get("token")!]) {
      expect(text).not.toContain(secret);
    }
  });

  it("plays a scripted answer the given number of times, then serves again", async () => {
    await cloud.control("POST", "/faults", { method: "GET", path: "/api/v1/app/version", status: 503, body: { success: false, message: "Down" }, times: 2 });
    expect((await cloud.api("GET", "/app/version")).status).toBe(503);
    expect((await cloud.api("GET", "/app/version")).body).toEqual({ success: false, message: "Down" });
    expect((await cloud.api("GET", "/app/version")).body.data.linux).toEqual({ update: false, version: expect.any(String) });
  });

  it("drops the connection without an answer when asked to", async () => {
    await cloud.control("POST", "/faults", { path: "/api/v1/app/version", close: true });
    await expect(cloud.api("GET", "/app/version")).rejects.toThrow();
    expect((await cloud.api("GET", "/app/version")).status).toBe(200);
  });

  it("makes an account a member of another's organisation, which its profile then lists", async () => {
    await cloud.control("POST", "/users", { email: "owner@example.com", password: "correct horse", accountType: "organization", organizationName: "Hopper Labs" });
    await cloud.control("POST", "/users", { email: "joiner@example.com", password: "correct horse" });
    await cloud.control("POST", "/users/joiner%40example.com/memberships", { organizationOf: "owner@example.com" });
    const token = (await cloud.signIn("joiner@example.com")).body.data.token;
    const me = await cloud.call("GET", "/api/v1/users/me", { headers: bearer(token) });
    expect(me.body.data.organizations.member).toEqual([expect.objectContaining({ name: "Hopper Labs", role: "member", status: "active", ownerName: "owner" })]);
    // Read in the organisation the request names, the profile says who owns it; else in the user's own.
    const hopper = me.body.data.organizations.member[0].orgId;
    const inHopper = await cloud.call("GET", "/api/v1/users/me", { headers: { ...bearer(token), "x-organization-id": hopper } });
    expect(inHopper.body.data.activeOrganization).toEqual({ orgId: hopper, name: "Hopper Labs", role: "member", ownerName: "owner" });
    expect(me.body.data.activeOrganization).toMatchObject({ role: "owner", ownerName: "joiner" });
    const elsewhere = await cloud.call("GET", "/api/v1/users/me", { headers: { ...bearer(token), "x-organization-id": "not-mine" } });
    expect(elsewhere.body.data.activeOrganization).toEqual(me.body.data.activeOrganization);
    const missing = await cloud.call("POST", "/__test/users/joiner%40example.com/memberships", { body: { organizationOf: "nobody@example.com" } });
    expect(missing.status).toBe(404);
  });

  it("moves and stops the clock, and reset puts it back", async () => {
    const fixed = Date.parse("2030-01-02T03:04:05.000Z");
    expect((await cloud.control("POST", "/clock", { now: fixed })).now).toBe("2030-01-02T03:04:05.000Z");
    expect((await cloud.control("POST", "/clock", { advanceMs: 1000 })).now).toBe("2030-01-02T03:04:06.000Z");
    await cloud.control("POST", "/reset");
    // the real clock again: read between the moments the question left and the answer came
    const before = Date.now();
    const now = Date.parse((await cloud.control("GET", "/clock")).now);
    expect(now).toBeGreaterThanOrEqual(before);
    expect(now).toBeLessThanOrEqual(Date.now());
  });
});

describe("the web origin", () => {
  let cloud: Cloud;
  let root: string;
  beforeAll(async () => {
    root = mkdtempSync(path.join(tmpdir(), "cloud-web."));
    for (const [file, text] of [
      ["index.html", "start page"],
      ["auth/index.html", "sign-in page"],
      ["auth/oauth/callback/index.html", "callback page"],
      ["assets/app.js", "console.log(1)"],
    ]) {
      mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
      writeFileSync(path.join(root, file), text);
    }
    writeFileSync(path.join(tmpdir(), "outside-web-root.txt"), "outside");
    cloud = await Cloud.start({ webRoot: root });
  });
  afterAll(async () => {
    await cloud.close();
    rmSync(root, { recursive: true, force: true });
  });

  it.each([
    ["/", "start page"],
    ["/auth", "sign-in page"],
    ["/auth/", "sign-in page"],
    ["/auth/oauth/callback?exchangeCode=abc&source=oauth", "callback page"],
    ["/assets/app.js", "console.log(1)"],
  ])("serves %s", async (route, text) => {
    const answer = await cloud.call("GET", route);
    expect(answer.status).toBe(200);
    expect(answer.body).toBe(text);
  });

  it.each([["/missing"], ["/../outside-web-root.txt"], ["/%2e%2e/outside-web-root.txt"], ["/api/v1/nothing-here"]])(
    "answers %s with the 404 envelope",
    async (route) => {
      const answer = await cloud.call("GET", route);
      expect(answer.status).toBe(404);
      expect(answer.body).toMatchObject({ success: false, code: "NOT_FOUND" });
    },
  );

  it("refuses a malformed address with the 400 envelope", async () => {
    const answer = await cloud.call("GET", "/%E0%A4%A");
    expect(answer.status).toBe(400);
    expect(answer.body).toMatchObject({ success: false });
  });
});
