// The browser sign-in hands the desktop back "tarnwick://oauth/callback?exchangeCode=…".
import { showMainWindow } from "../../shared/native/index.ts";
import { toast } from "../../shared/toast/toastCenter.ts";
import { useAuthStore } from "../authStore.ts";
import { spendPendingSignIn } from "./browserSignIn.ts";
import { routeExchangeResult } from "./routeExchange.ts";

export const HANDLED_CODES_KEY = "tw_handled_exchange_codes";
const REMEMBERED_CODES = 20;

export const SIGN_IN_FAILED = {
  title: "Sign-in failed",
  description: "We could not complete your browser sign-in. Please try again.",
} as const;

// Codes accepted in this page, besides those in session storage.
let handled: string[] = [];

function remembered(): string[] {
  return handled;
}

function storedCodes(): string[] {
  try {
    const parsed: unknown = JSON.parse(sessionStorage.getItem(HANDLED_CODES_KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((c): c is string => typeof c === "string") : [];
  } catch {
    return [];
  }
}

function isClaimed(code: string): boolean {
  return remembered().includes(code) || storedCodes().includes(code);
}

/** True the first time a code is seen in this page session; remembers the last 20. */
export function claimExchangeCode(code: string): boolean {
  const codes = remembered();
  if (codes.includes(code)) return false;
  codes.push(code);
  if (codes.length > REMEMBERED_CODES) codes.splice(0, codes.length - REMEMBERED_CODES);
  const stored = storedCodes();
  if (stored.includes(code)) return false;
  stored.push(code);
  try {
    sessionStorage.setItem(HANDLED_CODES_KEY, JSON.stringify(stored.slice(-REMEMBERED_CODES)));
  } catch {
    // Memory still remembers it for this page.
  }
  return true;
}

/** Forgets the codes held in memory (a new page load starts from storage). */
export function forgetClaimedCodesInMemory(): void {
  handled = [];
}

export async function handleOAuthDeepLink(url: unknown): Promise<void> {
  if (typeof url !== "string" || !url.includes("?")) return;
  const query = new URLSearchParams(url.slice(url.indexOf("?") + 1));
  const code = query.get("exchangeCode");
  if (!code || isClaimed(code)) return;
  // Only the answer to a browser sign-in this window started is exchanged.
  if (!spendPendingSignIn(query.get("state"))) {
    toast({ ...SIGN_IN_FAILED, variant: "destructive" });
    return;
  }
  if (!claimExchangeCode(code)) return;
  await showMainWindow().catch(() => undefined);
  try {
    const result = await useAuthStore.getState().oauthExchange(code);
    routeExchangeResult(result);
  } catch {
    toast({ ...SIGN_IN_FAILED, variant: "destructive" });
  }
}
