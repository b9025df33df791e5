import Database from "better-sqlite3";
import { chmodSync, closeSync, openSync } from "node:fs";
import type { Clock } from "./clock.js";
import { newId } from "./secrets.js";
import { TEAM_SCHEMA, TEAM_TABLES, TeamStore } from "./team-store.js";
import { REPORT_SCHEMA, REPORT_TABLES, ReportStore } from "./report-store.js";
import { DATA_SOURCE_SCHEMA, DATA_SOURCE_TABLES, DataSourceStore } from "./data-source-store.js";
import { SHARE_SCHEMA, SHARE_TABLES, ShareStore } from "./share-store.js";

// The service's storage: one SQLite file. Only this module speaks SQL; the services above it
// speak in accounts, sessions and tokens. Times are epoch milliseconds of the service clock.
const SCHEMA = `
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  full_name TEXT NOT NULL,
  password_hash TEXT,
  email_verified INTEGER NOT NULL DEFAULT 0,
  totp_secret TEXT,
  two_factor_enabled INTEGER NOT NULL DEFAULT 0,
  totp_last_step INTEGER,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS organizations (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  owner_id TEXT NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS memberships (
  org_id TEXT NOT NULL REFERENCES organizations(org_id),
  user_id TEXT NOT NULL REFERENCES users(id),
  role TEXT NOT NULL,
  status TEXT NOT NULL,
  PRIMARY KEY (org_id, user_id)
);
CREATE TABLE IF NOT EXISTS identities (
  provider TEXT NOT NULL,
  provider_email TEXT NOT NULL COLLATE NOCASE,
  user_id TEXT NOT NULL REFERENCES users(id),
  linked_at INTEGER NOT NULL,
  PRIMARY KEY (provider, provider_email)
);
CREATE TABLE IF NOT EXISTS backup_codes (
  user_id TEXT NOT NULL REFERENCES users(id),
  code_hash TEXT NOT NULL,
  used_at INTEGER,
  PRIMARY KEY (user_id, code_hash)
);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  kind TEXT NOT NULL,
  platform TEXT NOT NULL,
  app_version TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  last_seen_at INTEGER NOT NULL,
  ended_at INTEGER,
  end_reason TEXT
);
CREATE TABLE IF NOT EXISTS refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id),
  issued_at INTEGER NOT NULL,
  replaced_at INTEGER,
  replaced_by TEXT
);
CREATE TABLE IF NOT EXISTS one_time_tokens (
  token_hash TEXT PRIMARY KEY,
  purpose TEXT NOT NULL,
  user_id TEXT,
  payload TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE TABLE IF NOT EXISTS outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  to_address TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  link TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS user_settings (
  user_id TEXT PRIMARY KEY REFERENCES users(id),
  version INTEGER NOT NULL,
  preferences TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS two_factor_enrollments (
  user_id TEXT PRIMARY KEY REFERENCES users(id),
  secret TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS security_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL REFERENCES users(id),
  type TEXT NOT NULL,
  metadata TEXT NOT NULL,
  user_agent TEXT NOT NULL,
  ip_address TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
`;

const TABLES = [
  ...TEAM_TABLES,
  "two_factor_enrollments",
  ...DATA_SOURCE_TABLES,
  ...SHARE_TABLES,
  ...REPORT_TABLES,
  "user_settings",
  "security_events",
  "refresh_tokens",
  "sessions",
  "backup_codes",
  "identities",
  "memberships",
  "organizations",
  "one_time_tokens",
  "outbox",
  "users",
];

export type AccountType = "individual" | "organization";

export interface UserRecord {
  id: string;
  email: string;
  fullName: string;
  passwordHash: string | null;
  emailVerified: boolean;
  totpSecret: string | null;
  twoFactorEnabled: boolean;
  totpLastStep: number | null;
  createdAt: number;
}

export interface Organization {
  _id: string;
  orgId: string;
  name: string;
  type: AccountType;
  role: string;
  status: string;
  ownerName: string;
}

export interface SessionRecord {
  id: string;
  userId: string;
  kind: string;
  platform: string;
  appVersion: string;
  createdAt: number;
  lastSeenAt: number;
  endedAt: number | null;
  endReason: string | null;
}

export interface RefreshTokenRecord {
  tokenHash: string;
  sessionId: string;
  issuedAt: number;
  replacedAt: number | null;
  replacedBy: string | null;
}

export interface OneTimeToken<T> {
  userId: string | null;
  payload: T;
  expiresAt: number;
}

export interface StoredSettings {
  version: number;
  preferences: Record<string, unknown>;
}

export interface SecurityEventRecord {
  id: number;
  type: string;
  metadata: Record<string, unknown>;
  userAgent: string;
  ipAddress: string;
  createdAt: number;
}

export interface Mail {
  id: number;
  to: string;
  subject: string;
  body: string;
  link: string;
  createdAt: string;
}

export interface IdentityRecord {
  provider: string;
  providerEmail: string;
  linkedAt: number;
}

export interface EnrollmentRecord {
  secret: string;
  expiresAt: number;
}

export interface NewUser {
  email: string;
  fullName: string;
  passwordHash: string | null;
  emailVerified: boolean;
  accountType: AccountType;
  organizationName?: string;
}

/* eslint-disable @typescript-eslint/no-explicit-any */
const toUser = (row: any): UserRecord => ({
  id: row.id,
  email: row.email,
  fullName: row.full_name,
  passwordHash: row.password_hash,
  emailVerified: row.email_verified === 1,
  totpSecret: row.totp_secret,
  twoFactorEnabled: row.two_factor_enabled === 1,
  totpLastStep: row.totp_last_step,
  createdAt: row.created_at,
});

const toSession = (row: any): SessionRecord => ({
  id: row.id,
  userId: row.user_id,
  kind: row.kind,
  platform: row.platform,
  appVersion: row.app_version,
  createdAt: row.created_at,
  lastSeenAt: row.last_seen_at,
  endedAt: row.ended_at,
  endReason: row.end_reason,
});

export class CloudStore {
  private readonly db: Database.Database;

  constructor(
    file: string,
    private readonly clock: Clock,
  ) {
    // The file holds password hashes and authenticator secrets: only its owner may read it
    // (SQLite gives its journal files the same mode).
    closeSync(openSync(file, "a", 0o600));
    chmodSync(file, 0o600);
    this.db = new Database(file);
    this.db.pragma("journal_mode = WAL");
    this.db.pragma("foreign_keys = ON");
    this.db.exec(SCHEMA);
    this.db.exec(TEAM_SCHEMA);
    this.teams = new TeamStore(this.db, clock);
    this.db.exec(REPORT_SCHEMA);
    this.reports = new ReportStore(this.db, clock);
    this.db.exec(DATA_SOURCE_SCHEMA);
    this.dataSources = new DataSourceStore(this.db, clock);
    this.db.exec(SHARE_SCHEMA);
    this.shares = new ShareStore(this.db, clock);
  }

  /** Cloud connections, team roles and shares. */
  readonly teams: TeamStore;

  /** Reports, each kept to its owner in one organisation. */
  readonly reports: ReportStore;
  readonly dataSources: DataSourceStore;
  readonly shares: ShareStore;

  close(): void {
    this.db.close();
  }

  /** Runs fn in one transaction: all of its writes or none. */
  atomically<T>(fn: () => T): T {
    return this.db.transaction(fn)();
  }

  reset(): void {
    this.atomically(() => {
      for (const table of TABLES) this.db.prepare(`DELETE FROM ${table}`).run();
    });
  }

  // Accounts

  /** Creates the user with an organisation of their own; null when the e-mail is taken. */
  createUser(user: NewUser): UserRecord | null {
    return this.atomically(() => {
      if (this.findUserByEmail(user.email)) return null;
      const now = this.clock.now();
      const id = newId();
      this.db
        .prepare(
          "INSERT INTO users (id, email, full_name, password_hash, email_verified, created_at) VALUES (?, ?, ?, ?, ?, ?)",
        )
        .run(id, user.email, user.fullName, user.passwordHash, user.emailVerified ? 1 : 0, now);
      const orgId = `org_${newId()}`;
      const name = user.accountType === "organization" && user.organizationName ? user.organizationName : user.fullName;
      this.db
        .prepare("INSERT INTO organizations (id, org_id, name, type, owner_id, created_at) VALUES (?, ?, ?, ?, ?, ?)")
        .run(newId(), orgId, name, user.accountType, id, now);
      this.db
        .prepare("INSERT INTO memberships (org_id, user_id, role, status) VALUES (?, ?, 'owner', 'active')")
        .run(orgId, id);
      return this.findUserById(id);
    });
  }

  findUserByEmail(email: string): UserRecord | null {
    const row = this.db.prepare("SELECT * FROM users WHERE email = ?").get(email);
    return row ? toUser(row) : null;
  }

  findUserById(id: string): UserRecord | null {
    const row = this.db.prepare("SELECT * FROM users WHERE id = ?").get(id);
    return row ? toUser(row) : null;
  }

  setPassword(userId: string, passwordHash: string): void {
    this.db.prepare("UPDATE users SET password_hash = ? WHERE id = ?").run(passwordHash, userId);
  }

  markEmailVerified(userId: string): void {
    this.db.prepare("UPDATE users SET email_verified = 1 WHERE id = ?").run(userId);
  }

  /** Makes the user a member of the organisation another user owns; false when that user owns none. */
  addMembership(userId: string, ownerId: string, role = "member"): boolean {
    const owned = this.db.prepare("SELECT org_id FROM organizations WHERE owner_id = ? ORDER BY created_at LIMIT 1").get(ownerId) as
      | { org_id: string }
      | undefined;
    if (!owned) return false;
    this.db
      .prepare("INSERT OR REPLACE INTO memberships (org_id, user_id, role, status) VALUES (?, ?, ?, 'active')")
      .run(owned.org_id, userId, role);
    return true;
  }

  organizationsOf(userId: string): { owned: Organization[]; member: Organization[] } {
    const rows = this.db
      .prepare(
        `SELECT o.id, o.org_id, o.name, o.type, m.role, m.status, u.full_name AS owner_name FROM memberships m
         JOIN organizations o ON o.org_id = m.org_id JOIN users u ON u.id = o.owner_id
         WHERE m.user_id = ? ORDER BY o.created_at, o.org_id`,
      )
      .all(userId) as any[];
    const orgs = rows.map((row) => ({
      _id: row.id,
      orgId: row.org_id,
      name: row.name,
      type: row.type,
      role: row.role,
      status: row.status,
      ownerName: row.owner_name,
    }));
    return { owned: orgs.filter((org) => org.role === "owner"), member: orgs.filter((org) => org.role !== "owner") };
  }

  // Second factor

  enableTwoFactor(userId: string, secret: string, backupCodeHashes: string[]): void {
    this.atomically(() => {
      this.db.prepare("UPDATE users SET totp_secret = ?, two_factor_enabled = 1, totp_last_step = NULL WHERE id = ?").run(secret, userId);
      this.replaceBackupCodes(userId, backupCodeHashes);
    });
  }

  /** Turns the second factor off: the secret and every backup code go. */
  disableTwoFactor(userId: string): void {
    this.atomically(() => {
      this.db.prepare("UPDATE users SET totp_secret = NULL, two_factor_enabled = 0, totp_last_step = NULL WHERE id = ?").run(userId);
      this.db.prepare("DELETE FROM backup_codes WHERE user_id = ?").run(userId);
    });
  }

  replaceBackupCodes(userId: string, backupCodeHashes: string[]): void {
    this.atomically(() => {
      this.db.prepare("DELETE FROM backup_codes WHERE user_id = ?").run(userId);
      const insert = this.db.prepare("INSERT INTO backup_codes (user_id, code_hash) VALUES (?, ?)");
      for (const hash of backupCodeHashes) insert.run(userId, hash);
    });
  }

  /** One unfinished setup per user: a new one replaces the old. */
  putEnrollment(userId: string, secret: string, expiresAt: number): void {
    this.db
      .prepare(
        `INSERT INTO two_factor_enrollments (user_id, secret, expires_at) VALUES (?, ?, ?)
         ON CONFLICT(user_id) DO UPDATE SET secret = excluded.secret, expires_at = excluded.expires_at`,
      )
      .run(userId, secret, expiresAt);
  }

  /** The user's unfinished setup when it has not expired. */
  enrollment(userId: string): EnrollmentRecord | null {
    const row = this.db
      .prepare("SELECT secret, expires_at FROM two_factor_enrollments WHERE user_id = ? AND expires_at > ?")
      .get(userId, this.clock.now()) as { secret: string; expires_at: number } | undefined;
    return row ? { secret: row.secret, expiresAt: row.expires_at } : null;
  }

  deleteEnrollment(userId: string): void {
    this.db.prepare("DELETE FROM two_factor_enrollments WHERE user_id = ?").run(userId);
  }

  /** Accepts a TOTP time step only once: true when it is later than the last one used. */
  spendTotpStep(userId: string, step: number): boolean {
    const result = this.db
      .prepare("UPDATE users SET totp_last_step = ? WHERE id = ? AND (totp_last_step IS NULL OR totp_last_step < ?)")
      .run(step, userId, step);
    return result.changes === 1;
  }

  /** Spends an unused backup code: true only the first time. */
  unusedBackupCodes(userId: string): number {
    return (this.db.prepare("SELECT COUNT(*) AS n FROM backup_codes WHERE user_id = ? AND used_at IS NULL").get(userId) as { n: number }).n;
  }

  spendBackupCode(userId: string, codeHash: string): boolean {
    const result = this.db
      .prepare("UPDATE backup_codes SET used_at = ? WHERE user_id = ? AND code_hash = ? AND used_at IS NULL")
      .run(this.clock.now(), userId, codeHash);
    return result.changes === 1;
  }

  // Provider identities

  findIdentity(provider: string, providerEmail: string): string | null {
    const row = this.db
      .prepare("SELECT user_id FROM identities WHERE provider = ? AND provider_email = ?")
      .get(provider, providerEmail) as { user_id: string } | undefined;
    return row?.user_id ?? null;
  }

  linkIdentity(provider: string, providerEmail: string, userId: string): void {
    this.db
      .prepare("INSERT OR REPLACE INTO identities (provider, provider_email, user_id, linked_at) VALUES (?, ?, ?, ?)")
      .run(provider, providerEmail, userId, this.clock.now());
  }

  identitiesOf(userId: string): IdentityRecord[] {
    return (this.db.prepare("SELECT provider, provider_email, linked_at FROM identities WHERE user_id = ? ORDER BY provider, linked_at").all(userId) as any[]).map(
      (row) => ({ provider: row.provider, providerEmail: row.provider_email, linkedAt: row.linked_at }),
    );
  }

  /** Removes the user's identities of a provider; false when there were none. */
  unlinkIdentities(userId: string, provider: string): boolean {
    return this.db.prepare("DELETE FROM identities WHERE user_id = ? AND provider = ?").run(userId, provider).changes > 0;
  }

  // Sessions and their refresh tokens

  createSession(userId: string, kind: string, platform: string, appVersion: string): SessionRecord {
    const now = this.clock.now();
    const id = newId();
    this.db
      .prepare("INSERT INTO sessions (id, user_id, kind, platform, app_version, created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .run(id, userId, kind, platform, appVersion, now, now);
    return this.findSession(id)!;
  }

  findSession(id: string): SessionRecord | null {
    const row = this.db.prepare("SELECT * FROM sessions WHERE id = ?").get(id);
    return row ? toSession(row) : null;
  }

  sessionsOf(userId: string): SessionRecord[] {
    return (this.db.prepare("SELECT * FROM sessions WHERE user_id = ? ORDER BY created_at, id").all(userId) as any[]).map(toSession);
  }

  touchSession(id: string): void {
    this.db.prepare("UPDATE sessions SET last_seen_at = ? WHERE id = ?").run(this.clock.now(), id);
  }

  endSession(id: string, reason: string): void {
    this.db.prepare("UPDATE sessions SET ended_at = ?, end_reason = ? WHERE id = ? AND ended_at IS NULL").run(this.clock.now(), reason, id);
  }

  /** Ends the user's open sessions (of one kind, when given, and except one); returns how many. */
  endSessionsOf(userId: string, reason: string, only?: { kind?: string; exceptId?: string }): number {
    const result = this.db
      .prepare(
        `UPDATE sessions SET ended_at = ?, end_reason = ?
         WHERE user_id = ? AND ended_at IS NULL AND (? IS NULL OR kind = ?) AND (? IS NULL OR id <> ?)`,
      )
      .run(this.clock.now(), reason, userId, only?.kind ?? null, only?.kind ?? null, only?.exceptId ?? null, only?.exceptId ?? null);
    return result.changes;
  }

  /** Retires every current refresh token of a session in favour of one new one. */
  rotateSessionTokens(sessionId: string, newHash: string): void {
    this.atomically(() => {
      this.db
        .prepare("UPDATE refresh_tokens SET replaced_at = ?, replaced_by = ? WHERE session_id = ? AND replaced_at IS NULL")
        .run(this.clock.now(), newHash, sessionId);
      this.addRefreshToken(newHash, sessionId);
    });
  }

  addRefreshToken(tokenHash: string, sessionId: string): void {
    this.db.prepare("INSERT INTO refresh_tokens (token_hash, session_id, issued_at) VALUES (?, ?, ?)").run(tokenHash, sessionId, this.clock.now());
  }

  findRefreshToken(tokenHash: string): RefreshTokenRecord | null {
    const row = this.db.prepare("SELECT * FROM refresh_tokens WHERE token_hash = ?").get(tokenHash) as any;
    return row
      ? { tokenHash: row.token_hash, sessionId: row.session_id, issuedAt: row.issued_at, replacedAt: row.replaced_at, replacedBy: row.replaced_by }
      : null;
  }

  /** The session's current refresh token (the one not yet replaced), if any. */
  currentRefreshToken(sessionId: string): RefreshTokenRecord | null {
    const row = this.db
      .prepare("SELECT token_hash FROM refresh_tokens WHERE session_id = ? AND replaced_at IS NULL ORDER BY issued_at DESC LIMIT 1")
      .get(sessionId) as { token_hash: string } | undefined;
    return row ? this.findRefreshToken(row.token_hash) : null;
  }

  /** Replaces a current refresh token by a new one; false when it was no longer current. */
  replaceRefreshToken(oldHash: string, newHash: string): boolean {
    return this.atomically(() => {
      const old = this.findRefreshToken(oldHash);
      if (!old) return false;
      const result = this.db
        .prepare("UPDATE refresh_tokens SET replaced_at = ?, replaced_by = ? WHERE token_hash = ? AND replaced_at IS NULL")
        .run(this.clock.now(), newHash, oldHash);
      if (result.changes !== 1) return false;
      this.addRefreshToken(newHash, old.sessionId);
      return true;
    });
  }

  // One-time tokens: codes, pending sign-ins, reset links

  putToken(purpose: string, tokenHash: string, userId: string | null, payload: unknown, expiresAt: number): void {
    this.db
      .prepare("INSERT INTO one_time_tokens (token_hash, purpose, user_id, payload, expires_at) VALUES (?, ?, ?, ?, ?)")
      .run(tokenHash, purpose, userId, JSON.stringify(payload ?? null), expiresAt);
  }

  /** The token when it exists for this purpose, is unused and has not expired; it stays usable. */
  peekToken<T>(purpose: string, tokenHash: string): OneTimeToken<T> | null {
    const row = this.db
      .prepare("SELECT * FROM one_time_tokens WHERE token_hash = ? AND purpose = ? AND used_at IS NULL AND expires_at > ?")
      .get(tokenHash, purpose, this.clock.now()) as any;
    return row ? { userId: row.user_id, payload: JSON.parse(row.payload) as T, expiresAt: row.expires_at } : null;
  }

  /** As peekToken, and spends it: a token is taken once. */
  takeToken<T>(purpose: string, tokenHash: string): OneTimeToken<T> | null {
    return this.atomically(() => {
      const token = this.peekToken<T>(purpose, tokenHash);
      if (!token) return null;
      this.db.prepare("UPDATE one_time_tokens SET used_at = ? WHERE token_hash = ?").run(this.clock.now(), tokenHash);
      return token;
    });
  }

  /** Spends every open token of a purpose that a user holds (older reset links after a reset). */
  spendTokensOf(userId: string, purpose: string): void {
    this.db
      .prepare("UPDATE one_time_tokens SET used_at = ? WHERE user_id = ? AND purpose = ? AND used_at IS NULL")
      .run(this.clock.now(), userId, purpose);
  }

  // Synced preferences and the security activity

  userSettings(userId: string): StoredSettings | null {
    const row = this.db.prepare("SELECT version, preferences FROM user_settings WHERE user_id = ?").get(userId) as any;
    return row ? { version: row.version, preferences: JSON.parse(row.preferences) } : null;
  }

  putUserSettings(userId: string, settings: StoredSettings): void {
    this.db
      .prepare(
        `INSERT INTO user_settings (user_id, version, preferences) VALUES (?, ?, ?)
         ON CONFLICT(user_id) DO UPDATE SET version = excluded.version, preferences = excluded.preferences`,
      )
      .run(userId, settings.version, JSON.stringify(settings.preferences));
  }

  addSecurityEvent(userId: string, type: string, metadata: Record<string, unknown>, userAgent: string, ipAddress: string): void {
    this.db
      .prepare("INSERT INTO security_events (user_id, type, metadata, user_agent, ip_address, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .run(userId, type, JSON.stringify(metadata), userAgent, ipAddress, this.clock.now());
  }

  securityEvents(userId: string, limit: number): SecurityEventRecord[] {
    return (this.db.prepare("SELECT * FROM security_events WHERE user_id = ? ORDER BY id DESC LIMIT ?").all(userId, limit) as any[]).map((row) => ({
      id: row.id,
      type: row.type,
      metadata: JSON.parse(row.metadata),
      userAgent: row.user_agent,
      ipAddress: row.ip_address,
      createdAt: row.created_at,
    }));
  }

  setFullName(userId: string, fullName: string): void {
    this.db.prepare("UPDATE users SET full_name = ? WHERE id = ?").run(fullName, userId);
  }

  // Outbox

  addMail(to: string, subject: string, body: string, link: string): Mail {
    const result = this.db
      .prepare("INSERT INTO outbox (to_address, subject, body, link, created_at) VALUES (?, ?, ?, ?, ?)")
      .run(to, subject, body, link, this.clock.now());
    return this.mail().find((mail) => mail.id === Number(result.lastInsertRowid))!;
  }

  mail(): Mail[] {
    return (this.db.prepare("SELECT * FROM outbox ORDER BY id").all() as any[]).map((row) => ({
      id: row.id,
      to: row.to_address,
      subject: row.subject,
      body: row.body,
      link: row.link,
      createdAt: this.clock.iso(row.created_at),
    }));
  }

  clearMail(): void {
    this.db.prepare("DELETE FROM outbox").run();
  }
}
