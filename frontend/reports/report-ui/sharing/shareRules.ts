// The share dialog's rules, apart from its view: which addresses may be shared with, what a
// public link change sends, and the texts each refusal shows.
import { normalizeShare, type Share, type SharePermission } from "../shareList.ts";

export const SHARE_RULE_TEXTS = {
  noEmails: "Please enter at least one email address",
  invalidEmails: (bad: string[]) => `Invalid email(s): ${bad.join(", ")}`,
  repeatedEmails: "Duplicate email addresses found. Please remove duplicates.",
  noUsers: "Please select at least one user",
  onlySelf: "Cannot share with yourself. Please select other users.",
  shortPassword: "Password must be at least 4 characters",
  editNeedsPassword: "A password is required to enable edit on a public link",
} as const;

export const MIN_PUBLIC_PASSWORD = 4;

// A name, an at sign and a domain with a dot, no blanks anywhere.
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The addresses of the e-mail field: split at commas, trimmed, blanks dropped. */
export function parseEmails(text: string): string[] {
  return text.split(",").map((part) => part.trim()).filter((part) => part !== "");
}

/** Why the addresses cannot be shared with, or null when they can. */
export function emailShareProblem(addresses: readonly string[]): string | null {
  if (addresses.length === 0) return SHARE_RULE_TEXTS.noEmails;
  const bad = addresses.filter((address) => !EMAIL_PATTERN.test(address));
  if (bad.length > 0) return SHARE_RULE_TEXTS.invalidEmails(bad);
  const seen = new Set<string>();
  for (const address of addresses) {
    const key = address.toLowerCase();
    if (seen.has(key)) return SHARE_RULE_TEXTS.repeatedEmails;
    seen.add(key);
  }
  return null;
}

/** The typed addresses that already have an e-mail share, compared without case. */
export function alreadySharedAddresses(addresses: readonly string[], shares: readonly Share[]): string[] {
  const shared = new Set(shares.filter((share) => share.type === "email" && share.email).map((share) => share.email.toLowerCase()));
  return addresses.filter((address) => shared.has(address.toLowerCase()));
}

/** The warning over the e-mail field when some typed addresses are shared already. */
export function duplicateNotice(duplicates: readonly string[]) {
  const many = duplicates.length !== 1;
  return {
    title: `Duplicate email${many ? "s" : ""} detected`,
    text: `The following email${many ? "s are" : " is"} already shared: ${duplicates.join(", ")}`,
    hint: `Please remove the duplicate${many ? "s" : ""} or update permissions in the "Currently shared with" section below.`,
    remove: many ? "Remove duplicates" : "Remove duplicate",
  };
}

/** The field's text without the given addresses. */
export function withoutAddresses(text: string, remove: readonly string[]): string {
  const drop = new Set(remove.map((address) => address.toLowerCase()));
  return parseEmails(text).filter((address) => !drop.has(address.toLowerCase())).join(", ");
}

/** A member share request's problem: nothing chosen, or only the user's own entry. */
export function memberShareProblem(selected: readonly string[], selfIds: ReadonlySet<string>): string | null {
  if (selected.length === 0) return SHARE_RULE_TEXTS.noUsers;
  if (selected.every((id) => selfIds.has(id))) return SHARE_RULE_TEXTS.onlySelf;
  return null;
}

/** The shares of a share list reply, in whichever form it came. */
export function sharesOfReply(reply: unknown): Share[] {
  const body = (typeof reply === "object" && reply !== null ? reply : {}) as Record<string, unknown>;
  const data = (typeof body.data === "object" && body.data !== null ? body.data : {}) as Record<string, unknown>;
  const pick = (...lists: unknown[]) => lists.flatMap((list) => (Array.isArray(list) ? list : []));
  const raw = Array.isArray(data.shares)
    ? data.shares
    : Array.isArray(data.userShares) || Array.isArray(data.emailShares)
      ? pick(data.userShares, data.emailShares)
      : Array.isArray(body.userShares) || Array.isArray(body.emailShares)
        ? pick(body.userShares, body.emailShares)
        : pick(body.shares);
  return raw.map(normalizeShare).filter((share): share is Share => share !== null);
}

export interface PublicLinkChoice {
  enabling: boolean;
  protection: boolean;
  typedPassword: string;
  hasPassword: boolean;
  permission: SharePermission;
}

/** Whether the link may carry "edit": only behind a password, typed or already set. */
export function publicEditAllowed(choice: Pick<PublicLinkChoice, "protection" | "typedPassword" | "hasPassword">): boolean {
  return choice.protection && (choice.typedPassword !== "" || choice.hasPassword);
}

export type PublicLinkPlan =
  | { ok: false; error: string }
  | { ok: true; enabled: boolean; permission: SharePermission; password: string | null | undefined };

/** What a public link change sends, or why it is refused. */
export function planPublicLink(choice: PublicLinkChoice): PublicLinkPlan {
  const { enabling, protection, typedPassword, hasPassword } = choice;
  const typed = typedPassword.length;
  if (enabling && protection && ((typed > 0 && typed < MIN_PUBLIC_PASSWORD) || (!hasPassword && typed < MIN_PUBLIC_PASSWORD))) {
    return { ok: false, error: SHARE_RULE_TEXTS.shortPassword };
  }
  const password = protection && typed > 0 ? typedPassword : enabling && !protection && hasPassword ? null : undefined;
  const allowed = publicEditAllowed(choice);
  if (enabling && choice.permission === "edit" && !allowed) return { ok: false, error: SHARE_RULE_TEXTS.editNeedsPassword };
  return { ok: true, enabled: enabling, permission: choice.permission === "edit" && allowed ? "edit" : "view", password };
}
