// The account state: who is signed in, their organisations and the selected
// one; every sign-in road, finished the same way whatever the road.
import { authService, profileService, versionService, type RegisterBody, type OAuthRegistrationBody, type SessionData } from "../shared/cloud/authService.ts";
import { cloudApi, CLOUD_ENDPOINTS } from "../shared/cloud/client.ts";
import { isApiRequestError } from "../shared/cloud/errors.ts";
import { storeAccessToken, secureTokenStore } from "../shared/cloud/tokenStores.ts";
import { authIdentityHooks } from "./auth/authIdentityHooks.ts";
import { desktopHandoff } from "./auth/desktopHandoff.ts";
import { identityFromAuthRecord } from "./auth/persistenceIdentity.ts";
import { NOTICE_TEXTS, signInNotices } from "./auth/notices.ts";
import { sessionKeeper, signOutCleanup } from "./auth/sessionKeeper.ts";
import { checkBackendBinary, getAppVersion, isDesktopApp } from "../shared/native/index.ts";
import { loadPage } from "../shared/routing/router.ts";
import { frontendLogger } from "../shared/diagnostics/frontendLogger.ts";
import { createPersistedStore, flushPersistence, setPersistenceIdentity, validateAuthStore, whenHydrated } from "../shared/persistence/index.ts";

export const AUTH_TEXTS = {
  noSession: "Sign-in did not return a session. Please try again.",
  invalid2FA: "Invalid 2FA code",
  oauthFailed: "OAuth flow failed",
  linkFailed: "Link failed",
  registrationFailed: "Registration failed",
  registrationSuccessful: "Registration successful",
  registered: "Registration successful! Please check your email for verification instructions.",
  resetSent: "Password reset instructions have been sent to your email.",
  profileFailed: "Failed to fetch user profile",
  saveFailed: "Could not save the sign-in state:",
} as const;

export interface Organization {
  _id: string;
  orgId: string;
  name: string;
  type: "individual" | "organization";
  role?: "owner";
  status?: "active";
  ownerName?: string;
}

export interface Organizations {
  owned: Organization | null;
  member: Organization[];
  selectedOrg: Organization | null;
}

/** `shouldHideShell`: the running program is the newest version (nothing to offer). */
export interface VersionInfo {
  update: boolean;
  version: string;
  platform: string;
  shouldHideShell: boolean;
}

export type OAuthExchangeResult =
  | { kind: "session" }
  | { kind: "2fa"; twoFactorToken: string }
  | { kind: "register_pending"; oauthPendingToken: string }
  | { kind: "link_pending"; oauthLinkPendingToken: string; email: string };

export type UserProfile = { id?: string; [key: string]: unknown };

export interface AuthState {
  isAuthenticated: boolean;
  loading: boolean;
  error: string | null;
  successMessage: string | null;
  user: UserProfile | null;
  showOnboarding: boolean;
  inOnboarding: boolean;
  isLoggingOut: boolean;
  versionInfo: VersionInfo | null;
  organizations: Organizations | null;
  login: (email: string, password: string, turnstileToken?: string) => Promise<{ requires2FA: boolean; tempToken: string }>;
  verify2FAService: (code: string, twoFactorToken: string) => Promise<void>;
  oauthExchange: (exchangeCode: string) => Promise<OAuthExchangeResult>;
  completeOAuthRegistration: (body: OAuthRegistrationBody) => Promise<void>;
  confirmOAuthLink: (body: { oauthLinkPendingToken: string; password: string }) => Promise<OAuthExchangeResult>;
  register: (body: RegisterBody) => Promise<unknown>;
  forgotPassword: (email: string) => Promise<unknown>;
  logout: () => Promise<void>;
  fetchUserProfile: () => Promise<void>;
  checkOnboardingStatus: () => Promise<boolean>;
  completeOnboarding: () => void;
  setShowOnboarding: (show: boolean) => void;
  setInOnboarding: (value: boolean) => void;
  resetLogoutFlag: () => void;
  resetIdentity: () => void;
  checkVersion: () => Promise<void>;
  clearMessages: () => void;
}

const EMPTY_ORGS: Organizations = { owned: null, member: [], selectedOrg: null };
const UNKNOWN_VERSION: VersionInfo = { update: false, version: "0.0.1", platform: "unknown", shouldHideShell: false };
const LOGOUT_NAVIGATION_MS = 100;

let profileGeneration = 0;

function messageOf(error: unknown, fallback: string): string {
  if (isApiRequestError(error) || error instanceof Error) return error.message || fallback;
  return fallback;
}

function writeStoredUser(user: UserProfile | undefined | null): void {
  const id = user?.id;
  if (typeof id !== "string" || id === "") return;
  try {
    localStorage.setItem("user", JSON.stringify({ id }));
  } catch {
    // the backend client then names no user
  }
}

function cleanOrganization(value: unknown): Organization | null {
  if (value === null || typeof value !== "object") return null;
  const o = value as Record<string, unknown>;
  if (typeof o.orgId !== "string" || o.orgId === "") return null;
  const org: Organization = {
    _id: typeof o._id === "string" ? o._id : "",
    orgId: o.orgId,
    name: typeof o.name === "string" ? o.name : "",
    type: o.type === "individual" ? "individual" : "organization",
  };
  if (o.role === "owner") org.role = "owner";
  if (o.status === "active") org.status = "active";
  return org;
}

function orgList(value: unknown): Organization[] {
  return (Array.isArray(value) ? value : []).map(cleanOrganization).filter((o): o is Organization => o !== null);
}

function chosenOrgId(): string | null {
  try {
    const parsed: unknown = JSON.parse(sessionStorage.getItem("org") ?? "null");
    const id = parsed && typeof parsed === "object" ? (parsed as { orgId?: unknown }).orgId : null;
    return typeof id === "string" && id !== "" ? id : null;
  } catch {
    return null;
  }
}

function platformKey(): "mac" | "windows" | "linux" {
  const hint = (globalThis.navigator as { userAgentData?: { platform?: string } } | undefined)?.userAgentData?.platform;
  if (hint) {
    const lower = hint.toLowerCase();
    if (lower === "macos") return "mac";
    if (lower === "windows") return "windows";
    if (lower === "linux") return "linux";
  }
  const agent = (globalThis.navigator?.userAgent ?? "").toLowerCase();
  if (agent.includes("mac")) return "mac";
  if (agent.includes("win")) return "windows";
  if (agent.includes("linux")) return "linux";
  return "mac";
}

export const useAuthStore = createPersistedStore<AuthState>(
  (set, get) => {
    /** Every road that yields a session ends here. */
    async function finishSignIn(data: SessionData | undefined, envelope: unknown): Promise<void> {
      const token = data?.token;
      if (typeof token !== "string" || token === "") throw new Error(AUTH_TEXTS.noSession);
      get().resetIdentity();
      set({ loading: true, isLoggingOut: false });
      storeAccessToken(token);
      // The page load below must not outrun the keyring write (it gives up after its own limit).
      const keyringWrite =
        typeof data?.refreshToken === "string" && data.refreshToken !== ""
          ? secureTokenStore.storeRefreshToken(data.refreshToken)
          : Promise.resolve();
      writeStoredUser(data?.user);
      sessionKeeper.start(0);
      const notice = signInNotices.fromReply(data, envelope);
      if (notice) signInNotices.add({ title: NOTICE_TEXTS.otherSessionTitle, message: notice });
      await keyringWrite;
      if (desktopHandoff.isPending()) {
        set({ isAuthenticated: true, loading: false });
        loadPage("/auth/open-app");
        return;
      }
      const installed = await get().checkOnboardingStatus();
      set({ isAuthenticated: true, loading: false, showOnboarding: !installed });
      if (!installed) return;
      try {
        await flushPersistence();
      } catch (error) {
        frontendLogger.warn("AUTH", `${AUTH_TEXTS.saveFailed} ${messageOf(error, "")}`);
      }
      loadPage("/dashboard");
    }

    function signInFailed(error: unknown, fallback: string): string {
      const message = messageOf(error, fallback);
      set({ error: message, isAuthenticated: false, isLoggingOut: false, loading: false });
      return message;
    }

    async function sessionKind(envelope: { data?: SessionData }, fallbackError: string): Promise<OAuthExchangeResult> {
      const data = envelope.data ?? {};
      if (typeof data.token === "string" && data.token !== "") {
        await finishSignIn(data, envelope);
        return { kind: "session" };
      }
      if (data.requiresTwoFactor && typeof data.twoFactorToken === "string") {
        set({ loading: false });
        return { kind: "2fa", twoFactorToken: data.twoFactorToken };
      }
      if (data.requiresRegistration && typeof data.oauthPendingToken === "string") {
        set({ loading: false });
        return { kind: "register_pending", oauthPendingToken: data.oauthPendingToken };
      }
      if (data.requiresLink && typeof data.oauthLinkPendingToken === "string") {
        set({ loading: false });
        return { kind: "link_pending", oauthLinkPendingToken: data.oauthLinkPendingToken, email: typeof data.email === "string" ? data.email : "" };
      }
      throw new Error(fallbackError);
    }

    const start = () => set({ loading: true, error: null, successMessage: null });

    return {
      isAuthenticated: false,
      loading: false,
      error: null,
      successMessage: null,
      user: null,
      showOnboarding: false,
      inOnboarding: false,
      isLoggingOut: false,
      versionInfo: null,
      organizations: EMPTY_ORGS,

      async login(email, password, turnstileToken) {
        start();
        try {
          const envelope = await authService.login(email, password, turnstileToken);
          const data = envelope.data ?? {};
          if (typeof data.token === "string" && data.token !== "") {
            await finishSignIn(data, envelope);
            return { requires2FA: false, tempToken: "" };
          }
          set({ loading: false });
          if (data.requiresTwoFactor) {
            const tempToken = typeof data.twoFactorToken === "string" ? data.twoFactorToken : typeof data.tempToken === "string" ? data.tempToken : "";
            return { requires2FA: true, tempToken };
          }
          throw new Error(AUTH_TEXTS.noSession);
        } catch (error) {
          signInFailed(error, "Login failed");
          return { requires2FA: false, tempToken: "" };
        }
      },

      async verify2FAService(code, twoFactorToken) {
        start();
        try {
          const envelope = await authService.verify2FAService(code, twoFactorToken);
          if (typeof envelope.data?.token === "string" && envelope.data.token !== "") {
            await finishSignIn(envelope.data, envelope);
            return;
          }
          set({ loading: false, error: typeof envelope.message === "string" && envelope.message ? envelope.message : AUTH_TEXTS.invalid2FA });
        } catch (error) {
          set({ loading: false, error: messageOf(error, AUTH_TEXTS.invalid2FA) });
        }
      },

      async oauthExchange(exchangeCode) {
        start();
        try {
          return await sessionKind(await authService.oauthExchange(exchangeCode), AUTH_TEXTS.oauthFailed);
        } catch (error) {
          throw new Error(signInFailed(error, AUTH_TEXTS.oauthFailed), { cause: error });
        }
      },

      async completeOAuthRegistration(body) {
        start();
        try {
          const envelope = await authService.completeOAuthRegistration(body);
          set({ loading: false, successMessage: typeof envelope.message === "string" && envelope.message ? envelope.message : AUTH_TEXTS.registrationSuccessful });
          loadPage("/auth");
        } catch (error) {
          set({ loading: false, error: messageOf(error, AUTH_TEXTS.registrationFailed) });
          throw error;
        }
      },

      async confirmOAuthLink(body) {
        start();
        try {
          const result = await sessionKind(await authService.confirmOAuthLink(body.oauthLinkPendingToken, body.password), AUTH_TEXTS.linkFailed);
          if (result.kind !== "2fa" && result.kind !== "session") throw new Error(AUTH_TEXTS.linkFailed);
          return result;
        } catch (error) {
          set({ loading: false, error: messageOf(error, AUTH_TEXTS.linkFailed) });
          throw error;
        }
      },

      async register(body) {
        start();
        try {
          const reply = await authService.register(body);
          set({ loading: false, successMessage: AUTH_TEXTS.registered });
          return reply;
        } catch (error) {
          set({ loading: false, error: messageOf(error, AUTH_TEXTS.registrationFailed) });
          return undefined;
        }
      },

      async forgotPassword(email) {
        start();
        try {
          const reply = await authService.forgotPassword(email);
          set({ loading: false, successMessage: AUTH_TEXTS.resetSent });
          return reply;
        } catch (error) {
          set({ loading: false, error: messageOf(error, "Failed to process forgot password request") });
          return undefined;
        }
      },

      async logout() {
        try {
          sessionKeeper.loggingOut = true;
          set({ isLoggingOut: true });
          sessionKeeper.stop();
          await cloudApi.post(`${CLOUD_ENDPOINTS.AUTH}/logout`, {}).catch(() => undefined);
          // The connection and tab stores empty themselves through their registered sign-out steps.
          await signOutCleanup();
          set({ isAuthenticated: false, user: null, loading: false, versionInfo: null, organizations: null });
        } finally {
          setTimeout(() => loadPage("/auth"), LOGOUT_NAVIGATION_MS);
        }
      },

      async fetchUserProfile() {
        const generation = profileGeneration;
        set({ loading: true });
        try {
          const { data } = await profileService.getProfile();
          if (generation !== profileGeneration) return;
          const { token: _token, ...user } = (data ?? {}) as UserProfile & { token?: unknown };
          void _token;
          writeStoredUser(user);
          const orgs = (user.organizations ?? {}) as { owned?: unknown; member?: unknown };
          const owned = orgList(orgs.owned);
          const member = orgList(orgs.member);
          const chosen = chosenOrgId();
          const selected = [...owned, ...member].find((o) => o.orgId === chosen) ?? owned[0] ?? member[0] ?? null;
          try {
            if (selected) sessionStorage.setItem("org", JSON.stringify(selected));
            else sessionStorage.removeItem("org");
          } catch {
            // the selection then lives in the store only
          }
          set({
            user,
            organizations: { owned: owned[0] ?? null, member, selectedOrg: selected },
            isAuthenticated: true,
            isLoggingOut: false,
          });
        } catch (error) {
          if (generation !== profileGeneration) return;
          const status = isApiRequestError(error) ? error.status : 0;
          if (status === 401 || status === 403) {
            await signOutCleanup().catch(() => undefined);
            loadPage("/auth");
            return;
          }
          set({ error: messageOf(error, AUTH_TEXTS.profileFailed) });
        } finally {
          if (generation === profileGeneration) set({ loading: false });
        }
      },

      async checkOnboardingStatus() {
        if (!isDesktopApp()) {
          set({ inOnboarding: false });
          return true;
        }
        try {
          const { installed } = await checkBackendBinary();
          if (!installed) set({ inOnboarding: true });
          return installed;
        } catch {
          set({ inOnboarding: true });
          return false;
        }
      },

      completeOnboarding() {
        set({ showOnboarding: false, inOnboarding: false, isLoggingOut: false });
        loadPage("/dashboard");
      },

      setShowOnboarding: (show) => set({ showOnboarding: show, inOnboarding: show }),
      setInOnboarding: (value) => set({ inOnboarding: value }),
      resetLogoutFlag: () => set({ isLoggingOut: false }),

      resetIdentity() {
        profileGeneration += 1;
        set({
          isAuthenticated: false,
          user: null,
          organizations: null,
          versionInfo: null,
          loading: false,
          error: null,
          successMessage: null,
          showOnboarding: false,
          inOnboarding: false,
          isLoggingOut: true,
        });
        try {
          localStorage.removeItem("user");
          sessionStorage.removeItem("org");
        } catch {
          // nothing left to remove then
        }
      },

      async checkVersion() {
        try {
          const answer = await versionService.getVersion();
          if (answer.success !== true || !answer.data) throw new Error("unsuccessful");
          const key = platformKey();
          const entry = answer.data[key] ?? {};
          let programVersion: string | null = null;
          if (isDesktopApp()) programVersion = await getAppVersion().catch(() => null);
          const version = typeof entry.version === "string" ? entry.version : "0.0.1";
          set({
            versionInfo: { update: entry.update === true, version, platform: key, shouldHideShell: programVersion === version },
          });
        } catch {
          set({ versionInfo: UNKNOWN_VERSION });
        }
      },

      clearMessages: () => set({ error: null, successMessage: null }),
    };
  },
  {
    key: "auth-store",
    version: 1,
    scope: "global",
    persist: ["isAuthenticated", "user", "organizations", "versionInfo"],
    validate: validateAuthStore,
  },
);

authIdentityHooks.currentUserId = () => {
  const id = useAuthStore.getState().user?.id;
  return typeof id === "string" && id !== "" ? id : null;
};
authIdentityHooks.resetIdentity = () => useAuthStore.getState().resetIdentity();

// The persistence layer loads the signed-in user's records.
function followIdentity(): void {
  const identity = identityFromAuthRecord(useAuthStore.getState());
  if (identity !== undefined) setPersistenceIdentity(identity);
}
void whenHydrated(useAuthStore).then(() => {
  followIdentity();
  useAuthStore.subscribe(followIdentity);
});

/** The profile generation: raised by every identity reset. */
export function currentProfileGeneration(): number {
  return profileGeneration;
}
