import { generate as totpGenerate, generateSecret, verify as totpVerify } from "otplib";
import type { Clock } from "./clock.js";
import { ApiError } from "./envelope.js";
import type { Mailer } from "./mail.js";
import { SecondFactorAttempts } from "./second-factor-attempts.js";
import { digest, hashPassword, newBackupCodes, newToken, normaliseBackupCode, verifyPassword } from "./secrets.js";
import type { ClientInfo, IssuedSession, Sessions } from "./sessions.js";
import type { AccountType, CloudStore, Organization, UserRecord } from "./store.js";

// Accounts: registration, password sign-in with its second step, password reset,
// re-authentication and the profile. Routes hand in checked input and get values or ApiErrors.
export const TWO_FACTOR_TOKEN_MS = 5 * 60 * 1000;
export const RESET_LINK_MS = 60 * 60 * 1000;
export const VERIFY_LINK_MS = 24 * 60 * 60 * 1000;
export const REAUTH_MS = 5 * 60 * 1000;
export const BACKUP_CODE_COUNT = 10;

export const TEXTS = {
  invalidCredentials: "Invalid email or password",
  wrongPassword: "That password is incorrect.",
  emailTaken: "An account with this email already exists.",
  registered: "Registration successful. Check your email to verify your address.",
  invalidCode: "Invalid 2FA code",
  codeRequired: "Enter a code from your authenticator app or a backup code.",
  twoFactorExpired: "Your sign-in expired. Sign in again.",
  tooManyCodes: "Too many incorrect codes. Sign in again.",
  accountLocked: "Too many incorrect codes. Try again in 15 minutes.",
  resetSent: "If an account exists for that email, we sent a link to reset the password.",
  resetInvalid: "This reset link is invalid or has expired.",
  resetDone: "Your password has been reset. You can now sign in with your new password.",
  verifyInvalid: "This verification link is invalid or has expired.",
  verifyDone: "Your email address is verified.",
  verifySubject: "Verify your Tarnwick email address",
  resetSubject: "Reset your Tarnwick password",
};

export type SignIn = { kind: "session"; user: UserRecord; issued: IssuedSession } | { kind: "2fa"; twoFactorToken: string };

/** The organisation a profile is read in, with who owns it. */
export interface ActiveOrganization {
  orgId: string;
  name: string;
  role: string;
  ownerName: string;
}

export interface Profile {
  id: string;
  _id: string;
  email: string;
  fullName: string;
  isEmailVerified: boolean;
  twoFactorEnabled: boolean;
  activeOrganization: ActiveOrganization | null;
  organizations: { owned: Organization[]; member: Organization[] };
  createdAt: string;
}

export interface Registration {
  email: string;
  fullName: string;
  password: string;
  accountType: AccountType;
  organizationName?: string;
  emailVerified?: boolean;
}

export class Accounts {
  constructor(
    private readonly store: CloudStore,
    private readonly clock: Clock,
    private readonly sessions: Sessions,
    private readonly mailer: Mailer,
    /** Where mailed links point: the stand-in's own origin. */
    private readonly origin: () => string,
    private readonly attempts = new SecondFactorAttempts(clock),
  ) {}

  async register(registration: Registration): Promise<UserRecord> {
    const user = this.store.createUser({
      email: registration.email,
      fullName: registration.fullName,
      passwordHash: await hashPassword(registration.password),
      emailVerified: registration.emailVerified ?? false,
      accountType: registration.accountType,
      organizationName: registration.organizationName,
    });
    if (!user) throw new ApiError(409, TEXTS.emailTaken, "EMAIL_TAKEN", "email");
    if (!user.emailVerified) {
      const token = newToken();
      this.store.putToken("verify_email", digest(token), user.id, null, this.clock.now() + VERIFY_LINK_MS);
      const link = `${this.origin()}/api/v1/auth/verify-email?token=${encodeURIComponent(token)}`;
      this.mailer.send(user.email, TEXTS.verifySubject, `Confirm your address to finish setting up your Tarnwick account: ${link}`, link);
    }
    return user;
  }

  verifyEmail(token: string): boolean {
    const taken = this.store.takeToken<null>("verify_email", digest(token));
    if (!taken?.userId) return false;
    this.store.markEmailVerified(taken.userId);
    return true;
  }

  /** Checks e-mail and password; the same answer for an unknown address and a wrong password. */
  async checkPassword(email: string, password: string): Promise<UserRecord> {
    const user = this.store.findUserByEmail(email);
    if (!user || !(await verifyPassword(password, user.passwordHash))) throw new ApiError(401, TEXTS.invalidCredentials, "INVALID_CREDENTIALS");
    return user;
  }

  /** A user who proved the first factor: a session, or the second step when two-factor is on. */
  async signIn(user: UserRecord, client: ClientInfo): Promise<SignIn> {
    if (user.twoFactorEnabled) {
      const twoFactorToken = newToken();
      this.store.putToken("two_factor", digest(twoFactorToken), user.id, null, this.clock.now() + TWO_FACTOR_TOKEN_MS);
      return { kind: "2fa", twoFactorToken };
    }
    return { kind: "session", user, issued: await this.sessions.open(user, client) };
  }

  async verifySecondStep(twoFactorToken: string, code: string, client: ClientInfo): Promise<{ user: UserRecord; issued: IssuedSession }> {
    const pending = this.store.peekToken<null>("two_factor", digest(twoFactorToken));
    const user = pending?.userId ? this.store.findUserById(pending.userId) : null;
    if (!user) throw new ApiError(400, TEXTS.twoFactorExpired, "INVALID_TOKEN", "twoFactorToken");
    const key = digest(twoFactorToken);
    // checked before the code, so that a right guess during the lock-out tells nothing
    if (this.attempts.accountLocked(user.id)) throw new ApiError(429, TEXTS.accountLocked, "TOO_MANY_ATTEMPTS", "code");
    if (!(await this.checkSecondFactor(user, code))) {
      if (this.attempts.failed(key, user.id)) {
        this.store.takeToken("two_factor", key);
        throw new ApiError(401, TEXTS.tooManyCodes, "TWO_FACTOR_TOKEN_SPENT", "code");
      }
      throw new ApiError(401, TEXTS.invalidCode, "INVALID_CODE", "code");
    }
    this.attempts.forget(key);
    if (!this.store.takeToken("two_factor", key)) throw new ApiError(400, TEXTS.twoFactorExpired, "INVALID_TOKEN", "twoFactorToken");
    return { user, issued: await this.sessions.open(user, client) };
  }

  /** A six-digit code of the authenticator (each time step once) or an unused backup code. */
  async checkSecondFactor(user: UserRecord, code: string): Promise<boolean> {
    if (!user.twoFactorEnabled || !user.totpSecret) return false;
    const trimmed = code.replace(/\s/g, "");
    if (/^\d{6}$/.test(trimmed)) {
      const result = await totpVerify({ secret: user.totpSecret, token: trimmed, epoch: this.clock.nowSeconds(), epochTolerance: 30 }).catch(
        () => ({ valid: false as const }),
      );
      return result.valid && "timeStep" in result && this.store.spendTotpStep(user.id, result.timeStep);
    }
    return this.store.spendBackupCode(user.id, digest(normaliseBackupCode(trimmed)));
  }

  /** Turns two-factor on with a new secret and a new set of backup codes (shown once). */
  enableTwoFactor(userId: string): { secret: string; backupCodes: string[] } {
    const secret = generateSecret();
    const { codes, digests } = newBackupCodes(BACKUP_CODE_COUNT);
    this.store.enableTwoFactor(userId, secret, digests);
    return { secret, backupCodes: codes };
  }

  /** The authenticator's code at the service clock's now. */
  async currentTotp(user: UserRecord): Promise<string | null> {
    return user.totpSecret ? totpGenerate({ secret: user.totpSecret, epoch: this.clock.nowSeconds() }) : null;
  }

  requestPasswordReset(email: string): void {
    const user = this.store.findUserByEmail(email);
    if (!user) return;
    const token = newToken();
    this.store.putToken("reset_password", digest(token), user.id, null, this.clock.now() + RESET_LINK_MS);
    const link = `${this.origin()}/reset-password?token=${encodeURIComponent(token)}&email=${encodeURIComponent(user.email)}`;
    this.mailer.send(user.email, TEXTS.resetSubject, `Choose a new password for your Tarnwick account (the link works once, for an hour): ${link}`, link);
  }

  /** Sets the new password from a reset link, spends every open link and ends every session. */
  async resetPassword(email: string, token: string, password: string): Promise<void> {
    const user = this.store.findUserByEmail(email);
    const pending = this.store.peekToken<null>("reset_password", digest(token));
    if (!user || !pending || pending.userId !== user.id) throw new ApiError(400, TEXTS.resetInvalid, "INVALID_TOKEN", "token");
    const passwordHash = await hashPassword(password);
    const done = this.store.atomically(() => {
      if (!this.store.takeToken("reset_password", digest(token))) return false;
      this.store.setPassword(user.id, passwordHash);
      this.store.spendTokensOf(user.id, "reset_password");
      this.store.endSessionsOf(user.id, "password_reset");
      return true;
    });
    if (!done) throw new ApiError(400, TEXTS.resetInvalid, "INVALID_TOKEN", "token");
  }

  /** Re-authentication for sensitive operations: password, and a code when two-factor is on. */
  async reauthenticate(user: UserRecord, sessionId: string, password: string, code: string | undefined): Promise<{ reauthToken: string; expiresAt: string }> {
    if (!(await verifyPassword(password, user.passwordHash))) throw new ApiError(401, TEXTS.wrongPassword, "INVALID_CREDENTIALS", "password");
    if (user.twoFactorEnabled) {
      if (!code) throw new ApiError(401, TEXTS.codeRequired, "INVALID_CODE", "code");
      if (!(await this.checkSecondFactor(user, code))) throw new ApiError(401, TEXTS.invalidCode, "INVALID_CODE", "code");
    }
    const reauthToken = newToken();
    const expiresAt = this.clock.now() + REAUTH_MS;
    this.store.putToken("reauth", digest(reauthToken), user.id, { sessionId, mfa: code !== undefined && user.twoFactorEnabled }, expiresAt);
    return { reauthToken, expiresAt: this.clock.iso(expiresAt) };
  }

  /** The user's profile, read in the organisation the request names when they are an active member of it. */
  profile(user: UserRecord, requestedOrgId?: string | string[]): Profile {
    const organizations = this.store.organizationsOf(user.id);
    const wanted = Array.isArray(requestedOrgId) ? requestedOrgId[0] : requestedOrgId;
    const all = [...organizations.owned, ...organizations.member].filter((org) => org.status === "active");
    const active = all.find((org) => org.orgId === wanted) ?? organizations.owned[0] ?? organizations.member[0];
    return {
      id: user.id,
      _id: user.id,
      email: user.email,
      fullName: user.fullName,
      isEmailVerified: user.emailVerified,
      twoFactorEnabled: user.twoFactorEnabled,
      activeOrganization: active ? { orgId: active.orgId, name: active.name, role: active.role, ownerName: active.ownerName } : null,
      organizations,
      createdAt: this.clock.iso(user.createdAt),
    };
  }
}
