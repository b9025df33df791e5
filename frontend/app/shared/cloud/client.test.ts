// @vitest-environment happy-dom
// The cloud client against the real cloud stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cloudStandinPerFile, type CloudStandin } from "../../../testKit/cloudStandin.ts";
import { installCloudPage, type CloudPage } from "../../../testKit/cloudPage.ts";
import { toastStore } from "../toast/toastCenter.ts";
import { authService, profileService } from "./authService.ts";
import { cloudApi, refreshSession, requestEnvelope, CLIENT_TEXTS } from "./client.ts";
import { ApiRequestError, CLOUD_ERROR_TEXTS } from "./errors.ts";
import { KEYRING_TEXTS, REFRESH_TOKEN_KEY, getAccessToken, secureTokenStore, storeAccessToken } from "./tokenStores.ts";

const EMAIL = "ada@example.com";
const PASSWORD = "correct horse battery";
const ME = "/api/v1/users/me";

const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
let cloud: CloudStandin;
let page: CloudPage;

beforeEach(() => {
  cloud = standin();
  page = installCloudPage();
});
afterEach(() => {
  vi.unstubAllGlobals();
  page.uninstall();
});

async function signIn(): Promise<string> {
  await cloud.seedUser(EMAIL, PASSWORD);
  const { data } = await authService.login(EMAIL, PASSWORD);
  if (!data.token || !data.refreshToken) throw new Error("no session");
  storeAccessToken(data.token);
  await secureTokenStore.storeRefreshToken(data.refreshToken);
  return data.token;
}

async function count(method: string, path: string): Promise<number> {
  return (await cloud.requests()).filter((r) => r.method === method && r.path === path).length;
}

async function failureOf(pending: Promise<unknown>): Promise<ApiRequestError> {
  try {
    await pending;
  } catch (error) {
    if (error instanceof ApiRequestError) return error;
    throw error;
  }
  throw new Error("it did not fail");
}

describe("the error of an answer", () => {
  it.each([
    ["200, success false, error", { status: 200, body: { success: false, error: "  Bad input  ", message: "m" } }, ["Bad input", 200, null, null]],
    ["200, success false, message, code, field", { status: 200, body: { success: false, message: "Msg", code: "X_CODE", field: "email" } }, ["Msg", 200, "X_CODE", "email"]],
    ["400 with both texts", { status: 400, body: { error: "E", message: "M", code: "VALIDATION_ERROR" } }, ["E", 400, "VALIDATION_ERROR", null]],
    ["404 claiming success", { status: 404, body: { success: true } }, ["Fallback text", 404, null, null]],
    ["200 with a text body", { status: 200, body: "not json" }, ["Fallback text", 200, null, null]],
    ["429 without a message", { status: 429, body: { success: false } }, [CLOUD_ERROR_TEXTS.rateLimited, 429, null, null]],
    ["503 without a body", { status: 503 }, [CLOUD_ERROR_TEXTS.unavailable, 503, null, null]],
    ["500 with blank texts", { status: 500, body: { error: " ", message: "" } }, [CLOUD_ERROR_TEXTS.serverFailure, 500, null, null]],
    ["a dropped connection", { close: true }, [CLOUD_ERROR_TEXTS.noAnswer, 0, "NETWORK_ERROR", null]],
  ] as const)("%s", async (_, fault, [message, status, code, field]) => {
    await cloud.fault({ path: ME, ...fault });
    const error = await failureOf(requestEnvelope(cloudApi.get("/users/me"), "Fallback text"));
    expect({ message: error.message, status: error.status, code: error.code, field: error.field }).toEqual({ message, status, code, field });
  });

  async function expectTimeOutAndAbort(): Promise<void> {
    const timedOut = await failureOf(requestEnvelope(cloudApi.get("/users/me", { timeout: 100 }), "x"));
    expect([timedOut.message, timedOut.code]).toEqual([CLOUD_ERROR_TEXTS.timedOut, "TIMEOUT"]);
    const controller = new AbortController();
    const pending = requestEnvelope(cloudApi.get("/users/me", { signal: controller.signal }), "x");
    setTimeout(() => controller.abort(), 50);
    const aborted = await failureOf(pending);
    expect([aborted.message, aborted.status, aborted.code]).toEqual([CLOUD_ERROR_TEXTS.cancelled, 0, "ABORTED"]);
  }

  it("a slow answer past the time limit is a time-out, a cancelled request an abort", async () => {
    // GET only: a CORS preflight of the same path must not use up the delays. The delay is far
    // longer than the test, so the answer never comes first however loaded the machine (the
    // stand-in's stop does not wait for it).
    await cloud.fault({ path: ME, method: "GET", delayMs: 30000, status: 200, body: { success: true, data: {} }, times: 2 });
    await expectTimeOutAndAbort();
  });

  it("a time-out or a cancel ends the wait even when fetch does not act on its signal", async () => {
    // happy-dom's fetch misses an abort that lands while it is still preparing the request
    // (under load, often); an engine may be as slow. The client must not wait on it.
    const ignoresSignal = vi.fn(() => new Promise<Response>(() => undefined));
    vi.stubGlobal("fetch", ignoresSignal);
    await expectTimeOutAndAbort();
    expect(ignoresSignal).toHaveBeenCalledTimes(2);
  });
});

describe("renewing on 401", () => {
  it("two requests refused at once cause one renewal, and each is sent again once", async () => {
    await signIn();
    await cloud.fault({ path: ME, method: "GET", status: 401, body: { success: false, error: "Expired" }, times: 2 });
    const [a, b] = await Promise.all([profileService.getProfile(), profileService.getProfile()]);
    expect(a.data.email).toBe(EMAIL);
    expect(b.data.email).toBe(EMAIL);
    expect(await count("POST", "/api/v1/auth/refresh")).toBe(1);
    expect(await count("GET", ME)).toBe(4);
    expect(page.keyring.get(REFRESH_TOKEN_KEY)).toBeTruthy();
  });

  it("a resent request refused again is not sent a third time", async () => {
    await signIn();
    await cloud.fault({ path: ME, method: "GET", status: 401, body: { success: false, error: "Expired" }, times: 3 });
    const error = await failureOf(profileService.getProfile());
    expect(error.status).toBe(401);
    expect(await count("GET", ME)).toBe(2);
    expect(await count("POST", "/api/v1/auth/refresh")).toBe(1);
  });

  it.each([
    ["/auth/login", "/api/v1/auth/login"],
    ["/auth/register", "/api/v1/auth/register"],
    ["/auth/forgot-password", "/api/v1/auth/forgot-password"],
    ["/auth/reset-password/confirm", "/api/v1/auth/reset-password/confirm"],
    ["/auth/register/oauth-complete", "/api/v1/auth/register/oauth-complete"],
    ["/auth/oauth/link/confirm", "/api/v1/auth/oauth/link/confirm"],
    ["/auth/oauth/exchange", "/api/v1/auth/oauth/exchange"],
    ["/auth/oauth/desktop-code", "/api/v1/auth/oauth/desktop-code"],
    ["/auth/reauth", "/api/v1/auth/reauth"],
    ["/auth/password", "/api/v1/auth/password"],
  ])("a 401 on %s reaches the caller without a renewal or a sign-out", async (path, served) => {
    await signIn();
    await cloud.fault({ path: served, status: 401, body: { success: false, error: "Invalid email or password", code: "INVALID_CREDENTIALS" } });
    const error = await failureOf(requestEnvelope(cloudApi.post(path, {}), "x"));
    expect([error.status, error.code]).toEqual([401, "INVALID_CREDENTIALS"]);
    expect(await count("POST", "/api/v1/auth/refresh")).toBe(0);
    expect(page.pageLoads).toEqual([]);
    expect(getAccessToken()).not.toBeNull();
  });

  it("a request sent without a bearer never renews", async () => {
    await cloud.seedUser(EMAIL, PASSWORD);
    const error = await failureOf(profileService.getProfile());
    expect(error.status).toBe(401);
    expect(await count("POST", "/api/v1/auth/refresh")).toBe(0);
  });

  it("a renewal answered without a token fails with its own text and does not sign out", async () => {
    await signIn();
    await cloud.fault({ path: "/api/v1/auth/refresh", status: 200, body: { success: true, data: {} } });
    await expect(refreshSession()).rejects.toMatchObject({ message: CLIENT_TEXTS.noToken });
    expect(page.pageLoads).toEqual([]);
    expect(page.keyring.get(REFRESH_TOKEN_KEY)).toBeTruthy();
  });

  it("a renewal refused with 401 signs out with the revoked notice", async () => {
    await signIn();
    await cloud.fault({ path: "/api/v1/auth/refresh", status: 401, body: { success: false, error: "Revoked", code: "SESSION_REVOKED" } });
    await expect(refreshSession()).rejects.toMatchObject({ status: 401 });
    await vi.waitFor(() => expect(page.pageLoads).toEqual(["/auth"]));
    expect(page.keyring.has(REFRESH_TOKEN_KEY)).toBe(false);
    expect(getAccessToken()).toBeNull();
  });
});

describe("the refresh token", () => {
  it("rotates on renewal, and sign-out sends the newest one so the service ends the session", async () => {
    const firstAccess = await signIn();
    const first = page.keyring.get(REFRESH_TOKEN_KEY);
    const renewed = await refreshSession();
    const rotated = page.keyring.get(REFRESH_TOKEN_KEY);
    expect(renewed).not.toBe(firstAccess);
    expect(rotated).toBeTruthy();
    expect(rotated).not.toBe(first);
    await requestEnvelope(cloudApi.post("/auth/logout", {}), "Logout failed");
    const sessions = await cloud.control<{ endedAt: number | null }[]>("GET", `/users/${EMAIL}/sessions`);
    expect(sessions).toHaveLength(1);
    expect(sessions[0]?.endedAt).not.toBeNull();
    // The request log names credential headers, never their values.
    expect(JSON.stringify(await cloud.requests())).not.toContain(rotated);
    expect(cloud.output()).not.toContain(PASSWORD);
  });

  it("a keyring that never answers fails the read after 4000 ms, with one toast for the page", async () => {
    page.uninstall();
    page = installCloudPage({ secret_get: () => new Promise(() => undefined) });
    vi.useFakeTimers();
    try {
      const first = secureTokenStore.readRefreshToken();
      const second = secureTokenStore.readRefreshToken();
      const firstFails = expect(first).rejects.toThrow(KEYRING_TEXTS.readTimedOut);
      const secondFails = expect(second).rejects.toThrow(KEYRING_TEXTS.readTimedOut);
      await vi.advanceTimersByTimeAsync(3999);
      expect(toastStore.getState().toasts).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(4001);
      await firstFails;
      await secondFails;
      expect(toastStore.getState().toasts.map((t) => t.title)).toEqual([KEYRING_TEXTS.toastTitle]);
    } finally {
      vi.useRealTimers();
    }
  });
});
