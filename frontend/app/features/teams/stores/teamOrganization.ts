// What the team stores ask of the signed-in account: the selected organisation and whether the
// user owns it. The servers decide again; these only spare a request that would be refused.
import { useAuthStore } from "../../../state/authStore.ts";

export const NO_ORGANIZATION = "No organization selected";

export function selectedOrganizationId(): string | null {
  return useAuthStore.getState().organizations?.selectedOrg?.orgId ?? null;
}

export function requireOrganization(): string {
  const orgId = selectedOrganizationId();
  if (!orgId) throw new Error(NO_ORGANIZATION);
  return orgId;
}

export function isOrganizationOwner(): boolean {
  const organizations = useAuthStore.getState().organizations;
  const selected = organizations?.selectedOrg?.orgId;
  return Boolean(selected) && selected === organizations?.owned?.orgId;
}

export function signedInUserId(): string | null {
  const user = useAuthStore.getState().user as { id?: string; _id?: string } | null;
  return user?.id ?? user?._id ?? null;
}

export const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);
