import type Database from "better-sqlite3";
import type { Clock } from "./clock.js";
import { newId } from "./secrets.js";

// Storage of reports: one row per report, its document (blocks, layout, attached data
// sources) kept as JSON text beside the columns that scope it.
export const REPORT_SCHEMA = `
CREATE TABLE IF NOT EXISTS reports (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(org_id),
  owner_id TEXT NOT NULL REFERENCES users(id),
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  document TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS reports_by_owner ON reports (org_id, owner_id, updated_at);
`;

export const REPORT_TABLES = ["reports"];

export interface StoredReport {
  id: string;
  orgId: string;
  ownerId: string;
  name: string;
  description: string;
  document: Record<string, unknown>;
  createdAt: number;
  updatedAt: number;
}

/* eslint-disable @typescript-eslint/no-explicit-any */
const toReport = (row: any): StoredReport => ({
  id: row.id,
  orgId: row.org_id,
  ownerId: row.owner_id,
  name: row.name,
  description: row.description,
  document: JSON.parse(row.document),
  createdAt: row.created_at,
  updatedAt: row.updated_at,
});

export class ReportStore {
  constructor(
    private readonly db: Database.Database,
    private readonly clock: Clock,
  ) {}

  create(orgId: string, ownerId: string, name: string, description: string, document: Record<string, unknown>): StoredReport {
    const now = this.clock.now();
    const id = newId();
    this.db
      .prepare("INSERT INTO reports (id, org_id, owner_id, name, description, document, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .run(id, orgId, ownerId, name, description, JSON.stringify(document), now, now);
    return this.find(orgId, ownerId, id)!;
  }

  /** The owner's report in that organisation; null for anyone else's. */
  find(orgId: string, ownerId: string, id: string): StoredReport | null {
    const row = this.db.prepare("SELECT * FROM reports WHERE id = ? AND org_id = ? AND owner_id = ?").get(id, orgId, ownerId);
    return row ? toReport(row) : null;
  }

  /** The report whoever owns it: only for callers already granted it. */
  byId(id: string): StoredReport | null {
    const row = this.db.prepare("SELECT * FROM reports WHERE id = ?").get(id);
    return row ? toReport(row) : null;
  }

  /** A page of the owner's reports, newest change first. */
  page(orgId: string, ownerId: string, offset: number, limit: number): { reports: StoredReport[]; total: number } {
    const total = (this.db.prepare("SELECT COUNT(*) AS n FROM reports WHERE org_id = ? AND owner_id = ?").get(orgId, ownerId) as { n: number }).n;
    const rows = this.db
      .prepare("SELECT * FROM reports WHERE org_id = ? AND owner_id = ? ORDER BY updated_at DESC, id LIMIT ? OFFSET ?")
      .all(orgId, ownerId, limit, offset);
    return { reports: rows.map(toReport), total };
  }

  /** Every report of the organisation, whoever owns it. */
  inOrganization(orgId: string): StoredReport[] {
    return this.db.prepare("SELECT * FROM reports WHERE org_id = ?").all(orgId).map(toReport);
  }

  update(report: StoredReport): StoredReport {
    this.db
      .prepare("UPDATE reports SET name = ?, description = ?, document = ?, updated_at = ? WHERE id = ? AND org_id = ? AND owner_id = ?")
      .run(report.name, report.description, JSON.stringify(report.document), this.clock.now(), report.id, report.orgId, report.ownerId);
    return this.find(report.orgId, report.ownerId, report.id)!;
  }

  remove(orgId: string, ownerId: string, id: string): boolean {
    return this.db.prepare("DELETE FROM reports WHERE id = ? AND org_id = ? AND owner_id = ?").run(id, orgId, ownerId).changes === 1;
  }
}
