// Keeps a signed-in session alive (renewing the access token a minute before
// it expires), signs an idle user out, and performs every kind of sign-out
// through one clean-up that leaves no account data behind in the page.
import { cancelPendingSessionRefresh, cloudApi, configureSessionEnding, dropSessionTokens, refreshSession } from "../../shared/cloud/client.ts";
import { CLOUD_ENDPOINTS } from "../../shared/cloud/client.ts";
import { isApiRequestError } from "../../shared/cloud/errors.ts";
import { isDesktopApp } from "../../shared/native/index.ts";
import { sessionCookieStore, getAccessToken, secureTokenStore } from "../../shared/cloud/tokenStores.ts";
import { COOKIE_PARENT_DOMAIN } from "../../shared/cloud/config.ts";
import { loadPage } from "../../shared/routing/router.ts";
import { dismiss, setActivityMode } from "../../shared/toast/toastCenter.ts";
import { websocketService } from "../../shared/localBackend/websocketService.ts";
import { useActivityCenterStore } from "../activityCenterStore.ts";
import { useUIStore } from "../uiStore.ts";
import {
  clearUserPersistedData,
  flushPersistence,
  getPersistenceIdentity,
  resetUserScopedState,
} from "../../shared/persistence/index.ts";
import { AUTH_TOKEN_CHANGED_EVENT } from "../../shared/cloud/client.ts";
import { NOTICE_TEXTS, signedOutNotice } from "./notices.ts";
import { runSignOutSteps } from "./signOutSteps.ts";
import { authIdentityHooks } from "./authIdentityHooks.ts";

export const REFRESH_LEAD_MS = 60_000;
export const MAX_TIMER_MS = 86_400_000;
export const FIRST_RETRY_DELAY_MS = 1000;
export const MAX_RETRY_DELAY_MS = 30_000;
export const ACTIVITY_DEBOUNCE_MS = 5000;
export const IDLE_LOGOUT_LIMIT_MS = 5000;
export const REFRESH_LOCK = "tarnwick-auth-refresh";
const ACTIVITY_EVENTS = ["mousemove", "mousedown", "keydown", "wheel", "touchstart", "pointerdown"] as const;
export const IDLE_LOGOUT_TIMED_OUT = "Idle logout timed out";

/** Ends the session at the service, giving up after IDLE_LOGOUT_LIMIT_MS; a failure is ignored. */
export async function boundedLogout(): Promise<void> {
  const controller = new AbortController();
  const limit = setTimeout(() => controller.abort(new Error(IDLE_LOGOUT_TIMED_OUT)), IDLE_LOGOUT_LIMIT_MS);
  try {
    await cloudApi.post(`${CLOUD_ENDPOINTS.AUTH}/logout`, {}, { timeout: IDLE_LOGOUT_LIMIT_MS, signal: controller.signal });
  } catch {
    // sign-out goes on locally
  } finally {
    clearTimeout(limit);
  }
}

/** The `exp` of a three-part token's payload, in seconds; null without one. */
export function jwtExpiry(token: string | null | undefined): number | null {
  if (typeof token !== "string") return null;
  const parts = token.split(".");
  if (parts.length !== 3) return null;
  try {
    let payload = (parts[1] ?? "").replace(/-/g, "+").replace(/_/g, "/");
    while (payload.length % 4 !== 0) payload += "=";
    const claims: unknown = JSON.parse(atob(payload));
    const exp = claims !== null && typeof claims === "object" ? (claims as { exp?: unknown }).exp : undefined;
    return typeof exp === "number" && Number.isFinite(exp) ? exp : null;
  } catch {
    return null;
  }
}

export function noticeForCode(code: string | null | undefined): string | undefined {
  if (code === "SESSION_REPLACED") return replacedNotice();
  if (code === "SESSION_REVOKED") return NOTICE_TEXTS.revoked;
  return undefined;
}

function replacedNotice(): string {
  return isDesktopApp() ? NOTICE_TEXTS.replacedDesktop : NOTICE_TEXTS.replacedBrowser;
}

interface WebLocks {
  request(name: string, options: { mode: "exclusive" }, work: () => Promise<void>): Promise<void>;
}

function webLocks(): WebLocks | null {
  const locks = (globalThis.navigator as { locks?: WebLocks } | undefined)?.locks;
  return locks && typeof locks.request === "function" ? locks : null;
}

type Timer = ReturnType<typeof setTimeout>;

export class SessionKeeper {
  started = false;
  idleMs = 0;
  refreshTimer: Timer | null = null;
  idleTimer: Timer | null = null;
  activityDebounce: Timer | null = null;
  loggingOut = false;
  refreshInFlight = false;
  refreshRetryAt = 0;
  refreshRetryDelay = FIRST_RETRY_DELAY_MS;
  private listening = false;
  private activityAttached = false;

  start(idleMinutes = 0): void {
    if (this.started) {
      // The synced preference, once it comes, owns the limit.
      this.setIdleTimeout(idleMinutes);
      return;
    }
    this.started = true;
    this.applyLimit(idleMinutes);
    this.attachTriggers();
    this.armRefresh();
    this.armIdle();
  }

  stop(): void {
    this.started = false;
    this.detachTriggers();
    this.detachActivity();
    this.clear("refreshTimer");
    this.clear("idleTimer");
    this.clear("activityDebounce");
    this.loggingOut = false;
    this.resetBackOff();
  }

  setIdleTimeout(minutes: number): void {
    this.applyLimit(minutes);
    this.armIdle();
  }

  getStatus() {
    const exp = jwtExpiry(getAccessToken());
    const now = Date.now();
    return {
      started: this.started,
      idleMs: this.idleMs,
      hasIdleTimer: this.idleTimer !== null,
      hasRefreshTimer: this.refreshTimer !== null,
      nextRefreshInMs: exp === null ? null : Math.max(exp * 1000 - now - REFRESH_LEAD_MS, this.refreshRetryAt - now),
      tokenExpInMs: exp === null ? null : exp * 1000 - now,
    };
  }

  armRefresh(): void {
    this.clear("refreshTimer");
    if (!this.started) return;
    const exp = jwtExpiry(getAccessToken());
    if (exp === null) return;
    const wait = Math.max(exp * 1000 - Date.now() - REFRESH_LEAD_MS, this.refreshRetryAt - Date.now());
    if (wait <= 0) {
      void this.runRefresh();
      return;
    }
    this.refreshTimer = setTimeout(() => {
      this.refreshTimer = null;
      void this.runRefresh();
    }, Math.min(wait, MAX_TIMER_MS));
  }

  async runRefresh(): Promise<void> {
    if (!this.started || this.refreshInFlight) return;
    if (this.refreshRetryAt > Date.now()) {
      this.armRefresh();
      return;
    }
    this.refreshInFlight = true;
    this.clear("refreshTimer");
    try {
      const locks = webLocks();
      if (locks) await locks.request(REFRESH_LOCK, { mode: "exclusive" }, () => this.refreshBody());
      else await this.refreshBody();
    } catch {
      // refreshBody handles its own failures; a refused lock changes nothing
    } finally {
      this.refreshInFlight = false;
    }
  }

  private async refreshBody(): Promise<void> {
    if (!this.started) return;
    const exp = jwtExpiry(getAccessToken());
    if (exp !== null && exp * 1000 - Date.now() > REFRESH_LEAD_MS) {
      // Another page renewed it meanwhile.
      this.armRefresh();
      return;
    }
    try {
      await refreshSession();
      this.resetBackOff();
      this.armRefresh();
    } catch (error) {
      const status = isApiRequestError(error) ? error.status : 0;
      if (status === 401 || status === 403) return;
      this.refreshRetryAt = Date.now() + this.refreshRetryDelay;
      this.refreshRetryDelay = Math.min(this.refreshRetryDelay * 2, MAX_RETRY_DELAY_MS);
      this.armRefresh();
    }
  }

  private resetBackOff(): void {
    this.refreshRetryAt = 0;
    this.refreshRetryDelay = FIRST_RETRY_DELAY_MS;
  }

  private readonly onTokenChanged = () => {
    this.resetBackOff();
    this.armRefresh();
  };

  private readonly refreshIfDue = () => {
    if (typeof document !== "undefined" && document.visibilityState === "hidden") return;
    const exp = jwtExpiry(getAccessToken());
    if (exp !== null && exp * 1000 - Date.now() <= REFRESH_LEAD_MS) void this.runRefresh();
    else this.armRefresh();
  };

  private readonly onActivity = () => {
    if (this.activityDebounce !== null) return;
    this.activityDebounce = setTimeout(() => {
      this.activityDebounce = null;
      this.armIdle();
    }, ACTIVITY_DEBOUNCE_MS);
  };

  private attachTriggers(): void {
    if (this.listening || typeof window === "undefined") return;
    this.listening = true;
    window.addEventListener(AUTH_TOKEN_CHANGED_EVENT, this.onTokenChanged);
    document.addEventListener("visibilitychange", this.refreshIfDue);
    window.addEventListener("online", this.refreshIfDue);
  }

  private detachTriggers(): void {
    if (!this.listening) return;
    this.listening = false;
    window.removeEventListener(AUTH_TOKEN_CHANGED_EVENT, this.onTokenChanged);
    document.removeEventListener("visibilitychange", this.refreshIfDue);
    window.removeEventListener("online", this.refreshIfDue);
  }

  private applyLimit(minutes: number): void {
    this.idleMs = 60_000 * Math.max(0, Number.isFinite(minutes) ? minutes : 0);
    if (this.idleMs > 0 && this.started) this.attachActivity();
    else this.detachActivity();
  }

  private attachActivity(): void {
    if (this.activityAttached || typeof window === "undefined") return;
    this.activityAttached = true;
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, this.onActivity, { passive: true });
  }

  private detachActivity(): void {
    if (!this.activityAttached) return;
    this.activityAttached = false;
    for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, this.onActivity);
  }

  private armIdle(): void {
    this.clear("idleTimer");
    if (!this.started || this.idleMs <= 0) return;
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      void this.idleExpired();
    }, this.idleMs);
  }

  private async idleExpired(): Promise<void> {
    if (this.loggingOut || !this.started) return;
    const minutes = Math.round(this.idleMs / 60_000);
    this.stop();
    this.loggingOut = true;
    await boundedLogout();
    cancelPendingSessionRefresh();
    try {
      await signOutCleanup();
    } finally {
      signedOutNotice.store(NOTICE_TEXTS.idle(minutes));
      loadPage("/auth");
    }
  }

  private clear(name: "refreshTimer" | "idleTimer" | "activityDebounce"): void {
    const timer = this[name];
    if (timer !== null) clearTimeout(timer);
    this[name] = null;
  }
}

export const sessionKeeper = new SessionKeeper();
if (typeof window !== "undefined") (window as unknown as { __twSession: SessionKeeper }).__twSession = sessionKeeper;

// --- sign-out

function removeStorageExcept(storage: Storage | undefined, keep: (key: string, value: string | null) => boolean): void {
  if (!storage) return;
  for (const key of Object.keys(storage)) {
    if (!keep(key, storage.getItem(key))) storage.removeItem(key);
  }
}

function deleteCookies(): void {
  if (typeof document === "undefined") return;
  for (const part of document.cookie.split(";")) {
    const name = part.split("=")[0]?.trim();
    if (name) sessionCookieStore.delete(name, COOKIE_PARENT_DOMAIN || undefined);
  }
}

async function step(work: () => unknown): Promise<void> {
  try {
    await work();
  } catch {
    // each clean-up step is on its own
  }
}

/** The one clean-up of every sign-out. */
export async function signOutCleanup(): Promise<void> {
  await step(() => cancelPendingSessionRefresh());
  let userId: string | null = null;
  await step(() => {
    userId = getPersistenceIdentity()?.userId ?? authIdentityHooks.currentUserId();
  });
  await step(() => authIdentityHooks.resetIdentity());
  await step(() => sessionKeeper.stop());
  await step(() =>
    removeStorageExcept(globalThis.localStorage, (key, value) => key === "theme" && ["light", "dark", "system"].includes(value ?? "")),
  );
  await step(() => removeStorageExcept(globalThis.sessionStorage, (key) => key === "tw_handled_exchange_codes"));
  await step(deleteCookies);
  await step(dropSessionTokens);
  await step(() => secureTokenStore.deleteRefreshToken());
  await step(() => websocketService.disconnectAll());
  await step(() => {
    setActivityMode(false);
    dismiss();
  });
  await step(() => useActivityCenterStore.getState().reset());
  await step(runSignOutSteps);
  await step(async () => {
    if (userId) await clearUserPersistedData(userId);
    else {
      resetUserScopedState();
      await flushPersistence();
    }
  });
  await step(() => useUIStore.getState().closeSettings());
  void step(async () => {
    if (typeof caches !== "undefined") for (const name of await caches.keys()) void caches.delete(name);
    const registrations = await globalThis.navigator?.serviceWorker?.getRegistrations?.();
    for (const registration of registrations ?? []) void registration.unregister();
  });
}

let forced: Promise<void> | null = null;
let forcedNotice: string | undefined;

/** Signs out without the user's action; one at a time, a later notice replacing an earlier one. */
export function forceSignOut(notice?: string): Promise<void> {
  if (notice) forcedNotice = notice;
  if (forced) return forced;
  forced = (async () => {
    await signOutCleanup().catch(() => undefined);
    if (forcedNotice) signedOutNotice.store(forcedNotice);
    loadPage("/auth");
  })();
  return forced;
}

export function forceSignOutReplaced(): Promise<void> {
  return forceSignOut(replacedNotice());
}

configureSessionEnding({ forceSignOut, forceSignOutReplaced, noticeForCode });

export function resetSessionKeepingForTests(): void {
  sessionKeeper.stop();
  forced = null;
  forcedNotice = undefined;
}
