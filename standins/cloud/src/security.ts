import type { Clock } from "./clock.js";
import { ApiError } from "./envelope.js";
import { digest, hashPassword, newToken, verifyPassword } from "./secrets.js";
import type { Authenticated, Sessions } from "./sessions.js";
import type { CloudStore, SessionRecord } from "./store.js";

// Sensitive account operations: the password change, signing sessions out, the session list
// and the security activity. Operations that need a fresh confirmation take the token that
// /auth/reauth handed out, bound to the user and the session that earned it.
export const TEXTS = {
  wrongPassword: "Your current password is incorrect.",
  unchanged: "Choose a password different from your current one.",
  reauthRequired: "Confirm it's you to continue.",
  reauthInvalid: "Your confirmation expired. Confirm it's you again.",
  sessionNotFound: "That session doesn't exist or has already ended.",
};

export interface ReauthPayload {
  sessionId: string;
  mfa: boolean;
}

/** Who asked and from where, as the security activity records it. */
export interface Origin {
  userAgent: string;
  ipAddress: string;
}

export function requestOrigin(request: { headers: Record<string, string | string[] | undefined>; ip: string }): Origin {
  return { userAgent: String(request.headers["user-agent"] ?? ""), ipAddress: request.ip };
}

// Stored end reasons that older code wrote under other names.
const END_REASONS: Record<string, string> = { signed_out: "logout", password_reset: "epoch_bump", reuse: "revoked_by_admin" };
const KIND_LABELS: Record<string, string> = { desktop: "Tarnwick desktop", web: "Browser" };

export class Security {
  constructor(
    private readonly store: CloudStore,
    private readonly clock: Clock,
    private readonly sessions: Sessions,
  ) {}

  /**
   * The re-authentication token of a sensitive request. A token earned without a code does not
   * serve an account that has a second factor: the client's own rule alone would let it through.
   */
  requireReauth(auth: Authenticated, header: string | string[] | undefined, options: { requireMfa?: boolean } = {}): void {
    const presented = (Array.isArray(header) ? header[0] : header)?.trim();
    if (!presented) throw new ApiError(401, TEXTS.reauthRequired, "REAUTH_REQUIRED");
    const token = this.store.peekToken<ReauthPayload>("reauth", digest(presented));
    const valid =
      token !== null &&
      token.userId === auth.user.id &&
      token.payload?.sessionId === auth.session.id &&
      (token.payload.mfa || !(auth.user.twoFactorEnabled || options.requireMfa));
    if (!valid) throw new ApiError(401, TEXTS.reauthInvalid, "REAUTH_INVALID");
  }

  /** Sets a new password; every other session ends and this one gets a new pair. */
  async changePassword(auth: Authenticated, currentPassword: string, newPassword: string, origin: Origin): Promise<{ token: string; refreshToken: string }> {
    if (!(await verifyPassword(currentPassword, auth.user.passwordHash)))
      throw new ApiError(401, TEXTS.wrongPassword, "INVALID_CREDENTIALS", "currentPassword");
    if (currentPassword === newPassword) throw new ApiError(400, TEXTS.unchanged, "PASSWORD_UNCHANGED", "newPassword");
    const passwordHash = await hashPassword(newPassword);
    const pair = await this.endOthers(auth, () => this.store.setPassword(auth.user.id, passwordHash));
    this.store.addSecurityEvent(auth.user.id, "password_changed", {}, origin.userAgent, origin.ipAddress);
    return pair;
  }

  async revokeOthers(auth: Authenticated, origin: Origin): Promise<{ token: string; refreshToken: string }> {
    const pair = await this.endOthers(auth, () => undefined);
    this.store.addSecurityEvent(auth.user.id, "sessions_revoked", {}, origin.userAgent, origin.ipAddress);
    return pair;
  }

  revokeSession(auth: Authenticated, sessionId: string, origin: Origin): void {
    const target = this.store.findSession(sessionId);
    if (!target || target.userId !== auth.user.id || target.endedAt !== null || target.id === auth.session.id)
      throw new ApiError(404, TEXTS.sessionNotFound, "NOT_FOUND");
    this.store.endSession(target.id, "revoked_by_user");
    this.store.addSecurityEvent(auth.user.id, "session_revoked", { sessionId: target.id }, origin.userAgent, origin.ipAddress);
  }

  listSessions(auth: Authenticated): object[] {
    return this.store.sessionsOf(auth.user.id).map((session) => this.describe(session, auth.session.id));
  }

  events(userId: string, limit: number): object[] {
    return this.store.securityEvents(userId, limit).map((event) => ({
      id: String(event.id),
      type: event.type,
      metadata: event.metadata,
      userAgent: event.userAgent,
      ipAddress: event.ipAddress,
      createdAt: this.clock.iso(event.createdAt),
    }));
  }

  /** Ends the user's other sessions and earlier confirmations; this session's tokens are replaced. */
  private async endOthers(auth: Authenticated, change: () => void): Promise<{ token: string; refreshToken: string }> {
    const refreshToken = newToken();
    this.store.atomically(() => {
      change();
      this.store.endSessionsOf(auth.user.id, "epoch_bump", { exceptId: auth.session.id });
      this.store.spendTokensOf(auth.user.id, "reauth");
      this.store.rotateSessionTokens(auth.session.id, digest(refreshToken));
    });
    return { token: await this.sessions.issueAccessToken(auth.user.id, auth.session.id), refreshToken };
  }

  private describe(session: SessionRecord, currentId: string): object {
    return {
      id: session.id,
      kind: session.kind,
      deviceLabel: KIND_LABELS[session.kind] ?? "",
      platform: session.platform,
      appVersion: session.appVersion,
      ipCountry: "",
      lastSeenAt: this.clock.iso(session.lastSeenAt),
      endedAt: session.endedAt === null ? null : this.clock.iso(session.endedAt),
      endReason: session.endReason === null ? null : (END_REASONS[session.endReason] ?? session.endReason),
      current: session.id === currentId,
    };
  }
}
