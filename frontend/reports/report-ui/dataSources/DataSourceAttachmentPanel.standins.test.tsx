// @vitest-environment happy-dom
// The panel's actions against the cloud stand-in: what reaches the service, and what the user reads.
import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { sendUpload } from "../../../app/shared/dataSources/uploadPipeline.ts";
import { startCloudStandin, type CloudStandin } from "../../../testKit/cloudStandin.ts";
import type { AttachedDataSource } from "../layout/reportDocument.ts";
import { reportAuthConfig } from "../reportAuthConfig.ts";
import { reportsApi } from "../reportsApi.ts";
import { BASELINE_MISSING } from "./attachmentRequests.ts";
import { DataSourceAttachmentPanel, PANEL_TEXTS } from "./DataSourceAttachmentPanel.tsx";
import { followIngest, uploadStepsOf } from "./reportUploads.ts";
import { reportOwnerSession } from "../testing/reportOwnerSession.ts";

const EMAIL = "panel@example.com";
const PASSWORD = "correct horse battery";
const STALE = "The data source attachment changed since it was loaded. Reload the report and try again.";

let cloud: CloudStandin;
let orders = "";
let items = "";

async function readySource(name: string, csv: string): Promise<string> {
  const id = await sendUpload(new File([csv], `${name}.csv`, { type: "text/csv" }), { kind: "new", name }, uploadStepsOf());
  await followIngest(id);
  return id;
}

beforeAll(async () => {
  cloud = await startCloudStandin();
  await cloud.seedUser(EMAIL, PASSWORD);
  const { token, orgId } = await reportOwnerSession(cloud, EMAIL, PASSWORD);
  reportAuthConfig.set({ endpoint: `${cloud.url}/api/v1`, token, orgId, salesChannel: "desktop" });
  [orders, items] = await Promise.all([readySource("Orders", "id,total\n1,10\n"), readySource("Items", "id,sku\n1,A\n")]);
});
afterAll(async () => {
  reportAuthConfig.clear();
  await cloud?.stop();
});
afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function reportWithBoth(): Promise<string> {
  const id = ((await reportsApi.createBlankReport("Sales", undefined, orders)).data as { id: string }).id;
  await reportsApi.request(`/reports/${id}/data-sources`, { method: "POST", body: JSON.stringify({ data_source_id: items, alias: "items" }) });
  return id;
}
const attachmentsOf = async (id: string) => ((await reportsApi.getReport(id)).data as { data_sources: AttachedDataSource[] }).data_sources;

const withoutBaselines = (list: AttachedDataSource[]) =>
  list.map((attachment) => {
    const copy = { ...attachment };
    delete copy.created_at;
    delete copy.updated_at;
    return copy;
  });

function renderPanel(reportId: string, attachments: AttachedDataSource[], onChanged: () => Promise<void> | void = vi.fn()) {
  render(<DataSourceAttachmentPanel reportId={reportId} attachments={attachments} onChanged={onChanged} />);
  return within(screen.getByTestId(`data-source-attachment-row-${items}`));
}

describe("data-source panel against the cloud stand-in", () => {
  it("an emptied alias removes it, and the panel reloads the attachments", async () => {
    const id = await reportWithBoth();
    const onChanged = vi.fn();
    const row = renderPanel(id, await attachmentsOf(id), onChanged);
    await userEvent.click(row.getByRole("button", { name: PANEL_TEXTS.alias }));
    await userEvent.clear(row.getByLabelText(PANEL_TEXTS.aliasTitle));
    await userEvent.click(row.getByRole("button", { name: PANEL_TEXTS.save }));
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect((await attachmentsOf(id)).find((a) => a.id === items)).not.toHaveProperty("alias");
  });

  it("a change made meanwhile is refused with the service's text, and nothing changes", async () => {
    const id = await reportWithBoth();
    const seen = (await attachmentsOf(id)).map((a) => (a.id === items ? { ...a, created_at: "2020-01-01T00:00:00.000Z" } : a));
    const onChanged = vi.fn();
    const row = renderPanel(id, seen, onChanged);
    await userEvent.click(row.getByRole("button", { name: PANEL_TEXTS.primary }));
    expect((await screen.findByRole("alert")).textContent).toBe(STALE);
    expect(onChanged).not.toHaveBeenCalled();
    expect((await attachmentsOf(id)).map((a) => [a.id, a.is_primary])).toEqual([[orders, true], [items, false]]);
  });

  it("without its own baseline an attachment takes the one of a fresh read, and a failed reload says so", async () => {
    const id = await reportWithBoth();
    const seen = withoutBaselines(await attachmentsOf(id));
    const row = renderPanel(id, seen, () => Promise.reject(new Error("offline")));
    await userEvent.click(row.getByRole("button", { name: PANEL_TEXTS.primary }));
    expect((await screen.findByRole("alert")).textContent).toBe(PANEL_TEXTS.reloadFailed);
    expect((await attachmentsOf(id)).map((a) => [a.id, a.is_primary])).toEqual([[orders, false], [items, true]]);
  });

  it("an attachment the report no longer has, and no baseline, cannot be changed", async () => {
    const id = await reportWithBoth();
    const seen = withoutBaselines(await attachmentsOf(id));
    await reportsApi.request(`/reports/${id}/data-sources/${items}`, { method: "DELETE" });
    const row = renderPanel(id, seen);
    await userEvent.click(row.getByRole("button", { name: PANEL_TEXTS.primary }));
    expect((await screen.findByRole("alert")).textContent).toBe(BASELINE_MISSING);
  });
});

describe("data-source panel texts", () => {
  it("warns over the soft cap, not counting the legacy dataset", () => {
    const many: AttachedDataSource[] = [{ id: "__legacy__", name: "Legacy" }, ...Array.from({ length: 11 }, (_, i) => ({ id: `ds-${i}`, name: `Source ${i}`, status: "ready" as const }))];
    render(<DataSourceAttachmentPanel reportId="r" attachments={many} onChanged={vi.fn()} />);
    expect(screen.getByTestId("data-source-attachment-softcap-warning").textContent).toBe(PANEL_TEXTS.softCap(11));
    expect(within(screen.getByTestId("data-source-attachment-row-__legacy__")).queryAllByRole("button")).toEqual([]);
  });

  it("collapses to its narrow rail and remembers it", async () => {
    render(<DataSourceAttachmentPanel reportId="r" attachments={[]} onChanged={vi.fn()} />);
    expect(screen.getByText(PANEL_TEXTS.emptyAttach)).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: PANEL_TEXTS.collapseLabel }));
    expect(screen.getByTestId("data-source-attachment-panel").style.width).toBe("40px");
    expect(JSON.parse(localStorage.getItem("tarnwick-ds-panel")!)).toEqual({ state: { collapsed: true }, version: 1 });
    await userEvent.click(screen.getByRole("button", { name: PANEL_TEXTS.expandLabel }));
    expect(screen.getByTestId("data-source-attachment-panel").style.width).toBe("292px");
  });
});
