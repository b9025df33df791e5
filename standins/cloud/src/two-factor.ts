import { generateSecret, generateURI, verify as totpVerify } from "otplib";
import { BACKUP_CODE_COUNT } from "./accounts.js";
import type { Clock } from "./clock.js";
import { ApiError } from "./envelope.js";
import { newBackupCodes } from "./secrets.js";
import type { Origin } from "./security.js";
import type { CloudStore, UserRecord } from "./store.js";

// Turning the authenticator-app second factor on and off. A setup is started, then proven
// with a code from the app within 15 minutes; only then is the secret the account's, and the
// ten backup codes are shown once (kept as digests, each spent once).
export const ENROLLMENT_MS = 15 * 60 * 1000;
export const ISSUER = "Tarnwick";

export const TEXTS = {
  alreadyEnabled: "Two-factor authentication is already on.",
  notEnabled: "Two-factor authentication is not on.",
  enrollmentMissing: "This setup has expired or was cancelled. Start again.",
  invalidCode: "That code didn't work.",
};

export interface TwoFactorStatus {
  enabled: boolean;
  pendingEnrollment: boolean;
  backupCodesRemaining: number;
}

export interface Enrollment {
  secret: string;
  otpauthUrl: string;
  expiresAt: string;
}

export class TwoFactor {
  constructor(
    private readonly store: CloudStore,
    private readonly clock: Clock,
  ) {}

  status(user: UserRecord): TwoFactorStatus {
    return {
      enabled: user.twoFactorEnabled,
      pendingEnrollment: !user.twoFactorEnabled && this.store.enrollment(user.id) !== null,
      backupCodesRemaining: user.twoFactorEnabled ? this.store.unusedBackupCodes(user.id) : 0,
    };
  }

  /** A new setup key; it replaces an unfinished one. */
  startEnrollment(user: UserRecord): Enrollment {
    if (user.twoFactorEnabled) throw new ApiError(409, TEXTS.alreadyEnabled, "TWO_FACTOR_ALREADY_ENABLED");
    const secret = generateSecret();
    const expiresAt = this.clock.now() + ENROLLMENT_MS;
    this.store.putEnrollment(user.id, secret, expiresAt);
    return { secret, otpauthUrl: generateURI({ issuer: ISSUER, label: user.email, secret }), expiresAt: this.clock.iso(expiresAt) };
  }

  /** Proves the setup with the app's code: two-factor is on and the first backup codes are answered. */
  async verifyEnrollment(user: UserRecord, code: string, origin: Origin): Promise<{ backupCodes: string[] }> {
    if (user.twoFactorEnabled) throw new ApiError(409, TEXTS.alreadyEnabled, "TWO_FACTOR_ALREADY_ENABLED");
    const pending = this.store.enrollment(user.id);
    if (!pending) throw new ApiError(400, TEXTS.enrollmentMissing, "TWO_FACTOR_ENROLLMENT_MISSING");
    const token = code.replace(/\s/g, "");
    const result = /^\d{6}$/.test(token)
      ? await totpVerify({ secret: pending.secret, token, epoch: this.clock.nowSeconds(), epochTolerance: 30 }).catch(() => ({ valid: false as const }))
      : { valid: false as const };
    if (!result.valid || !("timeStep" in result)) throw new ApiError(400, TEXTS.invalidCode, "INVALID_CODE", "code");
    const { codes, digests } = newBackupCodes(BACKUP_CODE_COUNT);
    this.store.atomically(() => {
      this.store.enableTwoFactor(user.id, pending.secret, digests);
      // The code that proved the setup cannot sign in as well.
      this.store.spendTotpStep(user.id, result.timeStep);
      this.store.deleteEnrollment(user.id);
      this.store.addSecurityEvent(user.id, "two_factor_enabled", {}, origin.userAgent, origin.ipAddress);
    });
    return { backupCodes: codes };
  }

  cancelEnrollment(user: UserRecord): void {
    this.store.deleteEnrollment(user.id);
  }

  /** Checked before the confirmation: an account without a second factor could never earn the one these need. */
  requireEnabled(user: UserRecord): void {
    if (!user.twoFactorEnabled) throw new ApiError(400, TEXTS.notEnabled, "TWO_FACTOR_NOT_ENABLED");
  }

  disable(user: UserRecord, origin: Origin): void {
    this.requireEnabled(user);
    this.store.atomically(() => {
      this.store.disableTwoFactor(user.id);
      this.store.addSecurityEvent(user.id, "two_factor_disabled", {}, origin.userAgent, origin.ipAddress);
    });
  }

  /** A new set of backup codes; the old set stops working. */
  regenerateBackupCodes(user: UserRecord, origin: Origin): { backupCodes: string[] } {
    this.requireEnabled(user);
    const { codes, digests } = newBackupCodes(BACKUP_CODE_COUNT);
    this.store.atomically(() => {
      this.store.replaceBackupCodes(user.id, digests);
      this.store.addSecurityEvent(user.id, "backup_codes_regenerated", {}, origin.userAgent, origin.ipAddress);
    });
    return { backupCodes: codes };
  }
}
