// Session keys that carry a browser sign-in's pending state between pages.
export const PENDING_KEYS = {
  registration: "oauthPendingToken",
  link: "oauthLinkPendingToken",
  linkEmail: "oauthLinkEmail",
  twoFactor: "oauthTwoFactorToken",
} as const;

export function readPending(key: string): string | null {
  try {
    return sessionStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writePending(key: string, value: string): void {
  try {
    sessionStorage.setItem(key, value);
  } catch {
    // the next page then finds nothing and returns to sign-in
  }
}

export function removePending(...keys: string[]): void {
  for (const key of keys) {
    try {
      sessionStorage.removeItem(key);
    } catch {
      // nothing to remove
    }
  }
}
