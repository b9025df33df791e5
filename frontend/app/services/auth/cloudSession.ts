// The calls the start-up gates make into the cloud account side. Until the
// sign-in pages and the cloud client exist, this window has no cloud session:
// a token is only ever the one the page session already holds.
import { cloudSession } from "../mongoService/cloudSession.ts";

export const OAUTH_EXCHANGE_UNAVAILABLE = "Browser sign-in is not available in this build.";

export type OAuthExchangeResult =
  | { kind: "session" }
  | { kind: "register_pending"; oauthPendingToken: string }
  | { kind: "link_pending"; oauthLinkPendingToken: string; email: string }
  | { kind: "2fa"; twoFactorToken: string };

export function getAccessToken(): string | null {
  return cloudSession().getAccessToken();
}

export async function restoreSession(): Promise<string | null> {
  return null;
}

export async function checkOnboardingStatus(): Promise<boolean> {
  return true;
}

export async function fetchUserProfile(): Promise<void> {}

export async function checkVersion(): Promise<void> {}

export function setShowOnboarding(show: boolean): void {
  void show;
}

export async function oauthExchange(exchangeCode: string): Promise<OAuthExchangeResult> {
  void exchangeCode;
  throw new Error(OAUTH_EXCHANGE_UNAVAILABLE);
}

export function startSessionKeeper(idleMs: number): void {
  void idleMs;
}

/** The notice a forced sign-out left for the next page, read once. */
export function takeSignedOutNotice(): string | null {
  return null;
}

export function signedInUserId(): string | null {
  return null;
}

export function isSigningOut(): boolean {
  return false;
}

export function activateSyncedPreferences(userId: string | null): void {
  void userId;
}

/** The synced "theme" preference, when loaded. */
export function syncedTheme(): string | null {
  return null;
}
