import type Database from "better-sqlite3";
import type { Clock } from "./clock.js";
import { newId } from "./secrets.js";

// Storage of report shares: with an organisation member, with an e-mail address, or the one
// public link of a report. A public link's password is kept only as its salted hash.
export const SHARE_SCHEMA = `
CREATE TABLE IF NOT EXISTS report_shares (
  id TEXT PRIMARY KEY,
  report_id TEXT NOT NULL REFERENCES reports(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('user', 'email', 'public')),
  target_user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  target_email TEXT,
  permission TEXT NOT NULL,
  share_token TEXT,
  password_hash TEXT,
  expires_at INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1,
  access_count INTEGER NOT NULL DEFAULT 0,
  shared_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS report_shares_user ON report_shares (report_id, target_user_id) WHERE kind = 'user';
CREATE UNIQUE INDEX IF NOT EXISTS report_shares_email ON report_shares (report_id, target_email) WHERE kind = 'email';
CREATE UNIQUE INDEX IF NOT EXISTS report_shares_public ON report_shares (report_id) WHERE kind = 'public';
`;

export const SHARE_TABLES = ["report_shares"];

export type ShareKind = "user" | "email" | "public";

export interface ReportShare {
  id: string;
  reportId: string;
  kind: ShareKind;
  targetUserId: string | null;
  /** Lower-cased, so one address is one share. */
  targetEmail: string | null;
  permission: "view" | "edit";
  shareToken: string | null;
  passwordHash: string | null;
  expiresAt: number | null;
  isActive: boolean;
  accessCount: number;
  sharedBy: string;
  createdAt: number;
  updatedAt: number;
}

/* eslint-disable @typescript-eslint/no-explicit-any */
const toShare = (row: any): ReportShare => ({
  id: row.id,
  reportId: row.report_id,
  kind: row.kind,
  targetUserId: row.target_user_id,
  targetEmail: row.target_email,
  permission: row.permission,
  shareToken: row.share_token,
  passwordHash: row.password_hash,
  expiresAt: row.expires_at,
  isActive: row.is_active === 1,
  accessCount: row.access_count,
  sharedBy: row.shared_by,
  createdAt: row.created_at,
  updatedAt: row.updated_at,
});

export class ShareStore {
  constructor(
    private readonly db: Database.Database,
    private readonly clock: Clock,
  ) {}

  of(reportId: string): ReportShare[] {
    return this.db.prepare("SELECT * FROM report_shares WHERE report_id = ? ORDER BY created_at, id").all(reportId).map(toShare);
  }

  find(reportId: string, id: string): ReportShare | null {
    const row = this.db.prepare("SELECT * FROM report_shares WHERE report_id = ? AND id = ?").get(reportId, id);
    return row ? toShare(row) : null;
  }

  /** A member or e-mail share; sharing again with the same target changes its permission. */
  grant(reportId: string, kind: "user" | "email", target: string, permission: string, sharedBy: string): ReportShare {
    const column = kind === "user" ? "target_user_id" : "target_email";
    const existing = this.db.prepare(`SELECT id FROM report_shares WHERE report_id = ? AND kind = ? AND ${column} = ?`).get(reportId, kind, target) as any;
    const now = this.clock.now();
    if (existing) {
      this.db.prepare("UPDATE report_shares SET permission = ?, updated_at = ? WHERE id = ?").run(permission, now, existing.id);
      return this.find(reportId, existing.id)!;
    }
    const id = newId();
    this.db
      .prepare(`INSERT INTO report_shares (id, report_id, kind, ${column}, permission, shared_by, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)`)
      .run(id, reportId, kind, target, permission, sharedBy, now, now);
    return this.find(reportId, id)!;
  }

  publicShare(reportId: string): ReportShare | null {
    const row = this.db.prepare("SELECT * FROM report_shares WHERE report_id = ? AND kind = 'public'").get(reportId);
    return row ? toShare(row) : null;
  }

  /** Creates or changes the report's public link; the token stays the same across changes. */
  savePublic(reportId: string, fields: { permission: string; expiresAt: number | null; passwordHash: string | null; isActive: boolean; token: string }, sharedBy: string): ReportShare {
    const now = this.clock.now();
    const existing = this.publicShare(reportId);
    if (existing) {
      this.db
        .prepare("UPDATE report_shares SET permission = ?, expires_at = ?, password_hash = ?, is_active = ?, updated_at = ? WHERE id = ?")
        .run(fields.permission, fields.expiresAt, fields.passwordHash, fields.isActive ? 1 : 0, now, existing.id);
      return this.find(reportId, existing.id)!;
    }
    const id = newId();
    this.db
      .prepare(
        `INSERT INTO report_shares (id, report_id, kind, permission, share_token, password_hash, expires_at, is_active, shared_by, created_at, updated_at)
         VALUES (?, ?, 'public', ?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(id, reportId, fields.permission, fields.token, fields.passwordHash, fields.expiresAt, fields.isActive ? 1 : 0, sharedBy, now, now);
    return this.find(reportId, id)!;
  }

  setPermission(reportId: string, id: string, permission: string): ReportShare | null {
    this.db.prepare("UPDATE report_shares SET permission = ?, updated_at = ? WHERE report_id = ? AND id = ?").run(permission, this.clock.now(), reportId, id);
    return this.find(reportId, id);
  }

  remove(reportId: string, id: string): boolean {
    return this.db.prepare("DELETE FROM report_shares WHERE report_id = ? AND id = ?").run(reportId, id).changes === 1;
  }

  /** The member and address shares held by the user, the stronger one per report. */
  heldBy(userId: string, email: string): ReportShare[] {
    const rows = this.db
      .prepare("SELECT * FROM report_shares WHERE (kind = 'user' AND target_user_id = ?) OR (kind = 'email' AND target_email = ?) ORDER BY created_at, id")
      .all(userId, email.toLowerCase())
      .map(toShare);
    const strongest = new Map<string, ReportShare>();
    for (const share of rows) {
      const known = strongest.get(share.reportId);
      if (!known || (known.permission === "view" && share.permission === "edit")) strongest.set(share.reportId, share);
    }
    return [...strongest.values()];
  }

  /** Whether the user holds a member share, or a share to their address, of the report. */
  isGrantee(reportId: string, userId: string, email: string): boolean {
    return (
      this.db
        .prepare("SELECT 1 FROM report_shares WHERE report_id = ? AND ((kind = 'user' AND target_user_id = ?) OR (kind = 'email' AND target_email = ?))")
        .get(reportId, userId, email.toLowerCase()) !== undefined
    );
  }
}
