// How sessions and security events read in Settings.
import { DESKTOP_CLIENT } from "../../../../shared/cloud/config.ts";
import type { AccountSession, SecurityEvent } from "../../account/api/accountServices.ts";

export const KIND_NAMES: Record<string, string> = { desktop: "Desktop app", web: "Web app", reports: "Reports", other: "Other app" };
export const PLATFORM_NAMES: Record<string, string> = {
  macos: "macOS",
  windows: "Windows",
  linux: "Linux",
  web: "Browser",
  ios: "iOS",
  android: "Android",
  unknown: "Unknown system",
};
export const END_REASONS: Record<string, string> = {
  logout: "Signed out",
  replaced: "Replaced by a newer sign-in",
  revoked_by_user: "Signed out from Settings",
  revoked_by_admin: "Signed out by a Tarnwick administrator",
  epoch_bump: "Ended by a password change or “sign out all other sessions”",
  expired: "Expired",
};
export const EVENT_TITLES: Record<string, string> = {
  password_changed: "Password changed",
  password_reset: "Password reset by email",
  two_factor_enabled: "Two-factor authentication turned on",
  two_factor_disabled: "Two-factor authentication turned off",
  backup_codes_regenerated: "New backup codes created",
  backup_code_used: "Backup code used",
  sessions_revoked: "Other sessions signed out",
  provider_linked: "Sign-in method linked",
  provider_unlinked: "Sign-in method unlinked",
  email_changed: "Email address changed",
  session_revoked: "Signed out of a session",
  account_deactivated: "Account deactivated",
  account_reactivated: "Account reactivated",
};
const PROVIDER_NAMES: Record<string, string> = { google: "Google", github: "GitHub" };
export const RECENTLY_ENDED_SHOWN = 5;

const time = (text: string | null | undefined) => {
  const parsed = text ? Date.parse(text) : Number.NaN;
  return Number.isFinite(parsed) ? parsed : 0;
};

/** Active sessions (this one first, then the most recently seen), and the five most recently ended. */
export function arrangeSessions(sessions: AccountSession[]): { active: AccountSession[]; ended: AccountSession[] } {
  const active = sessions
    .filter((session) => !session.endedAt)
    .sort((a, b) => Number(!!b.current) - Number(!!a.current) || time(b.lastSeenAt) - time(a.lastSeenAt));
  const ended = sessions
    .filter((session) => !!session.endedAt)
    .sort((a, b) => time(b.endedAt) - time(a.endedAt))
    .slice(0, RECENTLY_ENDED_SHOWN);
  return { active, ended };
}

export function sessionLabel(session: AccountSession): string {
  return session.deviceLabel?.trim() || KIND_NAMES[session.kind] || "Session";
}

export function formatDateTime(text: string | null | undefined): string | null {
  const parsed = text ? Date.parse(text) : Number.NaN;
  if (!Number.isFinite(parsed)) return null;
  return new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" }).format(parsed);
}

export function sessionDescription(session: AccountSession): string {
  const platform = session.platform ? (PLATFORM_NAMES[session.platform] ?? session.platform) : null;
  const parts = session.endedAt
    ? [`Ended ${formatDateTime(session.endedAt) ?? ""}`.trim(), session.endReason ? (END_REASONS[session.endReason] ?? session.endReason) : null, platform]
    : [
        platform,
        session.appVersion ? `v${session.appVersion.replace(/^v/, "")}` : null,
        session.ipCountry || null,
        session.lastSeenAt ? `Last active ${formatDateTime(session.lastSeenAt) ?? ""}`.trim() : null,
      ];
  return parts.filter(Boolean).join(" · ");
}

export function describeUserAgent(userAgent: string | null | undefined): string | null {
  const agent = (userAgent ?? "").toLowerCase();
  const system = /mac os|macintosh/.test(agent)
    ? "macOS"
    : agent.includes("windows")
      ? "Windows"
      : agent.includes("android")
        ? "Android"
        : /iphone|ipad/.test(agent)
          ? "iOS"
          : agent.includes("linux")
            ? "Linux"
            : null;
  if (agent.includes(DESKTOP_CLIENT) || agent.includes("tarnwick")) return system ? `Tarnwick desktop app on ${system}` : "Tarnwick desktop app";
  const browser = agent.includes("edg/")
    ? "Edge"
    : agent.includes("firefox/")
      ? "Firefox"
      : agent.includes("chrome/")
        ? "Chrome"
        : agent.includes("safari/")
          ? "Safari"
          : null;
  if (browser && system) return `${browser} on ${system}`;
  return browser ?? system;
}

export function eventTitle(event: SecurityEvent): string {
  const title = EVENT_TITLES[event.type] ?? "Account security change";
  const provider = event.metadata?.provider;
  if ((event.type === "provider_linked" || event.type === "provider_unlinked") && typeof provider === "string")
    return `${title}: ${PROVIDER_NAMES[provider] ?? provider}`;
  return title;
}

export function eventDetail(event: SecurityEvent): string {
  return [describeUserAgent(event.userAgent), event.ipAddress ? `IP ${event.ipAddress}` : null].filter(Boolean).join(" · ");
}
