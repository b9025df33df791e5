import { ApiError, validationError } from "./envelope.js";
import { type ReportCaller, TEXTS as REPORT_TEXTS } from "./reports.js";
import type { ReportShare } from "./share-store.js";
import type { StoredReport } from "./report-store.js";
import { hashPassword, newToken } from "./secrets.js";
import type { CloudStore } from "./store.js";
import { email as checkedEmail, type Body } from "./validation.js";

// Sharing a report: only its owner changes who may read it. Members must be active in the
// report's organisation; a public link's password is kept as a salted scrypt hash and never
// answered.
export const SHARE_TEXTS = {
  users: "Users array is required for user sharing",
  emails: "EmailShares array is required for email sharing",
  notMember: "The user is not a member of this organization",
  self: "Cannot share with yourself",
  permission: "permission must be \"view\" or \"edit\"",
  passwordShort: "Password must be at least 4 characters",
  editNeedsPassword: "A public link allows editing only with a password",
  expiresAt: "expiresAt must be a date",
  shareNotFound: "Share not found",
} as const;

export const PUBLIC_PASSWORD_MIN = 4;
const PERMISSIONS = new Set(["view", "edit"]);

function permission(value: unknown, field = "permission"): "view" | "edit" {
  if (value === undefined || value === null) return "view";
  if (typeof value !== "string" || !PERMISSIONS.has(value)) throw validationError(SHARE_TEXTS.permission, field);
  return value as "view" | "edit";
}

function entries(value: unknown, message: string): Body[] {
  if (!Array.isArray(value) || value.length === 0 || value.some((entry) => typeof entry !== "object" || entry === null)) throw validationError(message);
  return value as Body[];
}

/** An expiry as epoch seconds (what the report app sends) or a date text. */
function expiry(value: unknown): number | null {
  if (value === undefined || value === null || value === "") return null;
  const ms = typeof value === "number" ? value * 1000 : typeof value === "string" ? Date.parse(value) : NaN;
  if (!Number.isFinite(ms)) throw validationError(SHARE_TEXTS.expiresAt, "expiresAt");
  return ms;
}

export class Shares {
  constructor(
    private readonly store: CloudStore,
    private readonly iso: (ms: number) => string,
    private readonly origin: () => string,
  ) {}

  private owned(caller: ReportCaller, reportId: string): StoredReport {
    const report = this.store.reports.find(caller.orgId, caller.userId, reportId);
    if (!report) throw new ApiError(404, REPORT_TEXTS.notFound, "NOT_FOUND");
    return report;
  }

  shareUrl(share: ReportShare): string {
    return `${this.origin()}/reports/viewer?share=${encodeURIComponent(share.shareToken ?? "")}`;
  }

  shareWithUsers(caller: ReportCaller, reportId: string, input: Body) {
    const users = entries(input.users, SHARE_TEXTS.users).map((entry) => ({ userId: entry.userId, permission: permission(entry.permission) }));
    return this.store.atomically(() => {
      const report = this.owned(caller, reportId);
      for (const { userId } of users) {
        if (typeof userId !== "string" || !userId) throw validationError(SHARE_TEXTS.users, "userId");
        if (userId === caller.userId) throw validationError(SHARE_TEXTS.self, "userId");
        const membership = this.store.teams.membership(report.orgId, userId);
        if (!membership || membership.status !== "active") throw new ApiError(400, SHARE_TEXTS.notMember, "RECIPIENT_NOT_MEMBER", "userId");
      }
      return { shares: users.map(({ userId, permission }) => this.userShareView(this.store.shares.grant(report.id, "user", userId as string, permission, caller.userId))) };
    });
  }

  shareWithEmails(caller: ReportCaller, reportId: string, input: Body) {
    const shares = entries(input.emailShares, SHARE_TEXTS.emails).map((entry) => ({ email: checkedEmail(entry).toLowerCase(), permission: permission(entry.permission) }));
    return this.store.atomically(() => {
      const report = this.owned(caller, reportId);
      return { shares: shares.map(({ email, permission }) => this.emailShareView(this.store.shares.grant(report.id, "email", email, permission, caller.userId))) };
    });
  }

  /** {enabled, permission, expiresAt, password}: a password left out keeps the current one, null removes it. */
  async setPublic(caller: ReportCaller, reportId: string, input: Body) {
    const report = this.owned(caller, reportId);
    const enabled = input.enabled === true;
    const password = input.password;
    if (password !== undefined && password !== null && (typeof password !== "string" || password.length < PUBLIC_PASSWORD_MIN)) {
      throw validationError(SHARE_TEXTS.passwordShort, "password");
    }
    const wanted = permission(input.permission);
    const expiresAt = expiry(input.expiresAt);
    // Hashing is slow; it runs before the write so the transaction stays short.
    const newHash = typeof password === "string" ? await hashPassword(password) : null;
    const share = this.store.atomically(() => {
      const current = this.store.shares.publicShare(report.id);
      if (!enabled && !current) return null;
      const passwordHash = password === undefined ? (current?.passwordHash ?? null) : newHash;
      if (enabled && wanted === "edit" && !passwordHash) throw validationError(SHARE_TEXTS.editNeedsPassword, "permission");
      return this.store.shares.savePublic(
        report.id,
        enabled
          ? { permission: wanted, expiresAt, passwordHash, isActive: true, token: current?.shareToken ?? newToken() }
          : { ...current!, isActive: false, token: current!.shareToken! },
        caller.userId,
      );
    });
    if (!enabled || !share) return { enabled: false };
    return { shareUrl: this.shareUrl(share), publicShare: this.publicShareView(share) };
  }

  list(caller: ReportCaller, reportId: string) {
    const report = this.owned(caller, reportId);
    const shares = this.store.shares.of(report.id);
    const publicShare = shares.find((share) => share.kind === "public" && share.isActive) ?? null;
    const userShares = shares.filter((share) => share.kind === "user").map((share) => this.userShareView(share));
    const emailShares = shares.filter((share) => share.kind === "email").map((share) => this.emailShareView(share));
    return {
      userShares,
      emailShares,
      publicShare: publicShare ? this.publicShareView(publicShare) : null,
      publicShareUrl: publicShare ? this.shareUrl(publicShare) : null,
      totalShares: userShares.length + emailShares.length,
    };
  }

  remove(caller: ReportCaller, reportId: string, shareId: string): void {
    const report = this.owned(caller, reportId);
    if (!this.store.shares.remove(report.id, shareId)) throw new ApiError(404, SHARE_TEXTS.shareNotFound, "NOT_FOUND");
  }

  setPermission(caller: ReportCaller, reportId: string, shareId: string, input: Body) {
    const wanted = permission(input.permission);
    return this.store.atomically(() => {
      const report = this.owned(caller, reportId);
      const share = this.store.shares.find(report.id, shareId);
      if (!share) throw new ApiError(404, SHARE_TEXTS.shareNotFound, "NOT_FOUND");
      if (share.kind === "public" && wanted === "edit" && !share.passwordHash) throw validationError(SHARE_TEXTS.editNeedsPassword, "permission");
      return this.view(this.store.shares.setPermission(report.id, shareId, wanted)!);
    });
  }

  private common(share: ReportShare) {
    return { _id: share.id, id: share.id, permission: share.permission, sharedAt: this.iso(share.createdAt), sharedBy: share.sharedBy, updatedAt: this.iso(share.updatedAt) };
  }

  private userShareView(share: ReportShare) {
    const user = share.targetUserId ? this.store.findUserById(share.targetUserId) : null;
    return { ...this.common(share), shareType: "user", targetUser: user ? { _id: user.id, fullName: user.fullName, email: user.email } : null };
  }

  private emailShareView(share: ReportShare) {
    return { ...this.common(share), shareType: "email", targetEmail: share.targetEmail };
  }

  private publicShareView(share: ReportShare) {
    return {
      ...this.common(share),
      shareType: "public",
      shareToken: share.shareToken,
      expiresAt: share.expiresAt === null ? null : this.iso(share.expiresAt),
      isActive: share.isActive,
      accessCount: share.accessCount,
      hasPassword: share.passwordHash !== null,
    };
  }

  private view(share: ReportShare) {
    return share.kind === "user" ? this.userShareView(share) : share.kind === "email" ? this.emailShareView(share) : this.publicShareView(share);
  }
}
