// @vitest-environment happy-dom
// The attach prompt against the real cloud stand-in: each choice, the order of the create and
// attach requests, what the stand-in then holds, and where the new report opens.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cloudStandinPerFile, type CloudStandin } from "../../../../testKit/cloudStandin.ts";
import { installCloudPage, type CloudPage } from "../../../../testKit/cloudPage.ts";
import { signInOwner } from "../../../../testKit/signedInOwner.ts";
import { cloudApi } from "../../../shared/cloud/client.ts";
import { uploadDataSource } from "../upload/uploadTask.ts";
import { createBlankReport } from "../../../shared/dataSources/dataSourceService.ts";
import { storeAccessToken } from "../../../shared/cloud/tokenStores.ts";
import { HOSTED_REPORT_SITE } from "../../../shared/reports/reportLinks.ts";
import { currentPath } from "../../../shared/routing/router.ts";
import { POPUP_BLOCKED } from "../../../shared/site/openExternal.ts";
import { toastStore } from "../../../shared/toast/toastCenter.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { useTaskProgressStore } from "../../../state/taskProgressStore.ts";
import { ATTACH_PROMPT_TEXTS as T, AttachToReportPrompt } from "./AttachToReportPrompt.tsx";
import { MISSING_USER_IDENTITY, openCreatedReport } from "./attachActions.ts";

const standin = cloudStandinPerFile({ beforeAll, afterAll, beforeEach });
let cloud: CloudStandin;
let page: CloudPage;

beforeEach(async () => {
  cloud = standin();
  page = installCloudPage();
  useTaskProgressStore.setState({ tasks: {} });
  useTabsStore.setState({ tabs: [], activeTabId: null } as never);
  await signInOwner(cloud);
  localStorage.setItem("user", JSON.stringify({ id: (useAuthStore.getState().user as { id: string }).id }));
});
afterEach(() => {
  cleanup();
  page.uninstall();
  vi.restoreAllMocks();
});

async function readySource(name: string): Promise<{ id: string; name: string }> {
  const started = await uploadDataSource(new File(["a\n1\n"], `${name}.csv`, { type: "text/csv" }), { kind: "new", name });
  return { id: (await started.finished)!.id, name };
}

const toastTitles = () => toastStore.getState().toasts.map((t) => [t.title, t.description]);
const reportOf = async (id: string) => ((await cloudApi.get(`/reports/${id}`)).body as { data: { name: string; data_sources: { id: string; is_primary: boolean }[] } }).data;

function showPrompt(source: { id: string; name: string }) {
  const onClose = vi.fn();
  render(<AttachToReportPrompt source={source} onClose={onClose} />);
  expect(screen.getByText(T.text(source.name))).toBeTruthy();
  return onClose;
}

describe("AttachToReportPrompt", () => {
  it("Create & attach creates the report, then attaches the source as primary, then opens the Reports tab on it", async () => {
    const source = await readySource("Sales");
    history.pushState(null, "", "/data-sources");
    const onClose = showPrompt(source);
    fireEvent.click(screen.getByRole("button", { name: T.createChoice }));
    expect((screen.getByLabelText(T.newName) as HTMLInputElement).value).toBe("Report \u2014 Sales");
    fireEvent.change(screen.getByLabelText(T.newName), { target: { value: "  Q3 sales  " } });
    fireEvent.click(screen.getByRole("button", { name: T.create }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());

    expect(toastTitles()).toContainEqual([T.created, 'Attached "Sales" as primary']);
    const writes = (await cloud.requests()).filter((r) => r.method === "POST" && r.path.startsWith("/api/v1/reports"));
    expect(writes.map((r) => r.path.replace(/reports\/[^/]+\/data-sources/, "reports/{id}/data-sources"))).toEqual([
      "/api/v1/reports/metadata",
      "/api/v1/reports/{id}/data-sources",
    ]);
    const reportId = writes[1]!.path.split("/")[4]!;
    const report = await reportOf(reportId);
    expect(report.name).toBe("Q3 sales");
    expect(report.data_sources.map((s) => [s.id, s.is_primary])).toEqual([[source.id, true]]);

    const tab = useTabsStore.getState().tabs.at(-1)!;
    expect(tab).toMatchObject({ type: "external-url", title: "Reports", skipConnection: true, connectionId: "" });
    const url = new URL(tab.url!);
    expect(url.searchParams.get("reportId")).toBe(reportId);
    expect(url.searchParams.has("token")).toBe(false);
    // the new report is in front: the workspace shows, on the new tab
    expect(currentPath()).toBe("/dashboard");
    expect(useTabsStore.getState().activeTabId).toBe(tab.id);
  });

  it("without a stored user id Create & attach fails before any request", async () => {
    const source = await readySource("Sales");
    localStorage.removeItem("user");
    const onClose = showPrompt(source);
    fireEvent.click(screen.getByRole("button", { name: T.createChoice }));
    fireEvent.click(screen.getByRole("button", { name: T.create }));
    await waitFor(() => expect(toastTitles()).toContainEqual([T.createFailed, MISSING_USER_IDENTITY]));
    expect(onClose).not.toHaveBeenCalled();
    expect((await cloud.requests()).some((r) => r.path === "/api/v1/reports/metadata")).toBe(false);
  });

  it("a blank name disables Create & attach; Back returns to the choice", async () => {
    showPrompt(await readySource("Sales"));
    fireEvent.click(screen.getByRole("button", { name: T.createChoice }));
    fireEvent.change(screen.getByLabelText(T.newName), { target: { value: "   " } });
    expect((screen.getByRole("button", { name: T.create }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: T.back }));
    expect(screen.getByRole("button", { name: T.attachChoice })).toBeTruthy();
  });

  it("attaches to an existing report as its primary, demoting the earlier one", async () => {
    const [first, second] = [await readySource("First"), await readySource("Second")];
    const reportId = await createBlankReport("Weekly", "", first.id);
    const onClose = showPrompt(second);
    fireEvent.click(screen.getByRole("button", { name: T.attachChoice }));
    const select = (await screen.findByLabelText(T.chooseReport)) as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual([T.selectReport, "Weekly"]);
    fireEvent.change(select, { target: { value: reportId } });
    fireEvent.click(screen.getByRole("button", { name: T.attach }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(toastTitles()).toContainEqual([T.attached, "Second"]);
    const primaries = (await reportOf(reportId)).data_sources.map((s) => [s.id, s.is_primary]);
    expect(primaries).toEqual([
      [first.id, false],
      [second.id, true],
    ]);
  });

  it("a report list that fails to load stays on the choice with the service's message", async () => {
    const source = await readySource("Sales");
    await cloud.fault({ path: "/api/v1/reports/my-reports", method: "GET", status: 500, body: { success: false, error: "list broke" } });
    showPrompt(source);
    fireEvent.click(screen.getByRole("button", { name: T.attachChoice }));
    await waitFor(() => expect(toastTitles()).toContainEqual([T.loadFailed, "list broke"]));
    expect(screen.getByRole("button", { name: T.createChoice })).toBeTruthy();
  });

  it("Just save the data source closes without a request", async () => {
    const source = await readySource("Sales");
    const before = (await cloud.requests()).length;
    const onClose = showPrompt(source);
    fireEvent.click(screen.getByRole("button", { name: T.saveChoice }));
    expect(onClose).toHaveBeenCalled();
    expect((await cloud.requests()).length).toBe(before);
  });
});

describe("openCreatedReport outside the desktop", () => {
  // a browser page keeps its access token where the cloud client stores it
  beforeEach(() => {
    page.bridge.uninstall();
    storeAccessToken("head.body/sig");
  });

  it("opens the hosted report app in a new browser tab with the session in its path and no opener", () => {
    const tab = { opener: window as unknown, location: { href: "about:blank" } };
    const open = vi.spyOn(window, "open").mockReturnValue(tab as unknown as Window);
    openCreatedReport("r 1");
    expect(open).toHaveBeenCalledWith("about:blank", "_blank");
    expect(tab.opener).toBeNull();
    const url = new URL(tab.location.href);
    expect(`${url.origin}${url.pathname}`).toBe(`${HOSTED_REPORT_SITE}/auth/head.body%2Fsig`);
    expect(url.searchParams.get("sc")).toBe("web");
    expect(url.searchParams.get("reportId")).toBe("r 1");
    expect(url.searchParams.get("orgId")).toBeTruthy();
    expect(useTabsStore.getState().tabs).toEqual([]);
  });

  it("a blocked pop-up fails with the pop-up text", () => {
    vi.spyOn(window, "open").mockReturnValue(null);
    expect(() => openCreatedReport("r1")).toThrow(POPUP_BLOCKED);
  });
});
