// @vitest-environment happy-dom
// Team roles and shares against the real cloud stand-in: canonical ids, the error describer,
// the organisation rules before any request, and where each kind of share is sent.
import { cleanup, render, screen, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { SharedAllConnectionView } from "../views/SharedConnectionsDashboard.tsx";
import { cloudStandinPerFile, type CloudStandin } from "../../../../testKit/cloudStandin.ts";
import { installCloudPage, type CloudPage } from "../../../../testKit/cloudPage.ts";
import { authService } from "../../../shared/cloud/authService.ts";
import { applySession, cloudApi, requestData } from "../../../shared/cloud/client.ts";
import { toCloudConnectionId } from "../api/connectionIds.ts";
import { describeShareError, SHARE_ERROR_TEXTS } from "../api/shareErrors.ts";
import type { Share, ShareItem } from "../api/teamServices.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { useRoleStore } from "./roleStore.ts";
import { ORG_OWNER_ONLY, shareRoute, updateRoute, useSharedConnectionStore } from "./sharedConnectionStore.ts";
import { NO_ORGANIZATION } from "./teamOrganization.ts";

describe("toCloudConnectionId", () => {
  it.each([
    ["cloud_abc123", "abc123"],
    ["abc123", "abc123"],
    ["team_abc123_extra", "abc123"],
    ["", ""],
  ])("%j is %j", (id, expected) => expect(toCloudConnectionId(id)).toBe(expected));
});

describe("describeShareError", () => {
  const error = (code: string | undefined, status: number, message = "") => Object.assign(new Error(message), { code, status });
  it.each([
    ["ROLE_LOGIN_REQUIRED", 400, "", SHARE_ERROR_TEXTS.roleLoginRequired],
    ["SHARE_LOGIN_REQUIRED", 400, "Give a login", "Give a login"],
    ["RECIPIENT_NOT_MEMBER", 400, "the service's own words", SHARE_ERROR_TEXTS.recipientNotMember],
    ["FORBIDDEN", 403, "", SHARE_ERROR_TEXTS.forbidden],
    ["NOT_FOUND", 404, "Role not found", "Role not found. It may have been removed, or you no longer have access. Refresh and try again."],
    ["NOT_FOUND", 404, "", "Not found. It may have been removed, or you no longer have access. Refresh and try again."],
    ["VALIDATION_ERROR", 400, "", SHARE_ERROR_TEXTS.validation],
    [undefined, 403, "", SHARE_ERROR_TEXTS.status403],
    [undefined, 404, "", SHARE_ERROR_TEXTS.status404],
    [undefined, 500, "Boom", "Boom"],
    [undefined, 0, "", SHARE_ERROR_TEXTS.other],
  ])("%s with status %i and message %j", (code, status, message, description) => {
    expect(describeShareError(error(code, status, message), "Failed to share connection")).toEqual({ title: "Failed to share connection", description });
  });

  it("takes a value that is not an error", () => {
    expect(describeShareError("nope", "T")).toEqual({ title: "T", description: SHARE_ERROR_TEXTS.other });
  });
});

describe("share routing", () => {
  const custom: ShareItem = { userId: "u1", roleType: "custom", roleId: "r1" };
  const mongo: ShareItem = { userId: "u2", roleType: "mongodb", mongodbRole: "read", mongodbDatabase: "shop" };
  it.each([
    [[custom], "cloud"],
    [[custom, { ...custom, userId: "u3" }], "cloud"],
    [[custom, mongo], "local"],
    [[mongo], "local"],
  ] as const)("%j goes to the %s", (items, route) => expect(shareRoute([...items])).toBe(route));

  it.each([
    ["custom", custom, "cloud"],
    ["custom", mongo, "local"],
    ["mongodb", custom, "local"],
    ["mongodb", mongo, "local"],
  ] as const)("a %s share edited into %j goes to the %s", (kind, item, route) => {
    expect(updateRoute({ role_type: kind } as Share, item)).toBe(route);
  });
});

describe("against the cloud", () => {
  const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
  let cloud: CloudStandin;
  let page: CloudPage;
  let ownerOrg: string;
  let memberId: string;

  async function signIn(email: string, asOwnerOf: string | null) {
    const session = (await authService.login(email, "correct horse")).data as { user: { id: string; organizations: { owned: { orgId: string }[] } } };
    await applySession(session);
    const own = { _id: "o", orgId: session.user.organizations.owned[0]!.orgId, name: "Own", type: "individual" as const, role: "owner" as const };
    const selected = asOwnerOf ? ({ ...own, orgId: asOwnerOf, role: "member" } as unknown as typeof own) : own;
    useAuthStore.setState({ user: { id: session.user.id } as never, organizations: { owned: own, member: [], selectedOrg: selected } });
    sessionStorage.setItem("org", JSON.stringify(selected));
    return session.user.id;
  }

  beforeEach(async () => {
    cloud = standin();
    page = installCloudPage();
    await cloud.seedUser("owner@example.test", "correct horse", { fullName: "Olive Owner" });
    memberId = (await cloud.seedUser("member@example.test", "correct horse", { fullName: "<b>Milo</b>" })).id;
    await cloud.control("POST", "/users/member%40example.test/memberships", { organizationOf: "owner@example.test" });
    await signIn("owner@example.test", null);
    ownerOrg = useAuthStore.getState().organizations!.owned!.orgId;
    useRoleStore.setState({ rolesByConnection: {}, error: null, currentConnectionId: null });
  });
  afterEach(() => {
    cleanup();
    page.uninstall();
  });

  const cloudPaths = async (method: string) => (await cloud.requests()).filter((entry) => entry.method === method).map((entry) => entry.path);

  it("refuses every role action without an organisation, before any request", async () => {
    useAuthStore.setState({ organizations: { owned: null, member: [], selectedOrg: null } });
    await cloud.control("DELETE", "/requests");
    await expect(useRoleStore.getState().fetchRoles("cloud_x")).rejects.toThrow(NO_ORGANIZATION);
    await expect(useSharedConnectionStore.getState().fetchSharedConnectionsByConnection("cloud_x")).rejects.toThrow(NO_ORGANIZATION);
    expect(await cloud.requests()).toEqual([]);
  });

  it("creates, edits and deletes a role under the canonical id, and shares under it through the cloud alone", async () => {
    const made = await requestData<{ id: string }>(cloudApi.post("/teams/connections", { name: "Shop", record: {}, secrets: {} }), "x");
    const localId = `cloud_${made.id}`;
    const roles = useRoleStore.getState();
    await roles.fetchRoles(localId);
    expect(useRoleStore.getState().currentConnectionId).toBe(made.id);
    const role = await roles.createRole({ name: "Readers", description: "Reads the shop", databaseNames: ["shop"], collectionNames: [], readWriteAccess: ["read"] });
    const edited = await useRoleStore.getState().updateRole(role.id, { name: "Shop readers", description: "Reads the shop", databaseNames: ["shop"], collectionNames: [], readWriteAccess: ["read", "write"] });
    expect(edited.read_write_access).toEqual(["read", "write"]);
    expect(useRoleStore.getState().getRolesForConnection(localId).map((entry) => entry.name)).toEqual(["Shop readers"]);

    const members = await useSharedConnectionStore.getState().fetchTeamMembers();
    expect(members.map((member) => member.fullName)).toContain("<b>Milo</b>");
    await cloud.control("DELETE", "/requests");
    await useSharedConnectionStore.getState().shareConnection({ connectionId: localId, shares: [{ userId: memberId, roleType: "custom", roleId: role.id }] });
    expect(await cloudPaths("POST")).toEqual(["/api/v1/shared-connection"]);
    const shares = await useSharedConnectionStore.getState().fetchSharedConnectionsByConnection(localId);
    expect(shares).toEqual([expect.objectContaining({ role_type: "custom", user: expect.objectContaining({ fullName: "<b>Milo</b>" }) })]);

    await expect(useRoleStore.getState().deleteRole(role.id)).rejects.toThrow();
    expect(await useSharedConnectionStore.getState().deleteSharedConnection(shares[0]!)).toEqual({ databaseLoginRemoved: null });
    await useRoleStore.getState().deleteRole(role.id);
    expect(useRoleStore.getState().getRolesForConnection(localId)).toEqual([]);
  });

  it("lists at most five shared connections on the dashboard, names with markup as text", async () => {
    const names = ["<b>Shop</b>", "Two", "Three", "Four", "Five", "Six"];
    for (const name of names) {
      const made = await requestData<{ id: string }>(cloudApi.post("/teams/connections", { name, record: {}, secrets: {} }), "x");
      await useRoleStore.getState().fetchRoles(`cloud_${made.id}`);
      const role = await useRoleStore.getState().createRole({ name: "Readers", description: "Reads the shop", databaseNames: ["shop"], collectionNames: [], readWriteAccess: ["read"] });
      await useSharedConnectionStore.getState().shareConnection({ connectionId: `cloud_${made.id}`, shares: [{ userId: memberId, roleType: "custom", roleId: role.id }] });
    }
    render(<SharedAllConnectionView />);
    const table = await screen.findByRole("table");
    await expect.poll(() => within(table).queryAllByRole("button", { name: "Details" }).length).toBe(5);
    expect(useSharedConnectionStore.getState().organizationSharedConnections).toHaveLength(6);
    const rows = within(table).getAllByRole("row").slice(1).map((row) => row.querySelector("td")?.textContent);
    if (rows.includes("<b>Shop</b>")) expect(table.querySelector("b")).toBeNull();
    else expect(screen.queryByText("Shop")).toBeNull();
    expect(await screen.findByText("Total Custom Roles")).toBeTruthy();
  });

  it("keeps a member out of the organisation's summary in the page and on the server", async () => {
    await signIn("member@example.test", ownerOrg);
    await cloud.control("DELETE", "/requests");
    await expect(useSharedConnectionStore.getState().fetchAllSharedConnectionsByOrganization()).rejects.toThrow(ORG_OWNER_ONLY);
    expect(await cloud.requests()).toEqual([]);
    const direct = await cloudApi.get("/shared-connection/organization");
    expect([direct.status, (direct.body as { code?: string }).code]).toEqual([403, "FORBIDDEN"]);
  });
});
