import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { Cloud, DESKTOP, WEB, bearer } from "./cloud.js";

// The browser sign-in by provider, walked as a browser would: the start page, its form, the
// redirect with the one-time code, then the exchange and its four outcomes.
let cloud: Cloud;
beforeAll(async () => {
  cloud = await Cloud.start();
});
afterAll(() => cloud.close());
beforeEach(() => cloud.control("POST", "/reset"));

/** Opens the start page, fills in the e-mail and answers the redirect's address. */
async function walkProvider(email: string, query: Record<string, string>, provider = "google"): Promise<URL> {
  const start = await cloud.call("GET", `/api/v1/auth/oauth/${provider}/start?${new URLSearchParams(query)}`);
  expect(start.status).toBe(200);
  expect(start.headers.get("content-type")).toContain("text/html");
  const action = /<form method="post" action="([^"]+)"/.exec(start.body)![1];
  const flow = /name="flow" value="([^"]+)"/.exec(start.body)![1];
  const submit = await cloud.call("POST", action, {
    body: new URLSearchParams({ flow, email }).toString(),
    headers: { "content-type": "application/x-www-form-urlencoded", Origin: cloud.url },
  });
  expect(submit.status).toBe(303);
  return new URL(submit.headers.get("location")!);
}

const exchange = (exchangeCode: string, headers: Record<string, string> = DESKTOP) => cloud.api("POST", "/auth/oauth/exchange", { exchangeCode }, headers);

describe("the provider page", () => {
  it("sends a desktop sign-in back to tarnwick://oauth/callback with the code, the source and the state", async () => {
    const link = await walkProvider("new@example.com", { intent: "login", client: "desktop", state: "s".repeat(43) });
    expect(`${link.protocol}//${link.host}${link.pathname}`).toBe("tarnwick://oauth/callback");
    expect([...link.searchParams.keys()].sort()).toEqual(["exchangeCode", "source", "state"]);
    expect(link.searchParams.get("source")).toBe("oauth");
    expect(link.searchParams.get("state")).toBe("s".repeat(43));
  });

  it("sends a web sign-in to the web origin's callback page, without a state when none was given", async () => {
    const link = await walkProvider("new@example.com", { intent: "register", client: "web" }, "github");
    expect(link.origin + link.pathname).toBe(`${cloud.url}/auth/oauth/callback`);
    expect(link.searchParams.has("state")).toBe(false);
    expect(link.searchParams.get("exchangeCode")).toEqual(expect.any(String));
  });

  it.each([
    ["an unknown provider", "/api/v1/auth/oauth/myspace/start?intent=login&client=web", 404],
    ["an overlong state", `/api/v1/auth/oauth/google/start?intent=login&client=web&state=${"x".repeat(513)}`, 400],
  ])("refuses %s", async (_name, path, status) => {
    expect((await cloud.call("GET", path)).status).toBe(status);
  });

  it("takes each started sign-in once", async () => {
    const start = await cloud.call("GET", "/api/v1/auth/oauth/google/start?intent=login&client=web");
    const flow = /name="flow" value="([^"]+)"/.exec(start.body)![1];
    const post = () =>
      cloud.call("POST", "/api/v1/auth/oauth/google/authorize", {
        body: new URLSearchParams({ flow, email: "a@example.com" }).toString(),
        headers: { "content-type": "application/x-www-form-urlencoded" },
      });
    expect((await post()).status).toBe(303);
    expect((await post()).status).toBe(400);
  });
});

describe("the exchange", () => {
  it("a new address must register: the pending token makes the account, which then signs in by password", async () => {
    const link = await walkProvider("new@example.com", { intent: "register", client: "desktop" });
    const pending = await exchange(link.searchParams.get("exchangeCode")!);
    expect(pending.body.data).toMatchObject({ requiresRegistration: true, oauthPendingToken: expect.any(String), email: "new@example.com" });

    const complete = (body: Record<string, unknown>) =>
      cloud.api("POST", "/auth/register/oauth-complete", { oauthPendingToken: pending.body.data.oauthPendingToken, accountType: "individual", ...body });
    expect((await complete({ password: "short" })).body.code).toBe("PASSWORD_POLICY");
    const done = await complete({ password: "a long secret", fullName: " New Person " });
    expect(done.body).toMatchObject({ success: true, message: expect.any(String) });
    expect((await complete({ password: "a long secret" })).status).toBe(400);

    const login = await cloud.signIn("new@example.com", "a long secret");
    expect(login.body.data.user).toMatchObject({ fullName: "New Person", isEmailVerified: true });

    const again = await walkProvider("new@example.com", { intent: "login", client: "desktop" });
    const session = await exchange(again.searchParams.get("exchangeCode")!);
    expect(session.body.data).toMatchObject({ token: expect.any(String), refreshToken: expect.any(String), user: { email: "new@example.com" } });
  });

  it("a known address without the identity must link with the password, then signs in", async () => {
    await cloud.seedUser({ email: "known@example.com" });
    const link = await walkProvider("known@example.com", { intent: "login", client: "web" });
    const pending = (await exchange(link.searchParams.get("exchangeCode")!, WEB)).body.data;
    expect(pending).toMatchObject({ requiresLink: true, oauthLinkPendingToken: expect.any(String), email: "known@example.com" });

    const confirm = (password: string) => cloud.api("POST", "/auth/oauth/link/confirm", { oauthLinkPendingToken: pending.oauthLinkPendingToken, password }, WEB);
    expect((await confirm("wrong")).body.code).toBe("INVALID_CREDENTIALS");
    const linked = await confirm("correct horse");
    expect(linked.body.data).toMatchObject({ token: expect.any(String) });
    expect(linked.body.data.refreshToken).toBeUndefined();
    expect((await confirm("correct horse")).status).toBe(400);

    const next = await walkProvider("known@example.com", { intent: "login", client: "web" });
    expect((await exchange(next.searchParams.get("exchangeCode")!, WEB)).body.data.token).toEqual(expect.any(String));
  });

  it("a linked identity with two-factor on answers the second step", async () => {
    const seeded = await cloud.seedUser({ email: "two@example.com", twoFactor: true, identities: [{ provider: "github" }] });
    const link = await walkProvider("two@example.com", { intent: "login", client: "desktop" }, "github");
    const answer = (await exchange(link.searchParams.get("exchangeCode")!)).body.data;
    expect(answer).toEqual({ requiresTwoFactor: true, twoFactorToken: expect.any(String) });
    const verified = await cloud.api("POST", "/auth/login/verify-2fa", { code: seeded.backupCodes[0], twoFactorToken: answer.twoFactorToken });
    expect(verified.body.data.token).toEqual(expect.any(String));
  });

  it("a code is taken once and expires after two minutes by the service clock", async () => {
    await cloud.seedUser({ email: "known@example.com", identities: [{ provider: "google" }] });
    const first = (await walkProvider("known@example.com", { intent: "login", client: "desktop" })).searchParams.get("exchangeCode")!;
    expect((await exchange(first)).status).toBe(200);
    const again = await exchange(first);
    expect(again.status).toBe(400);
    expect(again.body).toMatchObject({ success: false, field: "exchangeCode" });

    const late = (await walkProvider("known@example.com", { intent: "login", client: "desktop" })).searchParams.get("exchangeCode")!;
    await cloud.advanceClock(2 * 60_000 + 1000);
    expect((await exchange(late)).status).toBe(400);
  });

  it.each([
    ["/auth/register/oauth-complete", { oauthPendingToken: "made-up", password: "a long secret", accountType: "individual" }],
    ["/auth/oauth/link/confirm", { oauthLinkPendingToken: "made-up", password: "a long secret" }],
    ["/auth/oauth/exchange", { exchangeCode: "made-up" }],
  ])("%s with a token it never issued is 400", async (path, body) => {
    const answer = await cloud.api("POST", path, body);
    expect(answer.status).toBe(400);
    expect(answer.body.success).toBe(false);
  });
});

describe("the hand-off to the desktop", () => {
  it("a signed-in browser gets a code that the desktop exchanges for a session of its own", async () => {
    await cloud.seedUser({ email: "known@example.com" });
    const web = (await cloud.signIn("known@example.com", undefined, WEB)).body.data;
    const handoff = await cloud.api("POST", "/auth/oauth/desktop-code", {}, bearer(web.token, WEB));
    expect(handoff.body.data).toEqual({ exchangeCode: expect.any(String) });

    const desktop = (await exchange(handoff.body.data.exchangeCode)).body.data;
    expect(desktop).toMatchObject({ token: expect.any(String), refreshToken: expect.any(String), user: { email: "known@example.com" } });
    expect((await cloud.api("GET", "/users/me", undefined, bearer(web.token, WEB))).status).toBe(200);
    expect((await exchange(handoff.body.data.exchangeCode)).status).toBe(400);
  });

  it("needs a signed-in caller", async () => {
    expect((await cloud.api("POST", "/auth/oauth/desktop-code", {}, WEB)).status).toBe(401);
  });
});
