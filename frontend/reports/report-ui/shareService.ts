// The report app's share service over the reports client. It never throws: every call
// answers {success, ...}. Its log lines name the call and whether it worked, never a
// share link, a share token or a password, since the front-end log reaches the log file.
import type { ReportsApiService } from "./reportsApi.ts";

export const SHARE_SERVICE_TEXTS = {
  logPrefix: "ShareService: ",
  usersRequired: "Users array is required for user sharing",
  emailsRequired: "EmailShares array is required for email sharing",
  unsupported: (type: unknown) => `Unsupported share type: ${String(type)}`,
  shareFailed: "Failed to share report",
  loadFailed: "Failed to load shares",
  publicStatusFailed: "Failed to check public share status",
  toggleFailed: "Failed to update public sharing",
  removeFailed: "Failed to remove access",
  permissionFailed: "Failed to update permission",
  membersFailed: "Failed to fetch team members",
} as const;

export type ShareRequest =
  | { type: "users"; users?: { userId: string; permission?: string }[] }
  | { type: "emails"; emailShares?: { email: string; permission?: string }[] }
  | { type: "public"; enabled?: boolean; permission?: string; expiresAt?: unknown }
  | { type: string; [key: string]: unknown };

type ShareApi = Pick<
  ReportsApiService,
  "shareWithUsers" | "shareWithEmails" | "getReportSharesEnhanced" | "getPublicShareStatus" | "togglePublicShare" | "removeShare" | "updateSharePermission" | "getTeamMembers"
>;

type Outcome = { success: boolean; error?: string; [key: string]: unknown };

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message) || (typeof error === "string" && error) || fallback;

function outcomeOf(reply: unknown, fallback: string): Outcome {
  const body = typeof reply === "object" && reply !== null ? (reply as Record<string, unknown>) : {};
  if (body.success === false) return { ...body, success: false, error: typeof body.error === "string" && body.error ? body.error : fallback };
  return { ...body, success: true };
}

export class ShareService {
  constructor(private readonly api: ShareApi) {}

  private log(call: string, detail: Record<string, unknown>) {
    console.info(`${SHARE_SERVICE_TEXTS.logPrefix}${call}`, detail);
  }

  /** Runs one call, logging only whether it worked and, on failure, the message. */
  private async run(call: string, detail: Record<string, unknown>, fallback: string, work: () => Promise<unknown>): Promise<Outcome> {
    this.log(call, detail);
    try {
      const outcome = outcomeOf(await work(), fallback);
      if (outcome.success) this.log(`${call} succeeded`, detail);
      else console.warn(`${SHARE_SERVICE_TEXTS.logPrefix}${call} failed`, { ...detail, error: outcome.error });
      return outcome;
    } catch (error) {
      const message = messageOf(error, fallback);
      console.warn(`${SHARE_SERVICE_TEXTS.logPrefix}${call} failed`, { ...detail, error: message });
      return { success: false, error: message };
    }
  }

  shareReport(reportId: string, request: ShareRequest): Promise<Outcome> {
    const type = request?.type;
    return this.run("shareReport", { reportId, type }, SHARE_SERVICE_TEXTS.shareFailed, async () => {
      if (type === "users") {
        const users = (request as { users?: unknown }).users;
        if (!Array.isArray(users)) throw new Error(SHARE_SERVICE_TEXTS.usersRequired);
        return this.api.shareWithUsers(reportId, users.map((user) => ({ userId: user.userId, permission: user.permission ?? "view" })));
      }
      if (type === "emails") {
        const shares = (request as { emailShares?: unknown }).emailShares;
        if (!Array.isArray(shares)) throw new Error(SHARE_SERVICE_TEXTS.emailsRequired);
        return this.api.shareWithEmails(reportId, shares.map((share) => ({ email: share.email, permission: share.permission ?? "view" })));
      }
      if (type === "public") {
        const { enabled, permission, expiresAt } = request as { enabled?: boolean; permission?: string; expiresAt?: unknown };
        return enabled ? this.api.togglePublicShare(reportId, true, permission ?? "view", expiresAt) : this.api.togglePublicShare(reportId, false);
      }
      throw new Error(SHARE_SERVICE_TEXTS.unsupported(type));
    });
  }

  loadReportShares(reportId: string) {
    return this.run("loadReportShares", { reportId }, SHARE_SERVICE_TEXTS.loadFailed, () => this.api.getReportSharesEnhanced(reportId));
  }

  getPublicShareStatus(reportId: string) {
    return this.run("getPublicShareStatus", { reportId }, SHARE_SERVICE_TEXTS.publicStatusFailed, () => this.api.getPublicShareStatus(reportId));
  }

  togglePublicShare(reportId: string, enabled: boolean, permission = "view", expiry?: unknown, password?: string | null) {
    const detail = { reportId, enabled, permission, expiry: expiry ?? null, password: password ? "present" : "absent" };
    return this.run("togglePublicShare", detail, SHARE_SERVICE_TEXTS.toggleFailed, () => this.api.togglePublicShare(reportId, enabled, permission, expiry, password));
  }

  removeShare(reportId: string, shareId: string) {
    return this.run("removeShare", { reportId, shareId }, SHARE_SERVICE_TEXTS.removeFailed, () => this.api.removeShare(reportId, shareId));
  }

  updateSharePermission(reportId: string, shareId: string, permission: string) {
    return this.run("updateSharePermission", { reportId, shareId, permission }, SHARE_SERVICE_TEXTS.permissionFailed, () =>
      this.api.updateSharePermission(reportId, shareId, permission),
    );
  }

  getOrganizationMembers(search = "", page = 1, limit = 50) {
    return this.run("getOrganizationMembers", { search, page, limit }, SHARE_SERVICE_TEXTS.membersFailed, () => this.api.getTeamMembers(search, page, limit));
  }
}

/** What the share dialog calls; the workspace hands it wrappers of its own. */
export type ShareCalls = Pick<
  ShareService,
  "shareReport" | "loadReportShares" | "getPublicShareStatus" | "togglePublicShare" | "removeShare" | "updateSharePermission" | "getOrganizationMembers"
>;
