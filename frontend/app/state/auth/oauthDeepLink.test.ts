// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useActivityCenterStore } from "../activityCenterStore.ts";
import { installFakeBridge, type FakeBridge } from "../../../testKit/fakeBridge.ts";
import { callsOf } from "../../../testKit/callsOf.ts";
import { toastStore } from "../../shared/toast/toastCenter.ts";
import { useAuthStore, type OAuthExchangeResult } from "../authStore.ts";
import { PENDING_SIGN_IN_KEY, recordPendingSignIn } from "./browserSignIn.ts";
import { claimExchangeCode, forgetClaimedCodesInMemory, handleOAuthDeepLink, HANDLED_CODES_KEY, SIGN_IN_FAILED } from "./oauthDeepLink.ts";

describe("handleOAuthDeepLink", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    sessionStorage.clear();
    forgetClaimedCodesInMemory();
    history.replaceState(null, "", "/dashboard");
    bridge = installFakeBridge({ show_main_window: () => null });
    toastStore.setState({ toasts: [] });
    useActivityCenterStore.getState().reset();
    pending = recordPendingSignIn();
  });
  let pending = "";
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it("exchanges a code delivered twice only once, also after a reload, and shows nothing for the repeats", async () => {
    const exchange = vi.spyOn(useAuthStore.getState(), "oauthExchange").mockResolvedValue({ kind: "session" });
    await handleOAuthDeepLink(`tarnwick://oauth/callback?exchangeCode=abc&state=${pending}`);
    await handleOAuthDeepLink(["tarnwick://oauth/callback?exchangeCode=abc"][0]);
    forgetClaimedCodesInMemory();
    await handleOAuthDeepLink("tarnwick://oauth/callback?exchangeCode=abc");
    expect(exchange).toHaveBeenCalledTimes(1);
    expect(callsOf(bridge, "show_main_window")).toHaveLength(1);
    expect(toastStore.getState().toasts).toHaveLength(0);
  });

  it.each([
    ["no sign-in was started here", (): void => sessionStorage.removeItem(PENDING_SIGN_IN_KEY), (s: string): string => `&state=${s}`],
    ["the state is another one", (): void => undefined, (): string => "&state=0123456789abcdef0123456789abcdef"],
    ["the pending sign-in is spent", (): void => undefined, (s: string): string => `&state=${s}`],
  ] as const)("refuses a link when %s, with the sign-in failure toast", async (why, prepare, suffix) => {
    const exchange = vi.spyOn(useAuthStore.getState(), "oauthExchange").mockResolvedValue({ kind: "session" });
    if (why === "the pending sign-in is spent") await handleOAuthDeepLink(`tarnwick://oauth/callback?exchangeCode=first${suffix(pending)}`);
    prepare();
    await handleOAuthDeepLink(`tarnwick://oauth/callback?exchangeCode=foreign${suffix(pending)}`);
    expect(exchange.mock.calls.map(([code]) => code)).not.toContain("foreign");
    expect(toastStore.getState().toasts.at(-1)).toMatchObject({ ...SIGN_IN_FAILED, variant: "destructive" });
  });

  it("accepts a link without state while a sign-in is pending (a service need not echo it)", async () => {
    const exchange = vi.spyOn(useAuthStore.getState(), "oauthExchange").mockResolvedValue({ kind: "session" });
    await handleOAuthDeepLink("tarnwick://oauth/callback?exchangeCode=plain&source=oauth");
    expect(exchange).toHaveBeenCalledWith("plain");
  });

  it.each([null, 42, "tarnwick://oauth/callback", "tarnwick://oauth/callback?exchangeCode=", "tarnwick://x?other=1"])(
    "ignores %j",
    async (url) => {
      const exchange = vi.spyOn(useAuthStore.getState(), "oauthExchange");
      await handleOAuthDeepLink(url);
      expect(exchange).not.toHaveBeenCalled();
    },
  );

  it.each([
    [{ kind: "register_pending", oauthPendingToken: "p1" }, "/auth/oauth/register", { oauthPendingToken: "p1" }],
    [
      { kind: "link_pending", oauthLinkPendingToken: "l1", email: "a@b.c" },
      "/auth/oauth/link",
      { oauthLinkPendingToken: "l1", oauthLinkEmail: "a@b.c" },
    ],
    [{ kind: "2fa", twoFactorToken: "t1" }, "/auth/oauth/2fa", { oauthTwoFactorToken: "t1" }],
    [{ kind: "session" }, "/dashboard", {}],
  ] as const)("stores the keys of %o and moves to its page", async (result, path, keys) => {
    vi.spyOn(useAuthStore.getState(), "oauthExchange").mockResolvedValue(result as OAuthExchangeResult);
    await handleOAuthDeepLink(`tarnwick://oauth/callback?exchangeCode=${result.kind}`);
    expect(location.pathname).toBe(path);
    for (const [key, value] of Object.entries(keys)) expect(sessionStorage.getItem(key)).toBe(value);
  });

  it("a failed exchange raises the sign-in failure toast", async () => {
    vi.spyOn(useAuthStore.getState(), "oauthExchange").mockRejectedValue(new Error("OAuth exchange failed"));
    await handleOAuthDeepLink("tarnwick://oauth/callback?exchangeCode=zzz");
    expect(toastStore.getState().toasts[0]).toMatchObject({ ...SIGN_IN_FAILED, variant: "destructive" });
  });

  it("remembers the last 20 codes", () => {
    for (let i = 0; i < 21; i++) expect(claimExchangeCode(`c${i}`)).toBe(true);
    const stored = JSON.parse(sessionStorage.getItem(HANDLED_CODES_KEY) ?? "[]") as string[];
    expect(stored).toHaveLength(20);
    expect(claimExchangeCode("c0")).toBe(true);
    expect(claimExchangeCode("c20")).toBe(false);
  });
});
