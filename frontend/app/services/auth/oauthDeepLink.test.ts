// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useActivityCenterStore } from "../../stores/activityCenterStore.ts";
import { installFakeBridge, type FakeBridge } from "../../testing/fakeBridge.ts";
import { callsOf } from "../../testing/callsOf.ts";
import { toastStore } from "../toast/toastCenter.ts";
import * as cloud from "./cloudSession.ts";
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
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it("exchanges a code delivered twice only once, also after a reload", async () => {
    const exchange = vi.spyOn(cloud, "oauthExchange").mockResolvedValue({ kind: "session" });
    await handleOAuthDeepLink("tarnwick://oauth/callback?exchangeCode=abc");
    await handleOAuthDeepLink(["tarnwick://oauth/callback?exchangeCode=abc"][0]);
    forgetClaimedCodesInMemory();
    await handleOAuthDeepLink("tarnwick://oauth/callback?exchangeCode=abc");
    expect(exchange).toHaveBeenCalledTimes(1);
    expect(callsOf(bridge, "show_main_window")).toHaveLength(1);
  });

  it.each([null, 42, "tarnwick://oauth/callback", "tarnwick://oauth/callback?exchangeCode=", "tarnwick://x?other=1"])(
    "ignores %j",
    async (url) => {
      const exchange = vi.spyOn(cloud, "oauthExchange");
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
    vi.spyOn(cloud, "oauthExchange").mockResolvedValue(result as cloud.OAuthExchangeResult);
    await handleOAuthDeepLink(`tarnwick://oauth/callback?exchangeCode=${result.kind}`);
    expect(location.pathname).toBe(path);
    for (const [key, value] of Object.entries(keys)) expect(sessionStorage.getItem(key)).toBe(value);
  });

  it("a failed exchange raises the sign-in failure toast", async () => {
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
