// The profile menu's data: who is signed in and the organisations to switch between.
import { getSelectedOrganization } from "../shared/localBackend/index.ts";

import type { Organization, UserProfile } from "./authStore.ts";

export type { Organization };

export interface ProfileOrganizations {
  owned: Organization | null;
  member: Organization[];
}

export function initialsOf(name: string, email: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length >= 2) return `${words[0]![0]}${words[words.length - 1]![0]}`.toUpperCase();
  if (words.length === 1) return words[0]!.slice(0, 2).toUpperCase();
  return email.slice(0, 2).toUpperCase();
}

/** Name and e-mail for the profile menu, from the signed-in profile (localStorage "user" holds only the id). */
export function profileUser(user: UserProfile | null): { name: string; email: string } {
  const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
  const name = text(user?.fullName) || text(user?.name) || [text(user?.firstName), text(user?.lastName)].filter(Boolean).join(" ");
  return { name, email: text(user?.email) };
}

export function selectedOrgId(): string | null {
  const org = getSelectedOrganization();
  return typeof org?.orgId === "string" ? org.orgId : null;
}

/** Stores the chosen organisation for this page session and reloads; the current one does nothing. */
export function switchOrganization(org: Organization, reload: () => void = () => location.reload()): void {
  if (org.orgId === selectedOrgId()) return;
  sessionStorage.setItem("org", JSON.stringify(org));
  reload();
}
