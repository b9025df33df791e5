import { SignJWT, errors as joseErrors, jwtVerify } from "jose";
import { randomBytes } from "node:crypto";
import type { Clock } from "./clock.js";
import { ApiError } from "./envelope.js";
import { digest, newToken } from "./secrets.js";
import type { CloudStore, SessionRecord, UserRecord } from "./store.js";

// Sessions: a short-lived HS256 access token and a long-lived refresh token per session.
// Each refresh replaces the refresh token; presenting a replaced one again means it leaked,
// and ends the session, except the one just replaced, for a short while: a client whose
// keyring write gave up still holds it, and must not be signed out for that.
export const REFRESH_TOKEN_LIFE_MS = 30 * 24 * 3600 * 1000;
export const REFRESH_GRACE_MS = 2 * 60 * 1000;

export const SESSION_ENDED = "Your session has ended. Sign in again.";
export const SESSION_REPLACED_TEXT = "Your account signed in on another browser.";
export const SIGN_IN_REQUIRED = "Sign in to continue.";
export const SESSION_EXPIRED = "Your session has expired.";
export const REPLACED_NOTICE = "Tarnwick keeps one active browser session per account, so your session in the other browser was signed out.";

export type ClientKind = "desktop" | "web";

export interface ClientInfo {
  kind: ClientKind;
  platform: string;
  appVersion: string;
}

export interface IssuedSession {
  session: SessionRecord;
  token: string;
  refreshToken: string;
  /** Set when this sign-in ended another browser session of the account. */
  sessionNotice?: { message: string };
}

export interface Authenticated {
  user: UserRecord;
  session: SessionRecord;
}

const PLATFORMS = new Set(["macos", "windows", "linux", "web", "ios", "android", "unknown"]);

export function clientInfo(headers: Record<string, string | string[] | undefined>): ClientInfo {
  const text = (name: string) => {
    const value = headers[name];
    return (Array.isArray(value) ? value[0] : value)?.trim() ?? "";
  };
  const platform = text("x-client-platform").toLowerCase();
  return {
    kind: text("x-client-type").toLowerCase() === "desktop" ? "desktop" : "web",
    platform: PLATFORMS.has(platform) ? platform : "unknown",
    appVersion: text("x-app-version").slice(0, 40),
  };
}

/** The 401 that tells a client why its session no longer holds. */
export function endedSessionError(session: SessionRecord): ApiError {
  return session.endReason === "replaced"
    ? new ApiError(401, SESSION_REPLACED_TEXT, "SESSION_REPLACED")
    : new ApiError(401, SESSION_ENDED, "SESSION_REVOKED");
}

export class Sessions {
  private readonly key: Uint8Array;

  constructor(
    private readonly store: CloudStore,
    private readonly clock: Clock,
    private readonly accessTokenSeconds: number,
  ) {
    // A new key per run, kept nowhere: after a restart old access tokens fail with 401 and the
    // client renews them with its refresh token, as it does after an expiry.
    this.key = randomBytes(32);
  }

  /** Opens a session for a finished sign-in. A newer browser sign-in replaces the older one. */
  async open(user: UserRecord, client: ClientInfo): Promise<IssuedSession> {
    const refreshToken = newToken();
    const { session, replaced } = this.store.atomically(() => {
      const replaced = client.kind === "web" ? this.store.endSessionsOf(user.id, "replaced", { kind: "web" }) : 0;
      const session = this.store.createSession(user.id, client.kind, client.platform, client.appVersion);
      this.store.addRefreshToken(digest(refreshToken), session.id);
      return { session, replaced };
    });
    const issued: IssuedSession = { session, token: await this.accessToken(user.id, session.id), refreshToken };
    if (replaced > 0) issued.sessionNotice = { message: REPLACED_NOTICE };
    return issued;
  }

  /** Renews a session from its refresh token; the answer carries the replacing refresh token. */
  async renew(presented: string | undefined): Promise<IssuedSession> {
    if (!presented) throw new ApiError(401, SIGN_IN_REQUIRED, "UNAUTHORIZED");
    const now = this.clock.now();
    const record = this.store.findRefreshToken(digest(presented));
    if (!record) throw new ApiError(401, SESSION_ENDED, "SESSION_REVOKED");
    const session = this.store.findSession(record.sessionId)!;
    if (session.endedAt !== null) throw endedSessionError(session);
    if (now - record.issuedAt > REFRESH_TOKEN_LIFE_MS) {
      this.store.endSession(session.id, "expired");
      throw new ApiError(401, SESSION_EXPIRED, "SESSION_REVOKED");
    }

    let replacing = record.tokenHash;
    if (record.replacedAt !== null) {
      const current = this.store.currentRefreshToken(session.id);
      const justReplaced = current !== null && record.replacedBy === current.tokenHash && now - record.replacedAt <= REFRESH_GRACE_MS;
      if (!justReplaced) {
        this.store.endSession(session.id, "reuse");
        throw new ApiError(401, SESSION_ENDED, "SESSION_REVOKED");
      }
      replacing = current.tokenHash;
    }
    const refreshToken = newToken();
    if (!this.store.replaceRefreshToken(replacing, digest(refreshToken))) {
      // Another renewal of the same token won the race; that one is the session's future.
      throw new ApiError(401, SESSION_ENDED, "SESSION_REVOKED");
    }
    this.store.touchSession(session.id);
    return { session, token: await this.accessToken(session.userId, session.id), refreshToken };
  }

  /** Ends the session a refresh token or an access token belongs to; unknown ones are fine. */
  async end(refreshToken: string | undefined, bearer: string | undefined): Promise<void> {
    const record = refreshToken ? this.store.findRefreshToken(digest(refreshToken)) : null;
    if (record) {
      this.store.endSession(record.sessionId, "signed_out");
      return;
    }
    const claims = bearer ? await this.claims(bearer).catch(() => null) : null;
    if (claims) this.store.endSession(claims.sid, "signed_out");
  }

  /** The signed-in user of a request's bearer token, or the 401 that says why not. */
  async authenticate(authorization: string | undefined): Promise<Authenticated> {
    const bearer = /^Bearer\s+(\S+)$/i.exec(authorization ?? "")?.[1];
    if (!bearer) throw new ApiError(401, SIGN_IN_REQUIRED, "UNAUTHORIZED");
    const claims = await this.claims(bearer);
    const session = this.store.findSession(claims.sid);
    const user = session ? this.store.findUserById(session.userId) : null;
    if (!session || !user || user.id !== claims.sub) throw new ApiError(401, SESSION_ENDED, "SESSION_REVOKED");
    if (session.endedAt !== null) throw endedSessionError(session);
    return { user, session };
  }

  private async accessToken(userId: string, sessionId: string): Promise<string> {
    const now = this.clock.nowSeconds();
    return new SignJWT({ sid: sessionId })
      .setProtectedHeader({ alg: "HS256", typ: "JWT" })
      .setSubject(userId)
      .setIssuedAt(now)
      .setExpirationTime(now + this.accessTokenSeconds)
      .setJti(newToken().slice(0, 16))
      .sign(this.key);
  }

  private async claims(token: string): Promise<{ sub: string; sid: string }> {
    try {
      const { payload } = await jwtVerify(token, this.key, { algorithms: ["HS256"], currentDate: new Date(this.clock.now()) });
      if (typeof payload.sub !== "string" || typeof payload.sid !== "string") throw new Error("claims missing");
      return { sub: payload.sub, sid: payload.sid };
    } catch (error) {
      if (error instanceof joseErrors.JWTExpired) throw new ApiError(401, SESSION_EXPIRED, "TOKEN_EXPIRED");
      throw new ApiError(401, SIGN_IN_REQUIRED, "UNAUTHORIZED");
    }
  }
}
