import { useAuthStore, type Organization } from "../../../../state/authStore.ts";
import { LoadError } from "../kit/LoadError.tsx";
import { Pill } from "../kit/Pill.tsx";
import { SectionCard } from "../kit/SectionCard.tsx";
import { SettingRow } from "../kit/SettingRow.tsx";
import { SkeletonRows } from "../kit/SkeletonRows.tsx";
import { EmptyState } from "../kit/EmptyState.tsx";
import { settingsNavGuard } from "../settingsNavGuard.ts";
import { switchOrganization } from "./switchOrganization.ts";

export interface ActiveOrganization {
  orgId: string;
  name: string;
  role?: string;
  ownerName?: string;
}

/** The organisation worked in: the selected one, with the profile's facts when the profile was read in it. */
export function activeOrganization(user: Record<string, unknown> | null, selected: Organization | null | undefined): ActiveOrganization | null {
  const raw = user?.activeOrganization;
  const fromProfile = raw && typeof raw === "object" && typeof (raw as ActiveOrganization).orgId === "string" ? (raw as ActiveOrganization) : null;
  if (fromProfile && (!selected || fromProfile.orgId === selected.orgId)) return fromProfile;
  if (!selected) return null;
  return {
    orgId: selected.orgId,
    name: selected.name,
    ...(selected.role ? { role: selected.role } : {}),
    ...(selected.ownerName ? { ownerName: selected.ownerName } : {}),
  };
}

export function organizationChoices(owned: Organization | null | undefined, member: Organization[] | undefined): Organization[] {
  return [...(owned ? [owned] : []), ...(member ?? []).filter((org) => org.orgId !== owned?.orgId)];
}

export function OrganizationPage() {
  const user = useAuthStore((s) => s.user);
  const error = useAuthStore((s) => s.error);
  const loading = useAuthStore((s) => s.loading);
  const organizations = useAuthStore((s) => s.organizations);
  if (!user) {
    if (error && !loading) return <LoadError title="Couldn't load your organization" message={error} onRetry={() => void useAuthStore.getState().fetchUserProfile()} />;
    return <SkeletonRows label="Loading organization" />;
  }
  const active = activeOrganization(user, organizations?.selectedOrg);
  const choices = organizationChoices(organizations?.owned, organizations?.member);
  const owner = active?.role === "owner";
  const choose = (orgId: string) => {
    const target = choices.find((org) => org.orgId === orgId);
    if (!target || target.orgId === active?.orgId) return;
    settingsNavGuard().request({ kind: "action", label: `Switch to ${target.name}`, run: () => void switchOrganization(target, active?.orgId) });
  };
  return (
    <>
      <SectionCard title="Active organization">
        {active ? (
          <dl className="tw-definitions">
            <dt>Organization</dt>
            <dd>
              {active.name}
              <small>{`ID ${active.orgId}`}</small>
            </dd>
            <dt>Your role</dt>
            <dd>{owner ? <Pill tone="info">Owner</Pill> : <Pill>Member</Pill>}</dd>
            <dt>Owner</dt>
            <dd>{owner ? "You" : active.ownerName || "Not available"}</dd>
          </dl>
        ) : (
          <EmptyState
            title="No active organization"
            description="You’re not using Tarnwick in an organization right now. If you’ve been invited, accept the invitation from your email and then switch to it below."
          />
        )}
      </SectionCard>
      <SectionCard title="Switch organization">
        {choices.length < 2 ? (
          <EmptyState title="You belong to one organization" description="When someone invites you to their organization and you accept, you can switch to it here." />
        ) : (
          <SettingRow
            label="Organization"
            description="Connections and shared resources follow the organization you work in."
            takesEffect="Immediately — Tarnwick reloads in the selected organization"
            control={
              <select aria-label="Organization" value={active?.orgId ?? ""} onChange={(event) => choose(event.target.value)}>
                <option value="" disabled>
                  Choose an organization
                </option>
                {organizations?.owned ? (
                  <optgroup label="Yours">
                    <option value={organizations.owned.orgId}>{organizations.owned.name}</option>
                  </optgroup>
                ) : null}
                <optgroup label="Member of">
                  {choices
                    .filter((org) => org.orgId !== organizations?.owned?.orgId)
                    .map((org) => (
                      <option key={org.orgId} value={org.orgId}>
                        {org.name}
                      </option>
                    ))}
                </optgroup>
              </select>
            }
          />
        )}
      </SectionCard>
    </>
  );
}
