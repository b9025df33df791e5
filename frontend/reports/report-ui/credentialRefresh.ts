// Whether a credential refresh from the parent replaces the stored session.
import { readTokenExpiry } from "../../app/shared/reports/tokenClaims.ts";

export const MIN_REMAINING_S = 15;

export interface RefreshMessage {
  token: string;
  orgId: string;
  salesChannel: "desktop" | "web";
}

export function readRefreshMessage(data: unknown): RefreshMessage | null {
  if (typeof data !== "object" || data === null) return null;
  const m = data as Record<string, unknown>;
  if (m.type !== "tarnwick:report-auth-refresh" || m.version !== 1) return null;
  if (typeof m.token !== "string" || typeof m.orgId !== "string" || m.orgId === "") return null;
  if (m.salesChannel !== "desktop" && m.salesChannel !== "web") return null;
  return { token: m.token, orgId: m.orgId, salesChannel: m.salesChannel };
}

export function acceptsRefresh(
  incoming: RefreshMessage,
  stored: { token: string; orgId: string },
  nowSeconds = Date.now() / 1000,
): boolean {
  const expiry = readTokenExpiry(incoming.token);
  if (expiry <= nowSeconds + MIN_REMAINING_S) return false;
  if (incoming.token === stored.token && incoming.orgId === stored.orgId) return false;
  if (incoming.orgId === stored.orgId && stored.token && expiry < readTokenExpiry(stored.token)) return false;
  return true;
}
