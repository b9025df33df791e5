// Where the session's two tokens live: the access token in the page session
// (desktop) or a cookie (browser), the refresh token in the desktop keyring.
import { isDesktopApp, secretDelete, secretGet, secretSet } from "../native/index.ts";
import { toast } from "../toast/toastCenter.ts";
import { COOKIE_PARENT_DOMAIN } from "./config.ts";

export const ACCESS_TOKEN_NAME = "uat_token";
export const REFRESH_TOKEN_KEY = "uat_refresh_token";
const SESSION_PREFIX = "tw_session_cookie:";
const LEGACY_TOKEN_NAME = "token";
export const KEYRING_TIMEOUT_MS = 4000;
const DAY_MS = 24 * 60 * 60 * 1000;
const EXPIRED = "Thu, 01 Jan 1970 00:00:00 GMT";

export const KEYRING_TEXTS = {
  readFailed: "Secure sign-in storage is unavailable. Please try again.",
  readTimedOut: "Secure sign-in storage is not responding. Please try again.",
  toastTitle: "Persistent sign-in unavailable",
  toastText:
    "Tarnwick could not access your system's secure storage. You can continue signing in, but may need to sign in again next launch. Check any system permission or keychain unlock prompt.",
} as const;

const memory = new Map<string, string>();

function session(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

function local(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function sessionSet(name: string, value: string): void {
  try {
    const store = session();
    if (!store) throw new Error("no session storage");
    store.setItem(SESSION_PREFIX + name, value);
    memory.delete(name);
  } catch {
    memory.set(name, value);
  }
}

function sessionGet(name: string): string | null {
  try {
    const value = session()?.getItem(SESSION_PREFIX + name);
    if (value !== null && value !== undefined) return value;
  } catch {
    // fall through to memory
  }
  return memory.get(name) ?? null;
}

function quietly(work: () => void): void {
  try {
    work();
  } catch {
    // storage refused; nothing else to do
  }
}

function readCookie(name: string): string | null {
  if (typeof document === "undefined") return null;
  for (const part of document.cookie.split(";")) {
    const [key, ...rest] = part.trim().split("=");
    if (key === name) return decodeURIComponent(rest.join("="));
  }
  return null;
}

function writeCookie(name: string, value: string, expires: string, domain?: string): void {
  if (typeof document === "undefined") return;
  const domainPart = domain ? `; domain=${domain}` : "";
  document.cookie = `${name}=${encodeURIComponent(value)}; expires=${expires}; path=/${domainPart}; SameSite=Strict`;
}

export const sessionCookieStore = {
  get(name: string): string | null {
    if (!isDesktopApp()) return readCookie(name);
    const value = sessionGet(name);
    if (value !== null) return value;
    // An older build kept it in localStorage: move it into the page session.
    let legacy: string | null = null;
    quietly(() => (legacy = local()?.getItem(name) ?? null));
    if (legacy === null) return null;
    sessionSet(name, legacy);
    quietly(() => local()?.removeItem(name));
    return legacy;
  },
  set(name: string, value: string, domain?: string, days = 7): void {
    if (!isDesktopApp()) {
      writeCookie(name, value, new Date(Date.now() + days * DAY_MS).toUTCString(), domain);
      return;
    }
    sessionSet(name, value);
    quietly(() => local()?.removeItem(name));
  },
  delete(name: string, domain?: string): void {
    if (!isDesktopApp()) {
      writeCookie(name, "", EXPIRED, domain);
      return;
    }
    memory.delete(name);
    quietly(() => session()?.removeItem(SESSION_PREFIX + name));
    quietly(() => local()?.removeItem(name));
  },
};

let legacyTokenDropped = false;

export function getAccessToken(): string | null {
  if (!legacyTokenDropped) {
    legacyTokenDropped = true;
    sessionCookieStore.delete(LEGACY_TOKEN_NAME, COOKIE_PARENT_DOMAIN || undefined);
    sessionCookieStore.delete(LEGACY_TOKEN_NAME);
  }
  return sessionCookieStore.get(ACCESS_TOKEN_NAME);
}

export function storeAccessToken(token: string): void {
  sessionCookieStore.set(ACCESS_TOKEN_NAME, token, COOKIE_PARENT_DOMAIN || undefined);
}

export function deleteAccessToken(): void {
  sessionCookieStore.delete(ACCESS_TOKEN_NAME, COOKIE_PARENT_DOMAIN || undefined);
  sessionCookieStore.delete(ACCESS_TOKEN_NAME);
}

// --- the keyring

let queue: Promise<unknown> = Promise.resolve();
let toastShown = false;

function keyringFailed(): void {
  if (toastShown) return;
  toastShown = true;
  toast({ title: KEYRING_TEXTS.toastTitle, description: KEYRING_TEXTS.toastText, variant: "destructive" });
}

/** Resolves with the work's result, or rejects with "timeout" after the keyring's time limit. */
function withinLimit<T>(work: Promise<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new KeyringTimeout()), KEYRING_TIMEOUT_MS);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  });
}

class KeyringTimeout extends Error {}

function enqueue<T>(job: () => Promise<T>): Promise<T> {
  const run = queue.then(job, job);
  queue = run.catch(() => undefined);
  return run;
}

export const secureTokenStore = {
  async readRefreshToken(): Promise<string | null> {
    if (!isDesktopApp()) return null;
    try {
      const value = await enqueue(() => withinLimit(secretGet(REFRESH_TOKEN_KEY)));
      return typeof value === "string" && value !== "" ? value : null;
    } catch (error) {
      keyringFailed();
      throw new Error(error instanceof KeyringTimeout ? KEYRING_TEXTS.readTimedOut : KEYRING_TEXTS.readFailed, { cause: error });
    }
  },
  /** Resolves when written, skipped or given up on; never rejects. */
  storeRefreshToken(token: string, signal?: AbortSignal): Promise<void> {
    if (!isDesktopApp()) return Promise.resolve();
    return enqueue(async () => {
      if (signal?.aborted) return;
      await withinLimit(secretSet(REFRESH_TOKEN_KEY, token));
    }).catch(() => keyringFailed());
  },
  deleteRefreshToken(): Promise<void> {
    if (!isDesktopApp()) return Promise.resolve();
    return enqueue(() => withinLimit(secretDelete(REFRESH_TOKEN_KEY)).then(() => undefined)).catch(() => undefined);
  },
  /** Settles once every keyring call queued so far has. */
  settled(): Promise<void> {
    return queue.then(() => undefined);
  },
};

/** Forgets the page's one-time flags (a test's fresh page). */
export function resetTokenStoresForTests(): void {
  legacyTokenDropped = false;
  toastShown = false;
  memory.clear();
  queue = Promise.resolve();
}
