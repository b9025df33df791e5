// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { FullQueryFunction } from "../blocks/BlockRenderer.tsx";
import { useReportBuilderStore } from "../builder/reportBuilderStore.ts";
import type { AttachedDataSource, ReportBlock } from "../layout/reportDocument.ts";
import { ReportViewer } from "./ReportViewer.tsx";

beforeAll(() => {
  globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;
});
afterEach(cleanup);
beforeEach(() => useReportBuilderStore.setState({ loadedReportId: null, past: [], future: [], visualizations: [], canvasLayout: null, activePageId: "page-1" }));

const layout = (blocks: { i: string; x: number; y: number; w: number; h: number }[], pages = [{ id: "page-1", name: "Overview" }]) => ({ v: 2, mode: "grid", cols: 12, rowHeight: 32, pages, blocks });
const noQuery: FullQueryFunction = () => Promise.resolve({ columns: [], data: [] });

describe("the read-only report", () => {
  it.each([
    ["no report id", { reportId: "" }, "Invalid Report", "No report ID provided. Please select a valid report to view."],
    ["a schema that is not a list", { reportId: "r", schema: { columns: "x" } }, "Report Data Invalid", "The report data appears to be corrupted or incomplete. Please try refreshing or contact support."],
    ["no pages", { reportId: "r", layout: layout([], []) }, "No pages in this report", "Open the editor to add the first page."],
    ["an empty page", { reportId: "r", layout: layout([]) }, "No content on this page", "This page is empty. Open the editor to add blocks to it."],
    ["blocks that are not a list", { reportId: "r", blocks: "broken", layout: layout([]) }, "No content on this page", "This page is empty. Open the editor to add blocks to it."],
  ])("%s", async (_name, props, title, text) => {
    render(<ReportViewer blocks={[]} layout={layout([])} query={noQuery} {...props} />);
    expect(await screen.findByText(title)).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("places cells on the 12-column rows and sends each block's query to its own source or its aliases", async () => {
    const attachments: AttachedDataSource[] = [
      { id: "ds-orders", is_primary: true, status: "ready", name: "orders" },
      { id: "ds-items", status: "ready", name: "items", alias: "items" },
    ];
    const blocks: ReportBlock[] = [
      { id: "k", type: "kpi", title: "Total", page_id: "page-1", duckdb_query: "SELECT 1 AS value" },
      { id: "own", type: "table", title: "Items", page_id: "page-1", duckdb_query: "SELECT * FROM {{DATASET}}", data_source_id: "ds-items" },
      { id: "gone", type: "table", title: "Detached", page_id: "page-1", duckdb_query: "SELECT 2", data_source_id: "ds-removed" },
      { id: "joined", type: "table", title: "Joined", page_id: "page-1", duckdb_query: "SELECT * FROM orders JOIN items USING (sku)", cross_source: true, data_source_aliases: ["orders", "items"] },
    ];
    const query = vi.fn<FullQueryFunction>(() => Promise.resolve({ columns: ["value"], data: [[1]] }));
    render(
      <ReportViewer
        reportId="r"
        blocks={blocks}
        attachments={attachments}
        query={query}
        layout={layout([{ i: "k", x: 0, y: 0, w: 4, h: 3 }, { i: "own", x: 4, y: 0, w: 8, h: 6 }, { i: "gone", x: 0, y: 6, w: 12, h: 6 }, { i: "joined", x: 0, y: 12, w: 6, h: 6 }])}
      />,
    );
    const kpi = await screen.findByTestId("viewer-cell-k");
    expect(kpi.style.getPropertyValue("--rv-column")).toBe("1");
    expect(kpi.style.getPropertyValue("--rv-span")).toBe("4");
    expect(screen.getByTestId("viewer-cell-own").style.getPropertyValue("--rv-column")).toBe("5");
    expect(kpi.parentElement).toBe(screen.getByTestId("viewer-cell-own").parentElement);
    expect(kpi.parentElement).not.toBe(screen.getByTestId("viewer-cell-gone").parentElement);
    await waitFor(() => expect(new Set(query.mock.calls.map(([id]) => id))).toEqual(new Set(["k", "own", "gone", "joined"])));
    const call = (id: string) => query.mock.calls.find(([blockId]) => blockId === id)!;
    expect(call("k")[2]).toBe("ds-orders");
    expect(call("own")[2]).toBe("ds-items");
    expect(call("gone")[2]).toBe("ds-orders");
    expect(call("joined")[2]).toBeNull();
    expect(call("joined")[3]).toMatchObject({ crossSource: true, dataSourceAliases: ["orders", "items"] });
  });

  it("without an attachment marked primary, a block without its own source names none", async () => {
    const query = vi.fn<FullQueryFunction>(() => Promise.resolve({ columns: ["value"], data: [[1]] }));
    render(
      <ReportViewer
        reportId="r"
        blocks={[{ id: "k", type: "kpi", page_id: "page-1", duckdb_query: "SELECT 1 AS value" }]}
        attachments={[{ id: "ds-a", status: "ready" }]}
        query={query}
        layout={layout([{ i: "k", x: 0, y: 0, w: 4, h: 3 }])}
      />,
    );
    await waitFor(() => expect(query).toHaveBeenCalled());
    expect(query.mock.calls[0]![2]).toBeNull();
  });

  it("shows the draft the store already holds for this report, unsaved edits included", async () => {
    const saved: ReportBlock[] = [{ id: "t", type: "text", title: "Saved", page_id: "page-1", formatting: { content: "stored text" } }];
    useReportBuilderStore.setState({
      loadedReportId: "r",
      visualizations: [{ id: "t", type: "text", title: "Draft", page_id: "page-1", formatting: { content: "edited in the builder" } }],
      canvasLayout: { v: 2, mode: "grid", cols: 12, rowHeight: 32, pages: [{ id: "page-1", name: "Overview" }], blocks: [{ i: "t", x: 0, y: 0, w: 12, h: 4 }] },
    });
    render(<ReportViewer reportId="r" blocks={saved} layout={layout([{ i: "t", x: 0, y: 0, w: 12, h: 4 }])} query={noQuery} />);
    expect(await screen.findByText("Draft")).toBeTruthy();
    expect(screen.queryByText("Saved")).toBeNull();
  });
});
