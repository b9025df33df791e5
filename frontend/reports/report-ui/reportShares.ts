// The share and member views the report pages read, shaped from the service's replies.
// Missing names and e-mails get the fallbacks the share list shows.

type Loose = Record<string, unknown>;

export const SHARE_TEXTS = {
  unknownUser: "Unknown User",
  noEmail: "No email",
  externalUser: "External User",
  publicStatusFailed: "Failed to check public share status",
  toggleFailed: "Failed to update public sharing",
  toggleFailedLog: "Failed to toggle public share:",
  publicDisabled: "Public sharing disabled",
  membersFailedLog: "Failed to load team members:",
} as const;

export interface ShareEntry {
  id: unknown;
  name: string;
  email: string;
  permission: string;
  type: "user" | "email";
  sharedAt: unknown;
  sharedBy: unknown;
}

export interface PublicShareView {
  id: unknown;
  shareToken: unknown;
  shareUrl: unknown;
  permission: unknown;
  expiresAt: unknown;
  isActive: unknown;
  accessCount: number;
  sharedAt: unknown;
  hasPassword: boolean;
}

export interface EnhancedShares {
  shares: ShareEntry[];
  publicShare: PublicShareView | null;
  totalShares: number;
  hasPublicShare: boolean;
}

export interface TeamMember {
  id: unknown;
  name: unknown;
  email: unknown;
  role: unknown;
  avatar: unknown;
  isSelf: boolean;
  status: unknown;
}

const asObject = (value: unknown): Loose => (typeof value === "object" && value !== null ? (value as Loose) : {});
const text = (...values: unknown[]): string | undefined => values.find((v): v is string => typeof v === "string" && v !== "");
const list = (value: unknown): Loose[] => (Array.isArray(value) ? value.map(asObject) : []);

function userShare(share: Loose): ShareEntry {
  const target = asObject(share.targetUser);
  return {
    id: share._id ?? share.id,
    name: text(target.fullName, target.name, share.name) ?? SHARE_TEXTS.unknownUser,
    email: text(target.email, share.email) ?? SHARE_TEXTS.noEmail,
    permission: text(share.permission) ?? "view",
    type: "user",
    sharedAt: share.sharedAt,
    sharedBy: share.sharedBy,
  };
}

function emailShare(share: Loose): ShareEntry {
  const email = text(share.targetEmail, share.email);
  const local = email?.split("@")[0];
  return {
    id: share._id ?? share.id,
    name: local || SHARE_TEXTS.externalUser,
    email: email ?? SHARE_TEXTS.noEmail,
    permission: text(share.permission) ?? "view",
    type: "email",
    sharedAt: share.sharedAt,
    sharedBy: share.sharedBy,
  };
}

/** One list of a report's user and e-mail shares, and its public link if it has one. */
export function enhanceShares(reply: unknown): EnhancedShares {
  const data = asObject(asObject(reply).data);
  const publicShare = data.publicShare ? asObject(data.publicShare) : null;
  return {
    shares: [...list(data.userShares).map(userShare), ...list(data.emailShares).map(emailShare)],
    publicShare: publicShare
      ? {
          id: publicShare._id ?? publicShare.id,
          shareToken: publicShare.shareToken,
          shareUrl: data.publicShareUrl,
          permission: publicShare.permission,
          expiresAt: publicShare.expiresAt,
          isActive: publicShare.isActive,
          accessCount: typeof publicShare.accessCount === "number" ? publicShare.accessCount : 0,
          sharedAt: publicShare.sharedAt ?? publicShare.createdAt,
          hasPassword: publicShare.hasPassword === true,
        }
      : null,
    totalShares: typeof data.totalShares === "number" ? data.totalShares : 0,
    hasPublicShare: publicShare !== null,
  };
}

export function publicShareStatus(shares: EnhancedShares) {
  const share = shares.publicShare;
  return {
    hasPublicShare: shares.hasPublicShare,
    publicShare: share,
    publicUrl: share?.shareUrl,
    permission: share?.permission,
    expiresAt: share?.expiresAt,
    accessCount: share?.accessCount ?? 0,
    isActive: typeof share?.isActive === "boolean" ? share.isActive : false,
  };
}

/** What a public link change answers the share dialog. */
export function toggleOutcome(reply: unknown, enabled: boolean): unknown {
  const body = asObject(reply);
  if (body.success === true) {
    const data = asObject(body.data);
    if (enabled && data.shareUrl) return { success: true, data: { shareUrl: data.shareUrl, publicShare: data.publicShare } };
    if (!enabled) return { success: true, message: SHARE_TEXTS.publicDisabled };
  }
  return reply;
}

export function teamMember(member: unknown): TeamMember {
  const m = asObject(member);
  return {
    id: m.userId ?? m.id,
    name: m.fullName ?? m.name,
    email: m.email,
    role: m.role,
    avatar: m.avatar,
    isSelf: m.isSelf === true,
    status: m.status,
  };
}

export function teamMembersOf(reply: unknown) {
  const body = asObject(reply);
  const data = asObject(body.data);
  return { success: body.success !== false, members: list(data.members).map(teamMember), pagination: data.pagination };
}

export const failureText = (error: unknown, fallback: string): string => (error instanceof Error && error.message) || fallback;
