// A browser sign-in started in this window. Only a deep link that answers a
// pending one is exchanged: another program on the desktop could otherwise hand
// the window a code of its own account. The start address carries a random
// `state` that a returning link, when it has one, must match.
import { authService } from "../../shared/cloud/authService.ts";
import { DESKTOP_CLIENT } from "../../shared/cloud/config.ts";
import { errorText, isDesktopApp, openUrl } from "../../shared/native/index.ts";

export const PENDING_SIGN_IN_KEY = "tw_pending_browser_sign_in";
export const PENDING_SIGN_IN_LIFE_MS = 10 * 60 * 1000;
const STATE_BYTES = 32;

interface PendingSignIn {
  state: string;
  expiresAt: number;
}

export function newSignInState(): string {
  const bytes = new Uint8Array(STATE_BYTES);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** Records the one pending sign-in (replacing an earlier one) and returns its state. */
export function recordPendingSignIn(now = Date.now()): string {
  const state = newSignInState();
  try {
    sessionStorage.setItem(PENDING_SIGN_IN_KEY, JSON.stringify({ state, expiresAt: now + PENDING_SIGN_IN_LIFE_MS }));
  } catch {
    // without storage no link will be accepted; the user can sign in by password
  }
  return state;
}

function readPending(): PendingSignIn | null {
  try {
    const parsed: unknown = JSON.parse(sessionStorage.getItem(PENDING_SIGN_IN_KEY) ?? "null");
    if (parsed === null || typeof parsed !== "object") return null;
    const { state, expiresAt } = parsed as Partial<PendingSignIn>;
    return typeof state === "string" && typeof expiresAt === "number" ? { state, expiresAt } : null;
  } catch {
    return null;
  }
}

/**
 * Spends the pending sign-in when the link answers it: none pending, an expired
 * one or a different `state` → false. A link without `state` is accepted while
 * one is pending (a service need not echo it).
 */
export function spendPendingSignIn(linkState: string | null, now = Date.now()): boolean {
  const pending = readPending();
  if (!pending || pending.expiresAt <= now) {
    if (pending) discardPendingSignIn();
    return false;
  }
  if (linkState !== null && linkState !== pending.state) return false;
  discardPendingSignIn();
  return true;
}

export function discardPendingSignIn(): void {
  try {
    sessionStorage.removeItem(PENDING_SIGN_IN_KEY);
  } catch {
    // nothing to spend then
  }
}

// --- starting one


export type Provider = "google" | "github";
export type Intent = "login" | "register";

/** What became of a start: the system browser opened, the page moved, or the opener failed. */
export type BrowserSignInStart = { opened: true } | { opened: false; error: string; address: string };

/**
 * Starts a browser sign-in. The desktop opens the start address in the system
 * browser; the shell keeps the window on our pages, so when the opener fails
 * the page shows the error and the address to copy instead of going there.
 */
export async function startBrowserSignIn(provider: Provider, intent: Intent, query = new URLSearchParams(location.search)): Promise<BrowserSignInStart> {
  if (isDesktopApp()) {
    const state = recordPendingSignIn();
    const address = authService.oauthStartUrl(provider, intent, DESKTOP_CLIENT, state);
    try {
      await openUrl(address);
      return { opened: true };
    } catch (error) {
      return { opened: false, error: errorText(error), address };
    }
  }
  const forDesktop = query.get("client") === DESKTOP_CLIENT;
  const address = authService.oauthStartUrl(provider, intent, forDesktop ? DESKTOP_CLIENT : "web", forDesktop ? (query.get("state") ?? undefined) : undefined);
  location.assign(address);
  return { opened: true };
}
