// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { AttachedDataSource, ReportBlock } from "../layout/reportDocument.ts";
import { ReportBuilder } from "./ReportBuilder.tsx";
import { useReportBuilderStore } from "./reportBuilderStore.ts";

beforeAll(() => {
  globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;
});
afterEach(cleanup);
beforeEach(() => useReportBuilderStore.setState({ loadedReportId: null, past: [], future: [], visualizations: [], canvasLayout: null, queryStatuses: {} }));

const kpi: ReportBlock = { id: "k", type: "kpi", title: "Total", page_id: "p1", duckdb_query: "SELECT COUNT(*) FROM {{DATASET}}", data_source_id: "a" };
const layout = { v: 2, mode: "grid", cols: 12, rowHeight: 32, pages: [{ id: "p1", name: "One" }], blocks: [] };
// A query that never answers keeps the block "not run".
const pending = () => new Promise<never>(() => {});

function renderBuilder(status: NonNullable<AttachedDataSource["status"]>, onSave: (p: unknown) => void) {
  render(<ReportBuilder reportId="r" blocks={[kpi]} layout={layout} attachments={[{ id: "a", status, is_primary: true }]} query={pending} onSave={onSave} />);
}

describe("saving", () => {
  it("a report saved right after loading hands the payload to the callback", async () => {
    const onSave = vi.fn();
    renderBuilder("ready", onSave);
    fireEvent.click(screen.getByText("Save Report"));
    await waitFor(() => expect(onSave).toHaveBeenCalledTimes(1));
    expect(onSave.mock.calls[0]![0].visualizations.map((b: ReportBlock) => b.id)).toEqual(["k"]);
  });

  it("an edited query that has not run blocks the save with 'Cannot save report'", async () => {
    const onSave = vi.fn();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    renderBuilder("error", onSave);
    useReportBuilderStore.getState().updateVisualization("k", { duckdb_query: "SELECT 2" });
    fireEvent.click(await screen.findByText("Save Report"));
    expect(await screen.findByText("Cannot save report")).toBeTruthy();
    expect(screen.getByText("Total (kpi)")).toBeTruthy();
    expect(onSave).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it("a generating source keeps the button at 'Loading data…', disabled", () => {
    renderBuilder("generating", vi.fn());
    const button = screen.getByText("Loading data…") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.title).toBe("Wait for report data to finish loading");
  });
});
