// @vitest-environment happy-dom
// The report workspace's actions against the real cloud stand-in: opening with
// the unsaved-changes question, saving, switching and re-attaching sources, deleting.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudStandin, type CloudStandin } from "../../../testKit/cloudStandin.ts";
import { useReportBuilderStore } from "../builder/reportBuilderStore.ts";
import { loadReportIntoStore } from "../builder/loadReport.ts";
import type { ReportBlock, ReportDocument } from "../layout/reportDocument.ts";
import { reportAuthConfig } from "../reportAuthConfig.ts";
import { ReportsApiService } from "../reportsApi.ts";
import { ShareService } from "../shareService.ts";
import { createReportWorkspace, type AddressBar } from "./reportWorkspaceStore.ts";
import { WORKSPACE_TEXTS } from "./workspaceModel.ts";
import { reportOwnerSession } from "../testing/reportOwnerSession.ts";

const EMAIL = "workspace@example.com";
const PASSWORD = "correct horse battery";

let cloud: CloudStandin;
let token = "";
let orgId = "";
let api: ReportsApiService;

const signIn = () => reportOwnerSession(cloud, EMAIL, PASSWORD);

/** An address bar in memory: what the page pushed and replaced. */
function memoryAddress(): AddressBar & { current: string; pushed: string[] } {
  const bar = {
    current: "/",
    pushed: [] as string[],
    search: () => {
      const at = bar.current.indexOf("?");
      return at < 0 ? "" : bar.current.slice(at);
    },
    push: (url: string) => {
      bar.current = url;
      bar.pushed.push(url);
    },
    replace: (url: string) => {
      bar.current = url;
    },
  };
  return bar;
}

function workspace() {
  const address = memoryAddress();
  const toast = vi.fn();
  const store = createReportWorkspace({ api, shares: new ShareService(api), address, toast });
  return { store, address, toast, toasts: () => toast.mock.calls.map(([options]) => options as { title: string; variant?: string }) };
}

/** Loads the open report into the builder store as the builder view does once it shows it. */
function showInBuilder(id: string, report: ReportDocument | null) {
  loadReportIntoStore(id, report?.visualizations ?? [], report?.canvas_layout);
}

const table = (id: string, extra: Partial<ReportBlock> = {}): ReportBlock => ({ id, page_id: "page-1", type: "table", title: `Table ${id}`, duckdb_query: "SELECT * FROM {{DATASET}}", ...extra });
const LAYOUT = { v: 2, mode: "grid", cols: 12, rowHeight: 32, blocks: [], pages: [{ id: "page-1", name: "Overview" }] };

async function report(name: string, document: Record<string, unknown> = {}): Promise<string> {
  const id = ((await api.createBlankReport(name)).data as { id: string }).id;
  if (Object.keys(document).length > 0) await api.updateReportConfiguration(id, document);
  return id;
}

async function storedBlocks(id: string): Promise<Record<string, unknown>[]> {
  return ((await api.getReport(id)).data as { visualizations: Record<string, unknown>[] }).visualizations;
}

async function uploadSource(name: string): Promise<string> {
  return ((await api.uploadDataSourceInit({ name, original_format: "csv", original_filename: `${name}.csv` })).data as { id: string }).id;
}

const puts = async (id: string) => (await cloud.requests()).filter((r) => r.method === "PUT" && r.path.startsWith(`/api/v1/reports/${id}`)).length;

beforeAll(async () => {
  cloud = await startCloudStandin();
  await cloud.seedUser(EMAIL, PASSWORD);
  ({ token, orgId } = await signIn());
});
afterAll(async () => {
  await cloud?.stop();
});
beforeEach(async () => {
  reportAuthConfig.clear();
  reportAuthConfig.set({ endpoint: cloud.url, token, orgId, salesChannel: "web" });
  api = new ReportsApiService();
  await cloud.control("DELETE", "/requests");
  await cloud.control("DELETE", "/faults");
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe("a report shared with a member", () => {
  it("the owner shares it to view; the member finds it under the shares with the sharer's name and opens it", async () => {
    const member = { email: "member@example.com", password: "another battery horse" };
    const seeded = await cloud.seedUser(member.email, member.password, { fullName: "Meg Member" });
    await cloud.control("POST", `/users/${encodeURIComponent(member.email)}/memberships`, { organizationOf: EMAIL });
    const id = await report("Shared KPIs", { visualizations: [table("k")], canvas_layout: LAYOUT });
    expect((await new ShareService(api).shareReport(id, { type: "users", users: [{ userId: seeded.id, permission: "view" }] } as never)).success).toBe(true);

    reportAuthConfig.set({ endpoint: cloud.url, token: (await reportOwnerSession(cloud, member.email, member.password)).token, orgId, salesChannel: "web" });
    api = new ReportsApiService();
    const { store } = workspace();
    await store.getState().loadReports();
    expect(store.getState().reports).toEqual([]);
    const [entry] = store.getState().sharedReports;
    // the owner was seeded without a name, so the cloud named them after their address
    expect(entry).toMatchObject({ _id: id, name: "Shared KPIs", permission: "view", shared_by: "workspace" });
    await store.getState().openReport(entry!, true);
    expect(store.getState().error).toBeNull();
    expect(store.getState().reportData?.visualizations?.map((block) => block.id)).toEqual(["k"]);
  });
});

describe("the list", () => {
  it("loads page 1 with 10 rows and the service's pagination", async () => {
    for (let i = 0; i < 11; i++) await report(`Listed ${i}`);
    const { store } = workspace();
    await store.getState().loadReports();
    const { reports, pagination } = store.getState();
    expect(reports).toHaveLength(10);
    expect(reports[0]!._id).toEqual(expect.any(String));
    expect(pagination).toMatchObject({ currentPage: 1, itemsPerPage: 10, hasPrevious: false, hasNext: true });
    expect(pagination.totalItems).toBeGreaterThanOrEqual(11);
    await store.getState().changePageSize(25);
    expect(store.getState().pagination).toMatchObject({ currentPage: 1, itemsPerPage: 25 });
  });

  it("a failed list shows the text by status and an empty page", async () => {
    await cloud.fault({ method: "GET", path: "/api/v1/reports/my-reports", status: 500, body: { success: false, error: "boom" }, times: 1 });
    const { store } = workspace();
    await store.getState().loadReports();
    expect(store.getState()).toMatchObject({ reports: [], error: WORKSPACE_TEXTS.listFailed, pagination: { totalPages: 1, totalItems: 0 } });
  });
});

describe("opening reports", () => {
  it('"Keep editing" leaves A open and the address on A; every caller waits for the one answer', async () => {
    const a = await report("A", { visualizations: [table("a1")], canvas_layout: LAYOUT });
    const b = await report("B");
    const { store, address } = workspace();
    await store.getState().openReport({ _id: a, name: "A" }, true);
    showInBuilder(a, store.getState().reportData);
    expect(store.getState().hasUnsavedChanges()).toBe(false);
    useReportBuilderStore.getState().updateVisualization("a1", { title: "Edited" });
    expect(store.getState().hasUnsavedChanges()).toBe(true);

    const first = store.getState().openReport({ _id: b, name: "B" }, true);
    const second = store.getState().openReport({ _id: b, name: "B" }, true);
    await vi.waitFor(() => expect(store.getState().question).toBe("switch"));
    store.getState().answerQuestion(false);
    await Promise.all([first, second]);

    expect(store.getState().openReportId).toBe(a);
    expect(store.getState().question).toBeNull();
    expect(address.current).toBe(`/?reportId=${a}&fromList=true`);
    expect(useReportBuilderStore.getState().visualizations[0]!.title).toBe("Edited");
  });

  it('"Discard changes" opens B; a late reply for A after opening B is ignored', async () => {
    const a = await report("Slow A", { visualizations: [table("sa")], canvas_layout: LAYOUT });
    const b = await report("Quick B");
    await cloud.fault({ method: "GET", path: `/api/v1/reports/${a}`, delayMs: 600, status: 200, body: { success: true, data: { _id: a, name: "Slow A", visualizations: [table("late")] } }, times: 1 });
    const { store, address } = workspace();
    const opening = store.getState().openReport({ _id: a, name: "Slow A" }, true);
    await store.getState().openReport({ _id: b, name: "Quick B" });
    await opening;
    expect(store.getState().openReportId).toBe(b);
    expect(store.getState().reportData?.name).toBe("Quick B");
    expect(store.getState().selected?.name).toBe("Quick B");
    expect(address.current).toBe(`/?reportId=${b}`);
  });

  it("the address drives it: a new reportId opens it, a removed one asks before leaving", async () => {
    const a = await report("By address", { visualizations: [table("ad")], canvas_layout: LAYOUT });
    const { store, address } = workspace();
    address.current = `/?reportId=${a}`;
    await store.getState().followAddress();
    expect(store.getState().selected).toMatchObject({ _id: a, name: "By address" });
    showInBuilder(a, store.getState().reportData);
    useReportBuilderStore.getState().deleteVisualization("ad");

    address.current = "/";
    const leaving = store.getState().followAddress();
    await vi.waitFor(() => expect(store.getState().question).toBe("leave"));
    store.getState().answerQuestion(false);
    await leaving;
    expect(store.getState().openReportId).toBe(a);
    expect(address.current).toBe(`/?reportId=${a}`);

    address.current = "/";
    const again = store.getState().followAddress();
    await vi.waitFor(() => expect(store.getState().question).toBe("leave"));
    store.getState().answerQuestion(true);
    await again;
    expect(store.getState()).toMatchObject({ openReportId: null, reportData: null, selected: null });
    expect(useReportBuilderStore.getState().visualizations).toEqual([]);
  });

  it("a report that is not there gives the not-found text", async () => {
    const { store } = workspace();
    await store.getState().openReport({ _id: "no-such-report" });
    expect(store.getState().error).toBe(WORKSPACE_TEXTS.notFound);
  });
});

describe("saving", () => {
  it.each([
    ["a legacy primary writes no data_source_id", [{ id: "__legacy__", is_primary: true }], undefined],
    ["a real primary is written into each block", [{ id: "ds-primary", is_primary: true, status: "ready" }], "ds-primary"],
  ])("%s", async (_name, dataSources, expected) => {
    const id = await report("Saved", { data_sources: dataSources, canvas_layout: LAYOUT });
    const { store, toasts } = workspace();
    await store.getState().openReport({ _id: id, name: "Saved" });
    showInBuilder(id, store.getState().reportData);
    useReportBuilderStore.getState().addVisualization(table("s1", { title: "" }));
    expect(store.getState().hasUnsavedChanges()).toBe(true);
    const { visualizations, canvasLayout } = useReportBuilderStore.getState();
    await store.getState().saveReport({ visualizations, canvas_layout: canvasLayout });

    const [stored] = await storedBlocks(id);
    expect(stored).toMatchObject({ id: "s1", type: "table", title: "table Block", groupBy: [], metrics: [], layout: {}, description: "" });
    expect(stored!.data_source_id).toBe(expected);
    expect(toasts()).toContainEqual({ title: WORKSPACE_TEXTS.saved });
    expect(store.getState().hasUnsavedChanges()).toBe(false);
    expect(store.getState().lastSavedAt).toEqual(expect.any(Number));
  });

  it("a save refused with 401 says the session expired, as a destructive notice, and rethrows", async () => {
    const id = await report("Expired", { canvas_layout: LAYOUT });
    const { token: renewed } = await signIn();
    await cloud.fault({ method: "PUT", path: `/api/v1/reports/${id}/configuration`, status: 401, body: { success: false, error: "Token expired", code: "TOKEN_EXPIRED" }, times: 2 });
    await cloud.fault({ method: "POST", path: "/api/v1/auth/refresh", status: 200, body: { success: true, data: { token: renewed } }, times: 1 });
    const { store, toasts } = workspace();
    await store.getState().openReport({ _id: id, name: "Expired" });
    await expect(store.getState().saveReport({ visualizations: [table("x")], canvas_layout: LAYOUT })).rejects.toMatchObject({ status: 401 });
    expect(toasts()).toContainEqual({ title: "Your session has expired. Please sign in again.", variant: "destructive" });
    expect(store.getState().error).toBe("Your session has expired. Please sign in again.");
  });

  it("without an open report a save does nothing; details need an open report", async () => {
    const { store } = workspace();
    await store.getState().saveReport({ visualizations: [] });
    expect(await puts("")).toBe(0);
    await expect(store.getState().saveReportDetails({ name: "n", description: "" })).rejects.toThrow(WORKSPACE_TEXTS.detailsNoReport);
  });

  it("details update the selection, the open data and the list entry", async () => {
    const id = await report("Before");
    const { store, toasts } = workspace();
    await store.getState().loadReports();
    await store.getState().openReport({ _id: id, name: "Before" }, true);
    await store.getState().saveReportDetails({ name: "After", description: "Renamed" });
    expect(store.getState().selected).toMatchObject({ name: "After", description: "Renamed" });
    expect(store.getState().reportData).toMatchObject({ name: "After", description: "Renamed" });
    expect(store.getState().reports.find((r) => r._id === id)?.name).toBe("After");
    expect(toasts()).toContainEqual({ title: WORKSPACE_TEXTS.detailsSaved });
    expect(((await api.getReport(id)).data as { name: string }).name).toBe("After");
  });
});

describe("a block's data source", () => {
  it("a block only in the draft changes the draft alone and says so", async () => {
    const id = await report("Draft", { visualizations: [table("saved")], canvas_layout: LAYOUT, data_sources: [{ id: "ds-2", status: "ready" }] });
    const { store, toasts } = workspace();
    await store.getState().openReport({ _id: id, name: "Draft" });
    showInBuilder(id, store.getState().reportData);
    useReportBuilderStore.getState().addVisualization(table("draft-only", { last_validated_revision: 4 }));
    await cloud.control("DELETE", "/requests");

    await store.getState().switchBlockDataSource("draft-only", "ds-2");
    const block = useReportBuilderStore.getState().visualizations.find((b) => b.id === "draft-only");
    expect(block).toMatchObject({ data_source_id: "ds-2", last_validated_revision: 0 });
    expect(toasts()).toEqual([{ title: WORKSPACE_TEXTS.draftSwitch }]);
    expect(await puts(id)).toBe(0);
  });

  it("a saved block is saved at once; a failed save puts the draft back", async () => {
    const id = await report("Switch", { visualizations: [table("b1")], canvas_layout: LAYOUT, data_sources: [{ id: "ds-a", is_primary: true, status: "ready" }, { id: "ds-b", status: "stale" }, { id: "ds-c", status: "error" }] });
    const { store, toasts } = workspace();
    await store.getState().openReport({ _id: id, name: "Switch" });
    showInBuilder(id, store.getState().reportData);

    await store.getState().switchBlockDataSource("b1", "ds-c");
    expect(toasts()).toEqual([{ title: WORKSPACE_TEXTS.targetInError, variant: "destructive" }]);
    expect(useReportBuilderStore.getState().visualizations[0]!.data_source_id).toBeUndefined();

    await store.getState().switchBlockDataSource("b1", "ds-b");
    expect(toasts().slice(1)).toEqual([{ title: "Data source is 'stale'. The block will update when it is ready." }, { title: WORKSPACE_TEXTS.switched }]);
    expect((await storedBlocks(id))[0]!.data_source_id).toBe("ds-b");
    expect(store.getState().hasUnsavedChanges()).toBe(false);

    await cloud.fault({ method: "PUT", path: `/api/v1/reports/${id}/configuration`, status: 500, body: { success: false, error: "boom" }, times: 1 });
    await store.getState().switchBlockDataSource("b1", "ds-a");
    expect(toasts().at(-1)).toEqual({ title: WORKSPACE_TEXTS.switchFailed, variant: "destructive" });
    expect(useReportBuilderStore.getState().visualizations[0]!.data_source_id).toBe("ds-b");
  });

  it('re-attaching a source the service calls "already attached" still switches the block', async () => {
    const source = await uploadSource("orders");
    const id = await report("Reattach", { visualizations: [table("r1", { data_source_id: "gone" })], canvas_layout: LAYOUT });
    await api.request(`/reports/${id}/data-sources`, { method: "POST", body: JSON.stringify({ data_source_id: source, is_primary: true }) });
    const { store, toasts } = workspace();
    await store.getState().openReport({ _id: id, name: "Reattach" });
    showInBuilder(id, store.getState().reportData);

    store.getState().reattachDataSource("r1");
    expect(store.getState().picker).toEqual({ blockId: "r1", excludedIds: [source] });
    await store.getState().pickDataSource(source, true);

    expect(store.getState().picker).toBeNull();
    expect(toasts().at(-1)).toEqual({ title: WORKSPACE_TEXTS.switched });
    expect((await storedBlocks(id))[0]!.data_source_id).toBe(source);
    const attachCalls = (await cloud.requests()).filter((r) => r.method === "POST" && r.path === `/api/v1/reports/${id}/data-sources`);
    expect(attachCalls).toHaveLength(2);
  });

  it("any other attach failure stops with its message", async () => {
    const id = await report("Attach fails", { visualizations: [table("f1")], canvas_layout: LAYOUT });
    const { store, toasts } = workspace();
    await store.getState().openReport({ _id: id, name: "Attach fails" });
    showInBuilder(id, store.getState().reportData);
    store.getState().reattachDataSource("f1");
    await store.getState().pickDataSource("no-such-source", false);
    expect(toasts().at(-1)).toMatchObject({ variant: "destructive", title: expect.stringMatching(/^Failed to re-attach data source: .+/) });
    expect((await storedBlocks(id))[0]!.data_source_id).toBeUndefined();
  });
});

describe("deleting and creating", () => {
  it("deleting the open report returns to the list", async () => {
    const keep = await report("Kept");
    const gone = await report("Deleted");
    const { store, address } = workspace();
    await store.getState().loadReports();
    await store.getState().openReport({ _id: gone, name: "Deleted" }, true);
    await store.getState().deleteReport(gone);
    expect(store.getState()).toMatchObject({ openReportId: null, selected: null, reportData: null });
    expect(address.current).toBe("/");
    const ids = store.getState().reports.map((r) => r._id);
    expect(ids).not.toContain(gone);
    expect(ids).toContain(keep);
  });

  it("a failed delete shows the text by status", async () => {
    const { store } = workspace();
    await store.getState().deleteReport("no-such-report");
    expect(store.getState().error).toBe(WORKSPACE_TEXTS.notFound);
  });

  it("a created report is listed and opened as from the list", async () => {
    const { store, address } = workspace();
    const id = await store.getState().createReport({ name: "  Fresh  ", description: "  " });
    expect(store.getState().selected).toMatchObject({ _id: id, name: "Fresh" });
    expect(address.current).toBe(`/?reportId=${id}&fromList=true`);
    expect(((await api.getReport(id)).data as { name: string; description: string }).name).toBe("Fresh");
  });
});

describe("sharing and queries", () => {
  it("a share goes through the share service; a query without an open report is refused", async () => {
    const id = await report("Shared");
    const { store } = workspace();
    const outcome = await store.getState().shareReport(id, { type: "emails", emailShares: [{ email: "guest@example.com", permission: "view" }] });
    expect(outcome.success).toBe(true);
    expect(await store.getState().shareReport(id, { type: "bogus" })).toMatchObject({ success: false, error: "Unsupported share type: bogus" });
    await expect(store.getState().runQuery("b", "SELECT 1")).rejects.toThrow(WORKSPACE_TEXTS.noReportSelected);
  });
});

describe("a cross-source table", () => {
  const query = { duckdb_query: "SELECT * FROM orders JOIN items USING (id)", cross_source: true as const, data_source_aliases: ["orders", "items"] };

  it("is saved at once on a report without changes; a failed save takes it away again", async () => {
    const id = await report("Cross", { canvas_layout: LAYOUT });
    const { store, toasts } = workspace();
    await store.getState().openReport({ _id: id, name: "Cross" });
    showInBuilder(id, store.getState().reportData);
    await store.getState().addCrossSourceTable(query);
    expect(toasts().at(-1)).toEqual({ title: WORKSPACE_TEXTS.tableAdded });
    expect((await storedBlocks(id))[0]).toMatchObject({ type: "table", title: "Cross-source table", page_id: "page-1", cross_source: true, data_source_aliases: ["orders", "items"] });
    expect(store.getState().hasUnsavedChanges()).toBe(false);

    await cloud.fault({ method: "PUT", path: `/api/v1/reports/${id}/configuration`, status: 403, body: { success: false, error: "no" }, times: 1 });
    await store.getState().addCrossSourceTable(query);
    expect(toasts().at(-1)).toEqual({ title: WORKSPACE_TEXTS.noAccess, variant: "destructive" });
    expect(useReportBuilderStore.getState().visualizations).toHaveLength(1);
  });

  it("joins the draft when the report has unsaved changes", async () => {
    const id = await report("Cross draft", { visualizations: [table("d1")], canvas_layout: LAYOUT });
    const { store, toasts } = workspace();
    await store.getState().openReport({ _id: id, name: "Cross draft" });
    showInBuilder(id, store.getState().reportData);
    useReportBuilderStore.getState().updateVisualization("d1", { title: "Changed" });
    await cloud.control("DELETE", "/requests");
    await store.getState().addCrossSourceTable(query);
    expect(toasts().at(-1)).toEqual({ title: WORKSPACE_TEXTS.tableDrafted });
    expect(useReportBuilderStore.getState().visualizations).toHaveLength(2);
    expect(await puts(id)).toBe(0);
  });
});
