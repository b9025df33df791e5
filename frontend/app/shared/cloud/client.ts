// The one client of the cloud service: its own small fetch wrapper, the
// standard headers, one error type, and a transparent session renewal when a
// request is refused with 401.
import { appVersion, isDesktopApp } from "../native/index.ts";
import { configureCloudSession, getSelectedOrganization } from "../localBackend/cloudSession.ts";
import { cloudApiBase, DESKTOP_CLIENT, FRONTEND_VERSION } from "./config.ts";
import { ApiRequestError, errorOfAnswer, HttpAnswer, NoAnswer, RequestCancelled, RequestTimedOut, toApiRequestError } from "./errors.ts";
import { deleteAccessToken, getAccessToken, secureTokenStore, storeAccessToken } from "./tokenStores.ts";

export const AUTH_TOKEN_CHANGED_EVENT = "tarnwick:auth-token-changed";

export const CLOUD_ENDPOINTS = {
  AUTH: "/auth",
  USERS: "/users",
  TEAMS: "/teams",
  TEAM_MEMBERS: "/teams/members",
  SETTINGS: "/user-settings",
  ROLES: "/roles",
  SHARED_CONNECTION: "/shared-connection",
  AI: "/ai",
  REPORTS: "/reports",
  DATA_SOURCES: "/data-sources",
  APP: "/app",
} as const;

export const CLIENT_TEXTS = {
  logoutAborted: "Logout request aborted",
  authAborted: "Authentication request aborted",
  refreshCancelled: "Session refresh cancelled",
  noToken: "No token returned",
  noNewSession: "The server did not return a new session. Sign in again.",
} as const;

const VERSION_LOOKUP_MS = 1500;

export interface RequestOptions {
  body?: unknown;
  params?: Record<string, string | number | boolean | undefined>;
  timeout?: number;
  signal?: AbortSignal;
  headers?: Record<string, string>;
}

export interface Envelope<T = unknown> {
  success: true;
  data: T;
  message?: string;
  [key: string]: unknown;
}

// --- client headers

let versionGivenUp = false;
let versionLookup: Promise<string> | null = null;

function lookUpVersion(): Promise<string> {
  if (!isDesktopApp() || versionGivenUp) return Promise.resolve(FRONTEND_VERSION);
  if (versionLookup) return versionLookup;
  const lookup = new Promise<string>((resolve) => {
    const timer = setTimeout(() => {
      versionGivenUp = true;
      resolve(FRONTEND_VERSION);
    }, VERSION_LOOKUP_MS);
    appVersion().then(
      (version) => {
        clearTimeout(timer);
        const trimmed = typeof version === "string" ? version.trim() : "";
        resolve(trimmed || FRONTEND_VERSION);
      },
      () => {
        clearTimeout(timer);
        resolve(FRONTEND_VERSION);
      },
    );
  });
  versionLookup = lookup;
  void lookup.finally(() => {
    if (versionLookup === lookup) versionLookup = null;
  });
  return lookup;
}

export function clientPlatform(desktop = isDesktopApp(), userAgent = globalThis.navigator?.userAgent ?? ""): string {
  if (!desktop) return "web";
  const agent = userAgent.toLowerCase();
  if (agent.includes("mac os") || agent.includes("macintosh")) return "macos";
  if (agent.includes("windows")) return "windows";
  if (agent.includes("linux") || agent.includes("x11")) return "linux";
  return "unknown";
}

/** Adds X-Client-Type, X-Client-Platform and X-App-Version unless the request set them. */
export async function clientIdentityHeaders(headers: Headers): Promise<void> {
  const desktop = isDesktopApp();
  const setIfEmpty = (name: string, value: string) => {
    if (!headers.get(name)) headers.set(name, value);
  };
  setIfEmpty("X-Client-Type", desktop ? DESKTOP_CLIENT : "web");
  setIfEmpty("X-Client-Platform", clientPlatform(desktop));
  if (!headers.get("X-App-Version")) headers.set("X-App-Version", await lookUpVersion());
}

// --- the transport

let defaultBearer: string | null = null;

function isSessionPath(path: string): boolean {
  return path.includes("/auth/refresh") || path.includes("/auth/logout");
}

interface Instance {
  bearer: boolean;
  responseStep: boolean;
}

function linkSignals(outer: AbortSignal | undefined, inner: AbortController): () => void {
  if (!outer) return () => undefined;
  if (outer.aborted) inner.abort();
  const onAbort = () => inner.abort();
  outer.addEventListener("abort", onAbort, { once: true });
  return () => outer.removeEventListener("abort", onAbort);
}

async function readBody(response: Response): Promise<unknown> {
  const text = await response.text();
  if (text === "") return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

/** The work's outcome, or `failure()` as soon as the signal aborts, whichever comes first. */
function abortable<T>(work: Promise<T>, signal: AbortSignal | undefined, failure: () => Error): Promise<T> {
  if (!signal) return work;
  if (signal.aborted) return Promise.reject(failure());
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(failure());
    signal.addEventListener("abort", onAbort, { once: true });
    work.then(resolve, reject).finally(() => signal.removeEventListener("abort", onAbort));
  });
}

const abortedWith = (message: string) => new ApiRequestError(message, 0, "ABORTED");
const abortError = () => new DOMException("Aborted", "AbortError");

async function send(instance: Instance, method: string, path: string, options: RequestOptions): Promise<HttpAnswer> {
  const url = new URL(cloudApiBase() + path);
  for (const [key, value] of Object.entries(options.params ?? {})) {
    if (value !== undefined) url.searchParams.set(key, String(value));
  }
  const headers = new Headers(options.headers);
  if (options.body !== undefined) headers.set("Content-Type", "application/json");
  if (instance.bearer) {
    const token = getAccessToken() ?? defaultBearer;
    if (token && !headers.has("Authorization")) headers.set("Authorization", `Bearer ${token}`);
  }
  const orgId = getSelectedOrganization()?.orgId;
  if (typeof orgId === "string" && orgId !== "") headers.set("x-organization-id", orgId);
  await clientIdentityHeaders(headers);
  if (isSessionPath(path)) {
    if (path.includes("/auth/logout") && refreshRunning) {
      await abortable(refreshRunning.catch(() => undefined), options.signal, () => abortedWith(CLIENT_TEXTS.logoutAborted));
    }
    const refreshToken = await abortable(
      secureTokenStore.readRefreshToken().catch(() => null),
      options.signal,
      () => abortedWith(CLIENT_TEXTS.authAborted),
    );
    if (refreshToken) headers.set("X-Refresh-Token", refreshToken);
  }

  const controller = new AbortController();
  const unlink = linkSignals(options.signal, controller);
  let timedOut = false;
  const timer =
    options.timeout && options.timeout > 0
      ? setTimeout(() => {
          timedOut = true;
          controller.abort();
        }, options.timeout)
      : undefined;
  try {
    let response: Response;
    let body: unknown;
    try {
      // A request cancelled before it is sent ends here: not every fetch checks a signal that
      // is already aborted (happy-dom's does not), and the request must not go out at all.
      if (controller.signal.aborted) throw abortError();
      const exchange = fetch(url, {
        method,
        headers,
        body: options.body === undefined ? null : JSON.stringify(options.body),
        credentials: "include",
        signal: controller.signal,
      }).then(async (answer) => ({ answer, text: await readBody(answer) }));
      // A time-out or a cancel ends the wait at once, even where the engine's fetch is slow
      // to act on the signal (happy-dom's misses an abort while it still prepares the request).
      ({ answer: response, text: body } = await abortable(exchange, controller.signal, abortError));
    } catch (error) {
      if (timedOut) throw new RequestTimedOut();
      if (controller.signal.aborted) throw new RequestCancelled();
      // No answer: fetch rejects with a TypeError ("Load failed" in WebKit); some
      // engines name it a NetworkError DOMException instead.
      if (error instanceof TypeError || (error instanceof DOMException && error.name === "NetworkError")) {
        throw new NoAnswer(error.message);
      }
      throw error;
    }
    const answer = new HttpAnswer(response.status, body, response.headers);
    if (response.status === 401 || response.status >= 500) throw answer;
    return answer;
  } catch (error) {
    if (error instanceof DOMException && error.name === "AbortError") {
      throw timedOut ? new RequestTimedOut() : new RequestCancelled();
    }
    throw error;
  } finally {
    if (timer) clearTimeout(timer);
    unlink();
  }
}

// --- the response step

// Paths whose 401 is an answer, never a reason to renew the session.
const NO_REFRESH_PARTS = [
  "/auth/refresh",
  "/auth/logout",
  "/auth/login",
  "/oauth/exchange",
  "/oauth/desktop-code",
  "/auth/reauth",
  // Signed-out forms: a 401 there says the input failed, not the session.
  "/auth/register",
  "/auth/forgot-password",
  "/auth/reset-password/confirm",
  "/auth/oauth/link/confirm",
];
const PASSWORD_PATH = /\/auth\/password(?:$|[/?#])/;
const CREDENTIAL_CODES = ["REAUTH_REQUIRED", "REAUTH_INVALID", "INVALID_CREDENTIALS", "INVALID_CODE"];

export function neverRefreshes(path: string): boolean {
  return NO_REFRESH_PARTS.some((part) => path.includes(part)) || PASSWORD_PATH.test(path);
}

function codeOf(answer: HttpAnswer): string | null {
  const body = answer.body;
  if (body === null || typeof body !== "object") return null;
  const code = (body as { code?: unknown }).code;
  return typeof code === "string" ? code.trim() || null : null;
}

async function request(method: string, path: string, options: RequestOptions = {}): Promise<HttpAnswer> {
  const main: Instance = { bearer: true, responseStep: true };
  const hadBearer = () => (getAccessToken() ?? defaultBearer) !== null;
  const sentWithBearer = hadBearer();
  try {
    return await send(main, method, path, options);
  } catch (error) {
    if (!(error instanceof HttpAnswer) || error.status !== 401) throw error;
    const code = codeOf(error);
    if (code === "SESSION_REPLACED") {
      if (!path.includes("/auth/logout")) void forceSignOutReplaced();
      throw error;
    }
    if (neverRefreshes(path) || !sentWithBearer) throw error;
    if (code !== null && CREDENTIAL_CODES.includes(code)) throw error;
    if (code === "SESSION_REVOKED") {
      try {
        await refreshSession();
      } catch (refreshError) {
        const refreshCode = isApiRequestErrorLike(refreshError) ? refreshError.code : null;
        void forceSignOut(noticeForCode(refreshCode === "SESSION_REPLACED" ? "SESSION_REPLACED" : "SESSION_REVOKED"));
        throw error;
      }
      try {
        return await send(main, method, path, options);
      } catch (again) {
        if (again instanceof HttpAnswer && again.status === 401 && codeOf(again) === "SESSION_REVOKED") {
          void forceSignOut(noticeForCode("SESSION_REVOKED"));
        }
        throw again;
      }
    }
    // Any other 401: renew once (joining a renewal already under way) and resend once.
    await refreshSession();
    return await send(main, method, path, options);
  }
}

function isApiRequestErrorLike(value: unknown): value is ApiRequestError {
  return value instanceof ApiRequestError;
}

export const cloudApi = {
  get: (path: string, options?: RequestOptions) => request("GET", path, options),
  post: (path: string, body?: unknown, options?: RequestOptions) => request("POST", path, { ...options, body: body ?? {} }),
  put: (path: string, body?: unknown, options?: RequestOptions) => request("PUT", path, { ...options, body: body ?? {} }),
  patch: (path: string, body?: unknown, options?: RequestOptions) => request("PATCH", path, { ...options, body: body ?? {} }),
  delete: (path: string, options?: RequestOptions) => request("DELETE", path, options),
};

export async function requestEnvelope<T = unknown>(pending: Promise<HttpAnswer>, fallback: string): Promise<Envelope<T>> {
  let answer: HttpAnswer;
  try {
    answer = await pending;
  } catch (error) {
    throw toApiRequestError(error, fallback);
  }
  const body = answer.body;
  if (answer.status >= 400 || body === null || typeof body !== "object" || Array.isArray(body) || (body as { success?: unknown }).success !== true) {
    throw errorOfAnswer(answer.status, body, fallback);
  }
  return body as Envelope<T>;
}

export async function requestData<T = unknown>(pending: Promise<HttpAnswer>, fallback: string): Promise<T> {
  return (await requestEnvelope<T>(pending, fallback)).data;
}

// --- the session renewal

let refreshRunning: Promise<string> | null = null;
let refreshController: AbortController | null = null;

function announceToken(token: string): void {
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(AUTH_TOKEN_CHANGED_EVENT, { detail: { token } }));
}

/** Renews the session once for every caller waiting; resolves the new access token. */
export function refreshSession(): Promise<string> {
  if (refreshRunning) return refreshRunning;
  const controller = new AbortController();
  refreshController = controller;
  const cancelled = () => {
    if (controller.signal.aborted) throw new ApiRequestError(CLIENT_TEXTS.refreshCancelled, 0, "ABORTED");
  };
  const run = (async () => {
    try {
      const refresher: Instance = { bearer: false, responseStep: false };
      let answer: HttpAnswer;
      try {
        answer = await send(refresher, "POST", `${CLOUD_ENDPOINTS.AUTH}/refresh`, { body: {}, signal: controller.signal });
      } catch (error) {
        cancelled();
        throw toApiRequestError(error, "Session refresh failed");
      }
      cancelled();
      const envelope = await requestEnvelope<{ token?: unknown; refreshToken?: unknown }>(Promise.resolve(answer), "Session refresh failed");
      cancelled();
      const token = envelope.data?.token;
      if (typeof token !== "string" || token === "") throw new ApiRequestError(CLIENT_TEXTS.noToken, 0, null);
      storeAccessToken(token);
      announceToken(token);
      const refreshToken = envelope.data?.refreshToken;
      // Queued, not awaited: every later keyring read and the sign-out wait for the queue.
      if (typeof refreshToken === "string" && refreshToken !== "") {
        void secureTokenStore.storeRefreshToken(refreshToken, controller.signal);
      }
      defaultBearer = token;
      return token;
    } catch (error) {
      const failure = toApiRequestError(error, "Session refresh failed");
      if (failure.status === 401 || failure.status === 403) {
        void forceSignOut(failure.code === "SESSION_REPLACED" || failure.code === "SESSION_REVOKED" ? noticeForCode(failure.code) : undefined);
      }
      throw failure;
    } finally {
      refreshRunning = null;
      if (refreshController === controller) refreshController = null;
    }
  })();
  refreshRunning = run;
  return run;
}

export function cancelPendingSessionRefresh(): void {
  refreshController?.abort();
}

let restoring: Promise<string | null> | null = null;

/** A new access token from the keyring's refresh token, or null; callers meanwhile share one attempt. */
export function restoreSession(): Promise<string | null> {
  restoring ??= (async () => {
    try {
      const stored = await secureTokenStore.readRefreshToken();
      if (!stored) return null;
      return await refreshSession();
    } catch {
      return null;
    } finally {
      restoring = null;
    }
  })();
  return restoring;
}

/** Takes a reply that carries a new session. */
export async function applySession(data: unknown): Promise<string> {
  const fields = data !== null && typeof data === "object" ? (data as { token?: unknown; refreshToken?: unknown }) : {};
  if (typeof fields.token !== "string" || fields.token === "") throw new ApiRequestError(CLIENT_TEXTS.noNewSession, 0, null);
  storeAccessToken(fields.token);
  if (typeof fields.refreshToken === "string" && fields.refreshToken !== "") {
    await secureTokenStore.storeRefreshToken(fields.refreshToken);
  }
  defaultBearer = fields.token;
  announceToken(fields.token);
  return fields.token;
}

/** Drops the client's default bearer and the stored access token (sign-out). */
export function dropSessionTokens(): void {
  defaultBearer = null;
  deleteAccessToken();
}

// A lost session is ended by the session keeper, which stands above this client and
// hands its sign-out in when it loads.
export interface SessionEnding {
  forceSignOut: (notice?: string) => Promise<void>;
  forceSignOutReplaced: () => Promise<void>;
  noticeForCode: (code: string | null | undefined) => string | undefined;
}

let sessionEnding: SessionEnding | null = null;

export function configureSessionEnding(ending: SessionEnding): void {
  sessionEnding = ending;
}

function forceSignOut(notice?: string): Promise<void> {
  return sessionEnding ? sessionEnding.forceSignOut(notice) : Promise.resolve();
}

function forceSignOutReplaced(): Promise<void> {
  return sessionEnding ? sessionEnding.forceSignOutReplaced() : Promise.resolve();
}

function noticeForCode(code: string | null | undefined): string | undefined {
  return sessionEnding?.noticeForCode(code);
}

// The local backend client renews and signs out through this client.
configureCloudSession({ getAccessToken, refreshSession, forceSignOutReplaced });

export function resetCloudClientForTests(): void {
  defaultBearer = null;
  versionGivenUp = false;
  versionLookup = null;
  refreshRunning = null;
  refreshController = null;
  restoring = null;
}
