// The account's security operations, sessions and profile name, as Settings
// calls them. "token" is the re-authentication token sent as X-Reauth-Token.
import { cloudApi, CLOUD_ENDPOINTS, requestData } from "../../../../shared/cloud/client.ts";
import type { SessionData } from "../../../../shared/cloud/authService.ts";

const AUTH = CLOUD_ENDPOINTS.AUTH;
const ME = `${CLOUD_ENDPOINTS.USERS}/me`;
const reauthHeaders = (token: string) => ({ headers: { "X-Reauth-Token": token } });

export interface AccountSession {
  id: string;
  kind: string;
  deviceLabel?: string | null;
  platform?: string | null;
  appVersion?: string | null;
  ipCountry?: string | null;
  lastSeenAt?: string | null;
  endedAt?: string | null;
  endReason?: string | null;
  current?: boolean;
}

export interface SecurityEvent {
  id: string;
  type: string;
  metadata?: { provider?: unknown; [key: string]: unknown } | null;
  userAgent?: string | null;
  ipAddress?: string | null;
  createdAt?: string | null;
}

export interface ReauthAnswer {
  reauthToken: string;
  expiresAt?: string;
}

export interface TwoFactorStatus {
  enabled?: boolean;
  pendingEnrollment?: boolean;
  backupCodesRemaining?: number;
}

export interface TwoFactorEnrollment {
  secret: string;
  otpauthUrl: string;
  expiresAt?: string;
}

export type ProviderId = "google" | "github";

export interface LinkedProvider {
  provider: string;
  providerEmail?: string | null;
  linkedAt?: string | null;
}

const providerList = (data: unknown) => listOf<LinkedProvider>(data, "providers");

export const accountSecurityService = {
  reauthenticate: (password: string, code?: string) =>
    requestData<ReauthAnswer>(cloudApi.post(`${AUTH}/reauth`, code === undefined ? { password } : { password, code }), "Couldn't confirm it's you."),
  changePassword: (currentPassword: string, newPassword: string) =>
    requestData<SessionData>(cloudApi.post(`${AUTH}/password`, { currentPassword, newPassword }), "Couldn't change your password."),
  revokeOtherSessions: (token: string) =>
    requestData<SessionData>(cloudApi.post(`${AUTH}/sessions/revoke-others`, {}, reauthHeaders(token)), "Couldn't sign out your other sessions."),
  getTwoFactorStatus: () => requestData<TwoFactorStatus>(cloudApi.get(`${ME}/2fa`), "Couldn't load your two-factor status."),
  startTwoFactorEnrollment: (token: string) =>
    requestData<TwoFactorEnrollment>(cloudApi.post(`${ME}/2fa/enrollment`, {}, reauthHeaders(token)), "Couldn't start two-factor setup."),
  verifyTwoFactorEnrollment: (code: string, token: string) =>
    requestData<{ backupCodes?: string[] }>(cloudApi.post(`${ME}/2fa/enrollment/verify`, { code }, reauthHeaders(token)), "Couldn't verify that code."),
  cancelTwoFactorEnrollment: () => requestData(cloudApi.delete(`${ME}/2fa/enrollment`), "Couldn't cancel two-factor setup."),
  disableTwoFactor: (token: string) => requestData(cloudApi.post(`${ME}/2fa/disable`, {}, reauthHeaders(token)), "Couldn't turn off two-factor authentication."),
  regenerateBackupCodes: (token: string) =>
    requestData<{ backupCodes?: string[] }>(cloudApi.post(`${ME}/2fa/backup-codes`, {}, reauthHeaders(token)), "Couldn't create new backup codes."),
  listProviders: async () => providerList(await requestData<unknown>(cloudApi.get(`${ME}/providers`), "Couldn't load your sign-in methods.")),
  startProviderLink: (provider: ProviderId, client: string, token: string) =>
    requestData<{ url?: unknown }>(cloudApi.post(`${ME}/providers/${provider}/link`, { client }, reauthHeaders(token)), "Couldn't start linking that account."),
  unlinkProvider: async (provider: ProviderId, token: string) =>
    providerList(await requestData<unknown>(cloudApi.delete(`${ME}/providers/${provider}`, reauthHeaders(token)), "Couldn't unlink that account.")),
  listSecurityEvents: async (limit = 20) => {
    const data = await requestData<unknown>(cloudApi.get(`${ME}/security-events`, { params: { limit } }), "Couldn't load recent security activity.");
    return listOf<SecurityEvent>(data, "events");
  },
};

function listOf<T>(data: unknown, field: string): T[] {
  if (Array.isArray(data)) return data as T[];
  const inner = data !== null && typeof data === "object" ? (data as Record<string, unknown>)[field] : undefined;
  return Array.isArray(inner) ? (inner as T[]) : [];
}

export const sessionService = {
  listMySessions: async () => listOf<AccountSession>(await requestData<unknown>(cloudApi.get(`${ME}/sessions`), "Couldn't load your sessions."), "sessions"),
  revokeSession: (id: string, token: string) =>
    requestData(cloudApi.post(`${ME}/sessions/${encodeURIComponent(id)}/revoke`, {}, reauthHeaders(token)), "Couldn't sign out that session."),
};

export const accountProfileService = {
  updateFullName: (fullName: string) => requestData<Record<string, unknown>>(cloudApi.put(ME, { fullName: fullName.trim() }), "Couldn't save your name."),
};
