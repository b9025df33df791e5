// What the local backend client borrows from the cloud session: the access
// token, the signed-in user and selected organisation, the session renewal and
// the forced sign-out of a replaced session. The cloud client installs its own
// renewal and sign-out through configureCloudSession; until then a renewal
// fails and the request reads as an expired session.
export const ACCESS_TOKEN_STORAGE_KEY = "tw_session_cookie:uat_token";
export const USER_STORAGE_KEY = "user";
export const ORG_STORAGE_KEY = "org";

export interface CloudSessionHooks {
  getAccessToken: () => string | null;
  refreshSession: () => Promise<string>;
  forceSignOutReplaced: () => void | Promise<void>;
}

function readStorage(kind: "localStorage" | "sessionStorage", key: string): string | null {
  try {
    return globalThis[kind]?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function readJsonObject(kind: "localStorage" | "sessionStorage", key: string): Record<string, unknown> | null {
  const raw = readStorage(kind, key);
  if (raw === null) return null;
  try {
    const parsed: unknown = JSON.parse(raw);
    return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** localStorage "user" when it is an object ({id, ...}). */
export function getStoredUser(): { id?: unknown; [key: string]: unknown } | null {
  return readJsonObject("localStorage", USER_STORAGE_KEY);
}

/** The signed-in user's id as the backend's `uid`, or "" without one. */
export function storedUserId(): string {
  const id = getStoredUser()?.id;
  return typeof id === "string" && id ? id : typeof id === "number" ? String(id) : "";
}

/** sessionStorage "org" when it is an object ({orgId, ...}). */
export function getSelectedOrganization(): { orgId?: unknown; [key: string]: unknown } | null {
  return readJsonObject("sessionStorage", ORG_STORAGE_KEY);
}

const defaults: CloudSessionHooks = {
  getAccessToken: () => readStorage("sessionStorage", ACCESS_TOKEN_STORAGE_KEY),
  refreshSession: () => Promise.reject(new Error("No cloud session to renew")),
  forceSignOutReplaced: () => {},
};

let hooks: CloudSessionHooks = { ...defaults };

export function configureCloudSession(next: Partial<CloudSessionHooks>): void {
  hooks = { ...hooks, ...next };
}

export function resetCloudSession(): void {
  hooks = { ...defaults };
}

export function cloudSession(): CloudSessionHooks {
  return hooks;
}
