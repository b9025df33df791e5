// @vitest-environment happy-dom
// The share dialog over the real share service and the cloud stand-in: what a user picks and
// types reaches the service's share routes, and what the dialog refuses never leaves the page.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { startCloudStandin, type CloudStandin } from "../../../testKit/cloudStandin.ts";
import { reportAuthConfig } from "../reportAuthConfig.ts";
import { ReportsApiService } from "../reportsApi.ts";
import { ShareService } from "../shareService.ts";
import { ShareModal } from "./ShareModal.tsx";

const ADA = "ada@example.com";
const BOB = "bob@example.com";
const PASSWORD = "correct horse battery";
const DESKTOP = { "X-Client-Type": "desktop", "X-Client-Platform": "linux", "Content-Type": "application/json" };

let cloud: CloudStandin;
let api: ReportsApiService;

async function signIn(email: string) {
  const login = await fetch(`${cloud.url}/api/v1/auth/login`, { method: "POST", headers: DESKTOP, body: JSON.stringify({ email, password: PASSWORD }) });
  const token = ((await login.json()) as { data: { token: string } }).data.token;
  const me = await fetch(`${cloud.url}/api/v1/users/me`, { headers: { ...DESKTOP, Authorization: `Bearer ${token}` } });
  const profile = (await me.json()) as { data: { organizations: { owned: { orgId: string }[] } } };
  return { token, orgId: profile.data.organizations.owned[0]!.orgId };
}

beforeAll(async () => {
  cloud = await startCloudStandin();
  await cloud.seedUser(ADA, PASSWORD, { fullName: "Ada Lovelace" });
  await cloud.seedUser(BOB, PASSWORD, { fullName: "Bob Babbage" });
  await cloud.control("POST", `/users/${encodeURIComponent(BOB)}/memberships`, { organizationOf: ADA });
  const { token, orgId } = await signIn(ADA);
  expect(reportAuthConfig.set({ endpoint: `${cloud.url}/api/v1`, token, orgId, salesChannel: "web" })).toBe(true);
  api = new ReportsApiService();
});
afterAll(async () => {
  reportAuthConfig.clear();
  await cloud?.stop();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function openDialog() {
  for (const level of ["info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  const reportId = ((await api.createBlankReport("Quarterly")).data as { id: string }).id;
  render(<ShareModal reportId={reportId} reportName="Quarterly" shareService={new ShareService(api)} onClose={() => {}} />);
  await waitFor(() => expect(screen.queryByText("Loading existing shares...")).toBeNull());
  return reportId;
}

const sharePosts = async (reportId: string) => (await cloud.requests()).filter((r) => !["GET", "OPTIONS"].includes(r.method) && r.path.startsWith(`/api/v1/share/${reportId}`));
const shareButton = () => within(document.querySelector("footer")!).getByRole("button", { name: "Share" });
const savedShares = async (reportId: string) =>
  ((await api.getReportSharesEnhanced(reportId)) as { shares: { email: string; permission: string; type: string }[] }).shares.map((s) => `${s.type} ${s.email} ${s.permission}`);

describe("the share dialog against the cloud stand-in", () => {
  it("shares with a chosen member at the chosen permission, never with the user's own entry", async () => {
    const reportId = await openDialog();
    const self = await screen.findByText("Ada Lovelace (You)");
    const selfRow = self.closest("li")!;
    expect(within(selfRow).getByRole("checkbox")).toHaveProperty("disabled", true);
    expect(within(selfRow).getByText("Cannot share with yourself")).toBeTruthy();

    fireEvent.click(shareButton());
    expect(screen.getByRole("alert").textContent).toBe("Please select at least one user");
    expect(await sharePosts(reportId)).toEqual([]);

    const members = within(screen.getByRole("tabpanel"));
    const bobRow = members.getByText("Bob Babbage").closest("li")!;
    fireEvent.click(within(bobRow).getByRole("checkbox"));
    expect(screen.getByText("1 member selected")).toBeTruthy();
    const permission = within(bobRow).getByRole("combobox", { name: "Permission" });
    expect((permission as HTMLSelectElement).value).toBe("view");
    fireEvent.change(permission, { target: { value: "edit" } });
    fireEvent.click(shareButton());
    expect((await screen.findByRole("status")).textContent).toBe("Report shared successfully with 1 user(s)");
    expect(await savedShares(reportId)).toEqual([`user ${BOB} edit`]);
    const chip = await within(members.getByText("Bob Babbage").closest("li")!).findByText("Already shared");
    expect(chip.getAttribute("title")).toBe("Already shared as Can Edit — change it below");
    expect(screen.getByText("0 members selected")).toBeTruthy();
  });

  it("searches the members 300 ms after the last key", async () => {
    await openDialog();
    await screen.findByText("Bob Babbage");
    const search = screen.getByPlaceholderText("Search members by name or email...");
    const asked = () => cloud.requests().then((all) => all.filter((r) => r.method === "GET" && r.path === "/api/v1/teams/members").length);
    const before = await asked();
    fireEvent.change(search, { target: { value: "zz" } });
    fireEvent.change(search, { target: { value: "zzz" } });
    expect(await screen.findByText("No members found matching your search")).toBeTruthy();
    expect(await asked()).toBe(before + 1);
    fireEvent.change(search, { target: { value: "BAB" } });
    await waitFor(() => expect(screen.queryByText("Bob Babbage")).toBeTruthy());
    expect(screen.queryByText("Ada Lovelace (You)")).toBeNull();
  });

  it("checks the typed addresses before anything is sent, and flags the ones already shared", async () => {
    const reportId = await openDialog();
    fireEvent.click(screen.getByRole("tab", { name: "Email Addresses" }));
    const field = screen.getByPlaceholderText("Enter email addresses separated by commas");
    const typeAndShare = (text: string) => {
      fireEvent.change(field, { target: { value: text } });
      fireEvent.click(shareButton());
    };
    typeAndShare("a@b");
    expect(screen.getByRole("alert").textContent).toBe("Invalid email(s): a@b");
    typeAndShare("guest@example.org, Guest@example.org");
    expect(screen.getByRole("alert").textContent).toBe("Duplicate email addresses found. Please remove duplicates.");
    expect(await sharePosts(reportId)).toEqual([]);

    fireEvent.change(field, { target: { value: "guest@example.org" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Permission level" }), { target: { value: "edit" } });
    fireEvent.click(shareButton());
    expect((await screen.findByRole("status")).textContent).toBe("Report shared successfully with 1 user(s)");
    expect(await savedShares(reportId)).toEqual(["email guest@example.org edit"]);
    expect((field as HTMLTextAreaElement).value).toBe("");

    await screen.findByText("guest@example.org");
    fireEvent.change(field, { target: { value: "GUEST@example.org, new@example.net" } });
    const notice = screen.getByRole("alert");
    expect(within(notice).getByText("Duplicate email detected")).toBeTruthy();
    expect(within(notice).getByText("The following email is already shared: GUEST@example.org")).toBeTruthy();
    expect(shareButton()).toHaveProperty("disabled", true);
    expect(shareButton().getAttribute("title")).toBe("Cannot share - please remove duplicate email addresses");
    fireEvent.click(within(notice).getByRole("button", { name: "Remove duplicate" }));
    expect((field as HTMLTextAreaElement).value).toBe("new@example.net");
    expect(shareButton()).toHaveProperty("disabled", false);
  });

  it("turns on a public link only behind a password of four characters or more", async () => {
    const reportId = await openDialog();
    fireEvent.click(screen.getByRole("tab", { name: "Public Link" }));
    const editOption = () => screen.getByRole("option", { name: /Can edit/ }) as HTMLOptionElement;
    expect(editOption().disabled).toBe(true);
    expect(editOption().textContent).toBe("Can edit — requires password protection");

    fireEvent.click(screen.getByRole("checkbox", { name: "Password protection" }));
    const password = screen.getByPlaceholderText("Enter password (min 4 characters)");
    fireEvent.change(password, { target: { value: "abc" } });
    fireEvent.click(screen.getByRole("button", { name: "Enable Public Sharing" }));
    expect(screen.getByRole("alert").textContent).toBe("Password must be at least 4 characters");
    expect(await sharePosts(reportId)).toEqual([]);

    fireEvent.change(password, { target: { value: "abcd" } });
    expect(editOption().disabled).toBe(false);
    fireEvent.change(screen.getByRole("combobox", { name: "Public link permission" }), { target: { value: "edit" } });
    fireEvent.click(screen.getByRole("button", { name: "Enable Public Sharing" }));
    expect((await screen.findByRole("status")).textContent).toBe("Public sharing enabled successfully");
    const link = screen.getByRole("textbox", { name: "Public Link" }) as HTMLInputElement;
    const status = (await api.getPublicShareStatus(reportId)) as Record<string, unknown>;
    expect(status).toMatchObject({ hasPublicShare: true, permission: "edit", publicShare: { hasPassword: true } });
    expect(link.value).toBe(status.publicUrl);
    expect(screen.getByText("Active")).toBeTruthy();

    // Turning protection off puts the link back to view only.
    fireEvent.click(screen.getByRole("checkbox", { name: "Password protection" }));
    expect((screen.getByRole("combobox", { name: "Public link permission" }) as HTMLSelectElement).value).toBe("view");
  });
});
