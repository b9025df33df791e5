// The share dialog's view of a report's shares: one shape for member and e-mail shares,
// whatever form the service answered them in.

export type SharePermission = "view" | "edit";

export interface Share {
  id: string;
  name: string;
  email: string;
  permission: SharePermission;
  type: "user" | "email";
  sharedAt: unknown;
  sharedBy: unknown;
}

export const SHARE_LIST_TEXTS = {
  unexpectedPermission: "[ShareModal] unexpected share permission, coercing to \"view\":",
  unknownUser: "Unknown User",
  externalUser: "External User",
} as const;

type Loose = Record<string, unknown>;
const asObject = (value: unknown): Loose => (typeof value === "object" && value !== null ? (value as Loose) : {});
const text = (...values: unknown[]): string | undefined => values.find((v): v is string => typeof v === "string" && v !== "");

/** "edit" stays "edit"; anything else is "view", and a value other than "view" or none is logged. */
export function coercePermission(value: unknown): SharePermission {
  if (value === "edit") return "edit";
  if (value !== "view" && value !== undefined && value !== null) console.warn(SHARE_LIST_TEXTS.unexpectedPermission, value);
  return "view";
}

/** One share entry in the dialog's shape; null for an entry without an id. */
export function normalizeShare(entry: unknown): Share | null {
  const share = asObject(entry);
  const id = text(share.id, share._id);
  if (!id) return null;
  const target = share.targetUser === undefined || share.targetUser === null ? null : asObject(share.targetUser);
  const declared = text(share.type, share.shareType);
  const type = declared === "email" || (!declared && share.targetEmail !== undefined && target === null) ? "email" : "user";
  const email = text(share.email, target?.email, share.targetEmail) ?? "";
  const local = email.includes("@") ? email.split("@")[0] : "";
  const name = text(share.name, target?.fullName, target?.name, local) ?? (type === "email" ? SHARE_LIST_TEXTS.externalUser : SHARE_LIST_TEXTS.unknownUser);
  return { id, name, email, permission: coercePermission(share.permission), type, sharedAt: share.sharedAt, sharedBy: share.sharedBy };
}

/** The existing list with same-id entries replaced, then the new entries it did not have. */
export function mergeShares(existing: Share[], added: Share[]): Share[] {
  const byId = new Map(added.map((share) => [share.id, share]));
  const merged = existing.map((share) => byId.get(share.id) ?? share);
  const present = new Set(existing.map((share) => share.id));
  return [...merged, ...added.filter((share) => !present.has(share.id))];
}
