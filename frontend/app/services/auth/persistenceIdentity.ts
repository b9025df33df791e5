// Whose workspace the stored records are: the signed-in user, and as
// organisation the one the page session chose ("org") when the user belongs
// to it, else the account's selected one.
import type { PersistenceIdentity } from "../../stores/persistence/index.ts";

type Org = { orgId?: unknown } | null | undefined;

interface AuthState {
  user?: { id?: unknown } | null;
  organizations?: { owned?: Org; member?: Org[]; selectedOrg?: Org } | null;
}

function text(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

function sessionOrgId(): string | null {
  try {
    const parsed: unknown = JSON.parse(sessionStorage.getItem("org") ?? "null");
    return parsed && typeof parsed === "object" ? text((parsed as { orgId?: unknown }).orgId) : null;
  } catch {
    return null;
  }
}

export function identityFromAuthState(state: AuthState | null | undefined, chosenOrgId = sessionOrgId()): PersistenceIdentity | null {
  const userId = text(state?.user?.id);
  if (!userId) return null;
  const orgs = state?.organizations;
  const belongs =
    chosenOrgId !== null &&
    (text(orgs?.owned?.orgId) === chosenOrgId || (orgs?.member ?? []).some((o) => text(o?.orgId) === chosenOrgId));
  return { userId, orgId: belongs ? chosenOrgId : text(orgs?.selectedOrg?.orgId) };
}

/** The rule for legacy entries: the "auth-store" entry, bare or as a saved store with `state`. */
export function legacyIdentity(entries: Record<string, unknown>): PersistenceIdentity | null {
  const raw = entries["auth-store"];
  const state = raw && typeof raw === "object" && "state" in raw ? (raw as { state: unknown }).state : raw;
  return identityFromAuthState(state as AuthState | null);
}
