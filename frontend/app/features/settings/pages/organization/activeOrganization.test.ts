import { describe, expect, it } from "vitest";
import type { Organization } from "../../../../state/authStore.ts";
import { activeOrganization } from "./OrganizationPage.tsx";

const hopper: Organization = { _id: "h", orgId: "org-h", name: "Hopper Labs", type: "organization", ownerName: "Grace" };
const own: Organization = { _id: "o", orgId: "org-o", name: "Ada", type: "individual", role: "owner", ownerName: "Ada" };
const readIn = (org: Organization, role: string) => ({ activeOrganization: { orgId: org.orgId, name: org.name, role, ownerName: org.ownerName } });

describe("activeOrganization", () => {
  it.each<[string, Record<string, unknown> | null, Organization | null, object | null]>([
    ["the profile read in the selected organisation", readIn(hopper, "member"), hopper, { orgId: "org-h", name: "Hopper Labs", role: "member", ownerName: "Grace" }],
    ["the selected one, with its owner, when the profile was read elsewhere", readIn(own, "owner"), hopper, { orgId: "org-h", name: "Hopper Labs", ownerName: "Grace" }],
    ["the profile's when none is selected", readIn(own, "owner"), null, { orgId: "org-o", name: "Ada", role: "owner", ownerName: "Ada" }],
    ["the selected one from an older profile that names only an id", { activeOrganization: "org-o" }, own, { orgId: "org-o", name: "Ada", role: "owner", ownerName: "Ada" }],
    ["none", { activeOrganization: null }, null, null],
  ])("%s", (_name, user, selected, expected) => {
    expect(activeOrganization(user, selected)).toEqual(expected);
  });
});
