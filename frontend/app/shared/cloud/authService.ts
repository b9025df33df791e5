// The cloud calls of signing in, under "/auth", and the profile and version
// look-ups that follow a sign-in.
import { cloudApi, CLOUD_ENDPOINTS, requestData, requestEnvelope, type Envelope } from "./client.ts";
import { cloudApiBase } from "./config.ts";
import { errorOfAnswer, isApiRequestError } from "./errors.ts";

const AUTH = CLOUD_ENDPOINTS.AUTH;

export interface SessionData {
  token?: string;
  refreshToken?: string;
  user?: { id?: string; [key: string]: unknown };
  requiresTwoFactor?: boolean;
  twoFactorToken?: string;
  tempToken?: string;
  requiresRegistration?: boolean;
  oauthPendingToken?: string;
  requiresLink?: boolean;
  oauthLinkPendingToken?: string;
  email?: string;
  sessionNotice?: { message?: string };
  [key: string]: unknown;
}

export interface RegisterBody {
  email: string;
  fullName: string;
  password: string;
  accountType: "individual" | "organization";
  organizationName?: string;
  turnstileToken?: string;
}

export interface OAuthRegistrationBody {
  oauthPendingToken: string;
  password: string;
  fullName?: string;
  accountType: "individual" | "organization";
  organizationName?: string;
}

export const authService = {
  login: (email: string, password: string, turnstileToken?: string) =>
    requestEnvelope<SessionData>(
      cloudApi.post(`${AUTH}/login`, { email, password, ...(turnstileToken ? { turnstileToken } : {}) }),
      "Login failed",
    ),
  verify2FAService: (code: string, twoFactorToken: string) =>
    requestEnvelope<SessionData>(cloudApi.post(`${AUTH}/login/verify-2fa`, { code, twoFactorToken }), "Failed to verify 2FA code"),
  register: (body: RegisterBody) => requestEnvelope(cloudApi.post(`${AUTH}/register`, body), "Registration failed"),
  forgotPassword: (email: string) =>
    requestEnvelope(cloudApi.post(`${AUTH}/forgot-password`, { email }), "Failed to process forgot password request"),
  confirmPasswordReset: (email: string, token: string, newPassword: string) =>
    requestEnvelope(cloudApi.post(`${AUTH}/reset-password/confirm`, { email, token, newPassword }), "Failed to reset password"),
  oauthStartUrl: (provider: string, intent: string, client: string, state?: string) => {
    const url = new URL(`${cloudApiBase()}${AUTH}/oauth/${encodeURIComponent(provider)}/start`);
    url.searchParams.set("intent", intent);
    url.searchParams.set("client", client);
    if (state) url.searchParams.set("state", state);
    return url.toString();
  },
  createDesktopHandoff: () =>
    requestData<{ exchangeCode?: string }>(cloudApi.post(`${AUTH}/oauth/desktop-code`, {}), "Failed to create desktop hand-off"),
  oauthExchange: (exchangeCode: string) =>
    requestEnvelope<SessionData>(cloudApi.post(`${AUTH}/oauth/exchange`, { exchangeCode }), "OAuth exchange failed"),
  completeOAuthRegistration: (body: OAuthRegistrationBody) =>
    requestEnvelope(cloudApi.post(`${AUTH}/register/oauth-complete`, body), "Registration failed"),
  confirmOAuthLink: (oauthLinkPendingToken: string, password: string) =>
    requestEnvelope<SessionData>(cloudApi.post(`${AUTH}/oauth/link/confirm`, { oauthLinkPendingToken, password }), "Link failed"),
};

export const profileService = {
  async getProfile(): Promise<Envelope<Record<string, unknown>>> {
    const data = await requestData<Record<string, unknown>>(cloudApi.get(`${CLOUD_ENDPOINTS.USERS}/me`), "Couldn't load your profile.");
    return { success: true, data };
  },
};

export interface VersionAnswer {
  success?: boolean;
  data?: Record<string, { update?: unknown; version?: unknown } | undefined>;
}

export const versionService = {
  async getVersion(): Promise<VersionAnswer> {
    try {
      const answer = await cloudApi.get(`${CLOUD_ENDPOINTS.APP}/version`);
      if (answer.status >= 400) throw errorOfAnswer(answer.status, answer.body, "Failed to check version");
      return (answer.body ?? {}) as VersionAnswer;
    } catch (error) {
      const message =
        isApiRequestError(error) || error instanceof Error ? error.message : "Failed to check version";
      throw new Error(message || "Failed to check version", { cause: error });
    }
  },
};
