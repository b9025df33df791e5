// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useReportBuilderStore } from "../builder/reportBuilderStore.ts";
import type { ReportDocument } from "../layout/reportDocument.ts";
import { ReportManager, reportSchema, type ReportManagerProps } from "./ReportManager.tsx";

beforeAll(() => {
  globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;
  Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 1200 });
});
afterEach(cleanup);
beforeEach(() => useReportBuilderStore.setState({ loadedReportId: null, past: [], future: [], visualizations: [], canvasLayout: null, activePageId: "page-1" }));

const entry = { _id: "r1", name: "Quarterly" };
const data: ReportDocument = {
  _id: "r1",
  visualizations: [{ id: "t", type: "text", title: "Stored title", page_id: "page-1" }],
  canvas_layout: { v: 2, mode: "grid", cols: 12, rowHeight: 32, pages: [{ id: "page-1", name: "Overview" }], blocks: [{ i: "t", x: 0, y: 0, w: 12, h: 4 }] },
  data_sources: [{ id: "ds", is_primary: true, status: "ready" }],
};

function manager(props: Partial<ReportManagerProps>) {
  const base: ReportManagerProps = {
    reports: [entry],
    selectedReport: entry,
    reportData: null,
    onSelectReport: vi.fn(),
    onBackToList: vi.fn(),
    query: () => Promise.resolve({ columns: [], data: [] }),
  };
  const all = { ...base, ...props };
  render(<ReportManager {...all} />);
  return all;
}

describe("the workspace's main view", () => {
  it("shows the opening state, then a failure with its way back", () => {
    manager({});
    expect(screen.getByRole("status", { name: "Opening report" }).textContent).toBe("Opening report…");
    cleanup();
    const props = manager({ reportError: "Report not found" });
    expect(screen.getByRole("alert").textContent).toBe("Report not found");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(props.onSelectReport).toHaveBeenCalledWith(entry, false);
    fireEvent.click(screen.getByRole("button", { name: "Back to reports" }));
    expect(props.onBackToList).toHaveBeenCalled();
  });

  it("opens in the editor and previews the draft, edits included; Home goes back to the list", async () => {
    const props = manager({ reportData: data });
    expect(screen.getByRole("tab", { name: "Editor" }).getAttribute("aria-selected")).toBe("true");
    expect(await screen.findByTestId("grid-cell-t")).toBeTruthy();
    act(() => useReportBuilderStore.getState().updateVisualization("t", { title: "Edited title" }));
    fireEvent.click(screen.getByRole("tab", { name: "Preview" }));
    expect(screen.getByTestId("report-viewer")).toBeTruthy();
    expect(await screen.findByText("Edited title")).toBeTruthy();
    expect(screen.queryByText("Stored title")).toBeNull();
    fireEvent.click(screen.getByTitle("Go back to home"));
    expect(props.onBackToList).toHaveBeenCalled();
  });

  it.each<[string, ReportDocument, string[] | undefined]>([
    ["its own", { dataframe_schema: { columns: [{ name: "own", type: "VARCHAR" }] } }, ["own"]],
    ["the primary source's", { data_sources: [{ id: "a", dataframe_schema: { columns: [{ name: "first", type: "INT" }] } }, { id: "b", is_primary: true, dataframe_schema: { columns: [{ name: "primary", type: "INT" }] } }] }, ["primary"]],
    ["the first source's", { data_sources: [{ id: "a", dataframe_schema: { columns: [{ name: "first", type: "INT" }] } }] }, ["first"]],
    ["none", {}, undefined],
  ])("the schema offered is %s", (_name, document, names) => {
    expect(reportSchema(document)?.map((c) => c.name)).toEqual(names);
  });

  it.each([
    ["to view opens in the preview only", "view", false],
    ["to edit opens in the editor as the user's own does", "edit", true],
  ] as const)("a report shared %s", async (_name, permission, editable) => {
    const shared = { ...entry, permission, shared_by: "Ada" };
    manager({ reports: [], sharedReports: [shared], selectedReport: shared, reportData: data, mode: "builder" });
    expect(screen.queryAllByRole("tab", { name: "Editor" })).toHaveLength(editable ? 1 : 0);
    expect(screen.queryAllByTestId("report-viewer")).toHaveLength(editable ? 0 : 1);
    expect(screen.queryAllByText("View only")).toHaveLength(editable ? 0 : 1);
  });
});
