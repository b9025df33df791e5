// The browser sign-in hands the desktop back "tarnwick://oauth/callback?exchangeCode=…".
import { showMainWindow } from "../native/index.ts";
import { navigate } from "../routing/router.ts";
import { toast } from "../toast/toastCenter.ts";
import { oauthExchange } from "./cloudSession.ts";

export const HANDLED_CODES_KEY = "tw_handled_exchange_codes";
const REMEMBERED_CODES = 20;

export const SIGN_IN_FAILED = {
  title: "Sign-in failed",
  description: "We could not complete your browser sign-in. Please try again.",
} as const;

let handled: string[] | null = null;

function remembered(): string[] {
  if (handled) return handled;
  try {
    const parsed: unknown = JSON.parse(sessionStorage.getItem(HANDLED_CODES_KEY) ?? "[]");
    handled = Array.isArray(parsed) ? parsed.filter((c): c is string => typeof c === "string") : [];
  } catch {
    handled = [];
  }
  return handled;
}

/** True the first time a code is seen in this page session; remembers the last 20. */
export function claimExchangeCode(code: string): boolean {
  const codes = remembered();
  if (codes.includes(code)) return false;
  codes.push(code);
  if (codes.length > REMEMBERED_CODES) codes.splice(0, codes.length - REMEMBERED_CODES);
  try {
    sessionStorage.setItem(HANDLED_CODES_KEY, JSON.stringify(codes));
  } catch {
    // Memory still remembers it for this page.
  }
  return true;
}

/** Forgets the codes held in memory (a new page load starts from storage). */
export function forgetClaimedCodesInMemory(): void {
  handled = null;
}

export async function handleOAuthDeepLink(url: unknown): Promise<void> {
  if (typeof url !== "string" || !url.includes("?")) return;
  const code = new URLSearchParams(url.slice(url.indexOf("?") + 1)).get("exchangeCode");
  if (!code || !claimExchangeCode(code)) return;
  await showMainWindow().catch(() => undefined);
  try {
    const result = await oauthExchange(code);
    switch (result.kind) {
      case "register_pending":
        sessionStorage.setItem("oauthPendingToken", result.oauthPendingToken);
        navigate("/auth/oauth/register");
        break;
      case "link_pending":
        sessionStorage.setItem("oauthLinkPendingToken", result.oauthLinkPendingToken);
        sessionStorage.setItem("oauthLinkEmail", result.email);
        navigate("/auth/oauth/link");
        break;
      case "2fa":
        sessionStorage.setItem("oauthTwoFactorToken", result.twoFactorToken);
        navigate("/auth/oauth/2fa");
        break;
      default:
        break;
    }
  } catch {
    toast({ ...SIGN_IN_FAILED, variant: "destructive" });
  }
}
