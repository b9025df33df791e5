// @vitest-environment happy-dom
// @vitest-environment-options {"url": "http://localhost:3000/dashboard"}
// The team tabs when a load fails, against the real cloud and local backend stand-ins: the
// roles tab keeps listing and editing roles when the connection's details answer 500, a refused
// role deletion stays in its dialog, and the shares tab shows why its list did not load until the
// user dismisses it.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { authService } from "../../../shared/cloud/authService.ts";
import { applySession, cloudApi, requestData } from "../../../shared/cloud/client.ts";
import { CLOUD_ERROR_TEXTS } from "../../../shared/cloud/errors.ts";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { useRoleStore } from "../stores/roleStore.ts";
import { useSharedConnectionStore } from "../stores/sharedConnectionStore.ts";
import { installCloudPage, type CloudPage } from "../../../../testKit/cloudPage.ts";
import { cloudStandinPerFile, type CloudStandin } from "../../../../testKit/cloudStandin.ts";
import { backendCommands, startStandin, type Standin } from "../../../../testKit/localBackendStandin.ts";
import type { WorkTab } from "../../../state/tabsStore.ts";
import RoleView from "./RoleView.tsx";
import { SharedConnectionView } from "./SharedConnectionView.tsx";
import { ROLE_TEXTS, SHARE_TEXTS } from "./teamTexts.ts";

const PAGE_ORIGIN = "http://localhost:3000";
const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
let cloud: CloudStandin;
let backend: Standin;
let page: CloudPage;
let connectionId: string;

beforeAll(async () => {
  backend = await startStandin({ allowOrigins: [PAGE_ORIGIN] });
});
afterAll(async () => {
  await backend?.stop();
});

beforeEach(async () => {
  cloud = standin();
  page = installCloudPage(backendCommands(backend));
  mongoServiceClient.clearPort();
  await backend.clearScripts();
  await cloud.seedUser("owner@example.test", "correct horse", { fullName: "Olive Owner" });
  const session = (await authService.login("owner@example.test", "correct horse")).data as { user: { id: string; organizations: { owned: { orgId: string }[] } } };
  await applySession(session);
  const own = { _id: "o", orgId: session.user.organizations.owned[0]!.orgId, name: "Own", type: "individual" as const, role: "owner" as const };
  useAuthStore.setState({ user: { id: session.user.id } as never, organizations: { owned: own, member: [], selectedOrg: own } });
  sessionStorage.setItem("org", JSON.stringify(own));
  localStorage.setItem("user", JSON.stringify({ id: session.user.id }));
  useRoleStore.setState({ rolesByConnection: {}, error: null, currentConnectionId: null, selectedRole: null });
  useSharedConnectionStore.setState({ sharedConnectionsByConnection: {}, error: null, loading: false });
  const made = await requestData<{ id: string }>(cloudApi.post("/teams/connections", { name: "Shop", record: {}, secrets: {} }), "x");
  connectionId = `cloud_${made.id}`;
});
afterEach(() => {
  cleanup();
  page.uninstall();
});

const tab = (): WorkTab => ({ id: "t1", type: "roles", title: "Roles: Shop", connectionId, database: "", collection: "", icon: "" });
const props = () => ({ tab: tab(), visible: true, onShellQueryChange: () => undefined });

describe("the roles tab with its connection's details failing", () => {
  it.each([
    ["known to the connection store", true, ROLE_TEXTS.inactive],
    ["unknown to the connection store", false, ROLE_TEXTS.unavailable],
  ])("a connection %s shows its notice and still lists and edits roles", async (_case, known, notice) => {
    useConnectionStore.setState({ availableConnections: known ? [{ id: connectionId, name: "Shop", source: "cloud" }] : [] });
    await useRoleStore.getState().fetchRoles(connectionId);
    const role = await useRoleStore.getState().createRole({ name: "Readers", description: "Reads the shop", databaseNames: ["shop"], collectionNames: [], readWriteAccess: ["read"] });
    await backend.script({ method: "GET", path: `/api/v1/team-connections/${connectionId}`, status: 500, body: { detail: "The backend failed" } });

    render(<RoleView {...props()} />);
    expect(await screen.findByText(notice)).toBeTruthy();
    expect(screen.queryAllByRole("button", { name: ROLE_TEXTS.reconnect })).toHaveLength(known ? 1 : 0);
    expect(await screen.findByText("Reads the shop")).toBeTruthy();
    // the heading names the connection (from the connection list, else the tab), never its id
    expect(screen.getByText(ROLE_TEXTS.managing + "Shop")).toBeTruthy();
    expect(screen.getByLabelText("Read: granted").classList.contains("tw-permission--granted")).toBe(true);
    expect(screen.getByLabelText("Write: not granted").classList.contains("tw-permission--denied")).toBe(true);
    const detailCalls = (await backend.requests()).filter((entry) => entry.method === "GET" && entry.url.startsWith(`/api/v1/team-connections/${connectionId}`));
    expect(detailCalls).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: "Edit role Readers" }));
    const nameField = (await screen.findByPlaceholderText(ROLE_TEXTS.roleNamePlaceholder)) as HTMLInputElement;
    expect(nameField.value).toBe("Readers");
    fireEvent.change(nameField, { target: { value: "Shop readers" } });
    fireEvent.click(screen.getByRole("button", { name: ROLE_TEXTS.save }));
    expect(await screen.findByRole("button", { name: "Edit role Shop readers" })).toBeTruthy();
    const puts = (await cloud.requests()).filter((entry) => entry.method === "PUT").map((entry) => entry.path);
    expect(puts).toEqual([`/api/v1/roles/${role.id}`]);
    expect(screen.getByText(notice)).toBeTruthy();
  });
});

describe("the delete role dialog", () => {
  it("keeps the dialog open with the described failure, and deletes on the next try", async () => {
    useConnectionStore.setState({ availableConnections: [{ id: connectionId, name: "Shop", source: "cloud" }] });
    await useRoleStore.getState().fetchRoles(connectionId);
    const role = await useRoleStore.getState().createRole({ name: "Readers", description: "Reads the shop", databaseNames: ["shop"], collectionNames: [], readWriteAccess: ["read"] });
    await cloud.fault({ method: "DELETE", path: `/api/v1/roles/${role.id}`, status: 404, body: { success: false, error: "", code: "NOT_FOUND" } });

    render(<RoleView {...props()} />);
    fireEvent.click(await screen.findByRole("button", { name: "Delete role Readers" }));
    expect(await screen.findByText('Are you sure you want to delete the "Readers" role? This action cannot be undone.')).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: ROLE_TEXTS.delete }));
    // the answer has no message, so the service call's own fallback leads the description
    expect(await screen.findByText("Failed to delete role. It may have been removed, or you no longer have access. Refresh and try again.")).toBeTruthy();
    expect(screen.getByText(ROLE_TEXTS.deleteTitle)).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: ROLE_TEXTS.delete }));
    expect(await screen.findByText(ROLE_TEXTS.empty)).toBeTruthy();
    expect(screen.queryByText(ROLE_TEXTS.deleteTitle)).toBeNull();
    expect(useRoleStore.getState().getRolesForConnection(connectionId)).toEqual([]);
  });
});

describe("the shares tab with its list failing", () => {
  it.each([
    ["a message", { success: false, message: "The share list is unavailable", code: "INTERNAL_ERROR" }, "The share list is unavailable"],
    ["no body", undefined, CLOUD_ERROR_TEXTS.serverFailure],
  ])("a 500 with %s shows why, and Dismiss clears it", async (_case, body, message) => {
    useConnectionStore.setState({ availableConnections: [{ id: connectionId, name: "Shop", source: "cloud" }] });
    await cloud.fault({ method: "GET", path: `/api/v1/shared-connection/connection/${connectionId.slice("cloud_".length)}`, status: 500, body });

    render(<SharedConnectionView connectionId={connectionId} />);
    const alert = await screen.findByText((_text, element) => element?.getAttribute("role") === "alert" && element.textContent?.includes(SHARE_TEXTS.loadFailed) === true);
    expect(alert.textContent).toContain(SHARE_TEXTS.loadFailed + message);
    expect(useSharedConnectionStore.getState().error).toBe(message);
    expect(screen.queryByText(SHARE_TEXTS.heading)).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(await screen.findByText(SHARE_TEXTS.heading)).toBeTruthy();
    expect(useSharedConnectionStore.getState().error).toBeNull();
  });
});
