// Working in another organisation: the rail's switch (sessionStorage "org", then a reload),
// with the answer whether anything changed.
import type { Organization } from "../../../../state/authStore.ts";
import { switchOrganization as switchFromRail } from "../../../../state/profileMenu.ts";

export function switchOrganization(organization: Organization | null | undefined, currentId: string | null | undefined, reload?: () => void): boolean {
  if (!organization || organization.orgId === currentId) return false;
  if (reload) switchFromRail(organization, reload);
  else switchFromRail(organization);
  return true;
}
