// @vitest-environment happy-dom
// The auth store's sign-in roads against the real cloud stand-in.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { cloudStandinPerFile, type CloudStandin } from "../../testKit/cloudStandin.ts";
import { installCloudPage, type CloudPage } from "../../testKit/cloudPage.ts";
import { PENDING_SIGN_IN_KEY, PENDING_SIGN_IN_LIFE_MS, recordPendingSignIn, spendPendingSignIn } from "./auth/browserSignIn.ts";
import { desktopHandoff } from "./auth/desktopHandoff.ts";
import { getAccessToken } from "../shared/cloud/tokenStores.ts";
import { validateAuthStore } from "../shared/persistence/index.ts";
import { AUTH_TEXTS, useAuthStore } from "./authStore.ts";

const EMAIL = "ada@example.com";
const PASSWORD = "correct horse battery";
const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
let cloud: CloudStandin;
let page: CloudPage;

beforeEach(() => {
  cloud = standin();
  page = installCloudPage();
  useAuthStore.getState().resetIdentity();
  useAuthStore.setState({ isLoggingOut: false });
});
afterEach(() => page.uninstall());

describe("login", () => {
  it("finishes a password sign-in: token for the page, refresh token in the keyring, then the workspace", async () => {
    await cloud.seedUser(EMAIL, PASSWORD);
    const result = await useAuthStore.getState().login(EMAIL, PASSWORD);
    expect(result).toEqual({ requires2FA: false, tempToken: "" });
    expect(getAccessToken()).toBeTruthy();
    expect(page.keyring.get("uat_refresh_token")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem("user") ?? "{}").id).toBeTruthy();
    expect(page.pageLoads).toEqual(["/dashboard"]);
    expect(useAuthStore.getState()).toMatchObject({ isAuthenticated: true, loading: false, isLoggingOut: false });
  });

  it("goes to the hand-off page instead when a browser sign-in for the desktop is pending", async () => {
    await cloud.seedUser(EMAIL, PASSWORD);
    desktopHandoff.markPending("s1");
    await useAuthStore.getState().login(EMAIL, PASSWORD);
    expect(page.pageLoads).toEqual(["/auth/open-app"]);
  });

  it("starts the second step with tempToken when the reply carries only that", async () => {
    await cloud.fault({ path: "/api/v1/auth/login", status: 200, body: { success: true, data: { requiresTwoFactor: true, tempToken: "temp-1" } } });
    expect(await useAuthStore.getState().login(EMAIL, PASSWORD)).toEqual({ requires2FA: true, tempToken: "temp-1" });
    expect(page.pageLoads).toEqual([]);
  });

  it("shows the service's text for wrong credentials and stays signed out", async () => {
    await cloud.seedUser(EMAIL, PASSWORD);
    expect(await useAuthStore.getState().login(EMAIL, "wrong password")).toEqual({ requires2FA: false, tempToken: "" });
    const state = useAuthStore.getState();
    expect(state.error).toBeTruthy();
    expect(state.isAuthenticated).toBe(false);
    expect(getAccessToken()).toBeNull();
  });

  it("verifies a real TOTP code after a wrong one", async () => {
    await cloud.seedUser(EMAIL, PASSWORD, { twoFactor: true });
    const first = await useAuthStore.getState().login(EMAIL, PASSWORD);
    expect(first.requires2FA).toBe(true);
    await useAuthStore.getState().verify2FAService("000000", first.tempToken);
    expect(useAuthStore.getState().error).toBeTruthy();
    const { code } = await cloud.control<{ code: string }>("GET", `/users/${EMAIL}/totp`);
    await useAuthStore.getState().verify2FAService(code, first.tempToken);
    expect(page.pageLoads).toEqual(["/dashboard"]);
  });
});

describe("oauthExchange", () => {
  it.each([
    [{ requiresTwoFactor: true, twoFactorToken: "tf" }, { kind: "2fa", twoFactorToken: "tf" }],
    [{ requiresRegistration: true, oauthPendingToken: "op" }, { kind: "register_pending", oauthPendingToken: "op" }],
    [{ requiresLink: true, oauthLinkPendingToken: "ol", email: EMAIL }, { kind: "link_pending", oauthLinkPendingToken: "ol", email: EMAIL }],
  ])("answers %o as %o", async (data, expected) => {
    await cloud.fault({ path: "/api/v1/auth/oauth/exchange", status: 200, body: { success: true, data } });
    expect(await useAuthStore.getState().oauthExchange("code")).toEqual(expected);
  });

  it("finishes a session and throws on anything else", async () => {
    await cloud.fault({ path: "/api/v1/auth/oauth/exchange", status: 200, body: { success: true, data: { token: "x.y.z" } } });
    expect(await useAuthStore.getState().oauthExchange("code")).toEqual({ kind: "session" });
    expect(page.pageLoads).toEqual(["/dashboard"]);
    await cloud.fault({ path: "/api/v1/auth/oauth/exchange", status: 200, body: { success: true, data: {} } });
    await expect(useAuthStore.getState().oauthExchange("code")).rejects.toThrow(AUTH_TEXTS.oauthFailed);
    expect(useAuthStore.getState().error).toBe(AUTH_TEXTS.oauthFailed);
  });

  it("a code the service does not know fails with its text", async () => {
    await expect(useAuthStore.getState().oauthExchange("no-such-code")).rejects.toThrow();
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
  });
});

describe("fetchUserProfile", () => {
  async function signedIn() {
    const user = await cloud.seedUser(EMAIL, PASSWORD, { accountType: "organization", organizationName: "Analytical Engines" });
    await useAuthStore.getState().login(EMAIL, PASSWORD);
    return user;
  }

  it("selects the first owned organisation when the stored one is no longer the user's", async () => {
    await signedIn();
    sessionStorage.setItem("org", JSON.stringify({ orgId: "gone" }));
    await useAuthStore.getState().fetchUserProfile();
    const { organizations, user } = useAuthStore.getState();
    expect(user).not.toHaveProperty("token");
    expect(organizations?.selectedOrg?.orgId).toBeTruthy();
    expect(organizations?.selectedOrg).toEqual(organizations?.owned);
    expect(JSON.parse(sessionStorage.getItem("org") ?? "{}").orgId).toBe(organizations?.selectedOrg?.orgId);
  });

  it("drops a profile that arrives after the identity was reset", async () => {
    await signedIn();
    await cloud.fault({ path: "/api/v1/users/me", delayMs: 300 });
    const pending = useAuthStore.getState().fetchUserProfile();
    useAuthStore.getState().resetIdentity();
    await pending;
    expect(useAuthStore.getState()).toMatchObject({ user: null, isAuthenticated: false, isLoggingOut: true });
  });

  it("a user without organisations has none selected and no \"org\" key", async () => {
    await signedIn();
    await cloud.fault({ path: "/api/v1/users/me", status: 200, body: { success: true, data: { id: "u1", email: EMAIL, organizations: {} } } });
    sessionStorage.setItem("org", JSON.stringify({ orgId: "o1" }));
    await useAuthStore.getState().fetchUserProfile();
    expect(useAuthStore.getState().organizations).toEqual({ owned: null, member: [], selectedOrg: null });
    expect(sessionStorage.getItem("org")).toBeNull();
  });
});

describe("the stored auth record", () => {
  it.each([
    ["a user loses its tokens", { user: { id: "u1", token: "t", accessToken: "a", refreshToken: "r", name: "Ada" } }, { user: { id: "u1", name: "Ada" } }],
    ["a user with an empty id is dropped", { user: { id: "" } }, {}],
    [
      "organisations keep only their known fields",
      { organizations: { owned: { orgId: "o1", role: "admin", status: "invited", extra: 1 }, member: [{ orgId: "" }, { orgId: "o2", type: "individual", role: "owner" }], selectedOrg: null } },
      { organizations: { owned: { _id: "", orgId: "o1", name: "", type: "organization" }, member: [{ _id: "", orgId: "o2", name: "", type: "individual", role: "owner" }], selectedOrg: null } },
    ],
    ["versionInfo needs all four members", { versionInfo: { update: true, version: "1.0.0", platform: "linux" } }, {}],
    ["a whole versionInfo is kept", { versionInfo: { update: false, version: "1", platform: "linux", shouldHideShell: true } }, { versionInfo: { update: false, version: "1", platform: "linux", shouldHideShell: true } }],
  ])("%s", (_, stored, kept) => {
    expect(validateAuthStore(stored)).toEqual(kept);
  });
});

describe("the pending browser sign-in", () => {
  const NOW = 1_800_000_000_000;
  it.each([
    ["none was started", false, (s: string): string | null => s, 1000, false],
    ["the state matches", true, (s: string): string | null => s, 1000, true],
    ["the link carries no state", true, (): string | null => null, 1000, true],
    ["the state differs", true, (): string | null => "0".repeat(64), 1000, false],
    ["it has expired", true, (s: string): string | null => s, PENDING_SIGN_IN_LIFE_MS, false],
  ] as const)("%s", (_, started, linkState, later, accepted) => {
    sessionStorage.removeItem(PENDING_SIGN_IN_KEY);
    const state = started ? recordPendingSignIn(NOW) : "a".repeat(64);
    // 256 random bits as hex
    expect(state).toMatch(/^[0-9a-f]{64}$/);
    expect(spendPendingSignIn(linkState(state), NOW + later)).toBe(accepted);
    // A pending sign-in is spent by the first link it accepts.
    if (accepted) expect(spendPendingSignIn(null, NOW + later)).toBe(false);
  });
});
