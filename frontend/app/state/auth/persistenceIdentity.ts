// Whose workspace the stored records are: the signed-in user, and as
// organisation the one the page session chose ("org") when the user belongs
// to it, else the account's selected one.
import type { PersistenceIdentity } from "../../shared/persistence/index.ts";

type Org = { orgId?: unknown } | null | undefined;

function text(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

function orgIdOfText(orgText: string | null): string | null {
  if (orgText === null) return null;
  try {
    const parsed: unknown = JSON.parse(orgText);
    return parsed && typeof parsed === "object" ? text((parsed as { orgId?: unknown }).orgId) : null;
  } catch {
    return null;
  }
}

export function sessionOrgText(): string | null {
  try {
    return sessionStorage.getItem("org");
  } catch {
    return null;
  }
}

/**
 * The identity of an auth record: null when nobody is signed in, undefined when
 * it cannot be told (the organisations are not known).
 */
export function identityFromAuthRecord(record: unknown, orgText: string | null = sessionOrgText()): PersistenceIdentity | null | undefined {
  if (record === null || typeof record !== "object") return null;
  const { user, organizations } = record as { user?: unknown; organizations?: unknown };
  if (user === null || typeof user !== "object") return null;
  const userId = text((user as { id?: unknown }).id);
  if (!userId) return null;
  if (organizations === null || typeof organizations !== "object") return undefined;
  const orgs = organizations as { owned?: Org; member?: unknown; selectedOrg?: Org };
  const chosen = orgIdOfText(orgText);
  const members = Array.isArray(orgs.member) ? (orgs.member as Org[]) : [];
  const belongs = chosen !== null && (text(orgs.owned?.orgId) === chosen || members.some((o) => text(o?.orgId) === chosen));
  return { userId, orgId: belongs ? chosen : text(orgs.selectedOrg?.orgId) };
}

/** The rule for legacy entries: the "auth-store" entry, bare or as a saved store with `state`. */
export function legacyIdentity(entries: Record<string, unknown>): PersistenceIdentity | null {
  const raw = entries["auth-store"];
  const state = raw && typeof raw === "object" && "state" in raw ? (raw as { state: unknown }).state : raw;
  return identityFromAuthRecord(state) ?? null;
}
