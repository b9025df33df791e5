// Which parent windows the report app listens to. Served from its own origin
// in the desktop shell, it trusts only the main application's page there;
// "null" (an opaque origin) is never trusted.
import { DESKTOP_REPORT_ORIGIN } from "../../app/shared/reports/reportLinks.ts";

export const MAIN_APP_ORIGIN = "app://localhost";
export const HOSTED_WEB_APP_ORIGIN = "https://app.tarnwick.invalid";

export function isTrustedActivityParent(origin: string, extraList = "", ownOrigin = globalThis.location?.origin ?? ""): boolean {
  if (!origin || origin === "null") return false;
  if (ownOrigin === DESKTOP_REPORT_ORIGIN) return origin === MAIN_APP_ORIGIN;
  const extra = extraList
    .split(",")
    .map((entry) => entry.trim())
    .filter((entry) => entry !== "");
  const trusted = [HOSTED_WEB_APP_ORIGIN, MAIN_APP_ORIGIN, "http://localhost", "https://localhost", ...extra];
  if (ownOrigin && ownOrigin !== "null") trusted.push(ownOrigin);
  return trusted.includes(origin);
}

/** True when this page is shown inside another window's frame. */
export function isFramed(): boolean {
  try {
    return window.parent !== window;
  } catch {
    return true;
  }
}

/** Where messages to the parent go: the main page's exact origin in the desktop. */
export function parentTargetOrigin(ownOrigin = globalThis.location?.origin ?? ""): string {
  return ownOrigin === DESKTOP_REPORT_ORIGIN ? MAIN_APP_ORIGIN : "*";
}

export function postToParent(message: Record<string, unknown>): void {
  if (isFramed()) window.parent.postMessage({ ...message, version: 1 }, parentTargetOrigin());
}

/** The embedding page's origin as the browser reports it; empty when unknown. */
function reportedParentOrigin(): string {
  const ancestor = globalThis.location?.ancestorOrigins?.[0];
  if (ancestor) return ancestor;
  try {
    const referrer = globalThis.document?.referrer ?? "";
    return referrer ? new URL(referrer).origin : "";
  } catch {
    return "";
  }
}

/**
 * The parent's origin when it is one this app trusts, else null: the main page
 * in the desktop; elsewhere the embedding page's reported origin, when trusted.
 */
export function trustedParentOrigin(ownOrigin = globalThis.location?.origin ?? "", reported = reportedParentOrigin()): string | null {
  if (ownOrigin === DESKTOP_REPORT_ORIGIN) return MAIN_APP_ORIGIN;
  return reported && isTrustedActivityParent(reported, "", ownOrigin) ? reported : null;
}

/** Posts to the parent only at a trusted origin; nothing is sent while that is not known. */
export function postToTrustedParent(message: Record<string, unknown>): void {
  if (!isFramed()) return;
  const origin = trustedParentOrigin();
  if (origin) window.parent.postMessage({ ...message, version: 1 }, origin);
}
