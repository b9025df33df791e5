// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { ReportBlock } from "../layout/reportDocument.ts";
import { ReportBuilder } from "./ReportBuilder.tsx";
import { useReportBuilderStore } from "./reportBuilderStore.ts";

beforeAll(() => {
  // jsdom has no layout: give the canvas a width so cells are drawn.
  globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;
  Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 1200 });
});
afterEach(cleanup);
beforeEach(() => useReportBuilderStore.setState({ loadedReportId: null, past: [], future: [], visualizations: [], canvasLayout: null }));

const blocks: ReportBlock[] = [{ id: "t", type: "text", title: "Notes", page_id: "p1", formatting: { content: "hello" } }];
const layout = { v: 2, mode: "grid", cols: 12, rowHeight: 32, pages: [{ id: "p1", name: "One" }], blocks: [{ i: "t", x: 2, y: 0, w: 6, h: 4 }] };
const cellOf = () => screen.getByTestId("grid-cell-t").dataset.cell;

function renderBuilder() {
  render(<ReportBuilder reportId="r" title="R" blocks={blocks} layout={layout} attachments={[{ id: "a", status: "ready" }]} query={() => Promise.reject(new Error("no"))} />);
}

describe("ReportBuilder canvas keys", () => {
  it("loading adds no history; arrows move, Shift+arrows resize, Ctrl+Z undoes", () => {
    renderBuilder();
    expect(cellOf()).toBe("2,0,6,4");
    expect(useReportBuilderStore.getState().past).toHaveLength(0);
    fireEvent.pointerDown(screen.getByTestId("grid-cell-t"));
    fireEvent.keyDown(window, { key: "ArrowRight" });
    expect(cellOf()).toBe("3,0,6,4");
    fireEvent.keyDown(window, { key: "ArrowDown", shiftKey: true });
    expect(cellOf()).toBe("3,0,6,5");
    fireEvent.keyDown(window, { key: "ArrowUp" }); // already at the top: no step
    expect(useReportBuilderStore.getState().past).toHaveLength(2);
    fireEvent.keyDown(window, { key: "z", ctrlKey: true });
    expect(cellOf()).toBe("3,0,6,4");
    fireEvent.keyDown(window, { key: "z", ctrlKey: true, shiftKey: true });
    expect(cellOf()).toBe("3,0,6,5");
  });

  it("arrows typed in a text field leave the selected block alone", () => {
    renderBuilder();
    fireEvent.pointerDown(screen.getByTestId("grid-cell-t"));
    fireEvent.click(screen.getByText("Rename page"));
    const input = screen.getByLabelText("Page name");
    fireEvent.keyDown(input, { key: "ArrowLeft" });
    fireEvent.keyDown(input, { key: "z", ctrlKey: true });
    expect(cellOf()).toBe("2,0,6,4");
  });

  it("logs block_moved once, 500 ms after the last move", () => {
    vi.useFakeTimers();
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    try {
      renderBuilder();
      fireEvent.pointerDown(screen.getByTestId("grid-cell-t"));
      fireEvent.keyDown(window, { key: "ArrowRight" });
      act(() => void vi.advanceTimersByTime(300));
      fireEvent.keyDown(window, { key: "ArrowRight" });
      act(() => void vi.advanceTimersByTime(499));
      expect(info.mock.calls.filter(([line]) => String(line).includes("report.layout"))).toHaveLength(0);
      act(() => void vi.advanceTimersByTime(1));
      expect(info.mock.calls.map(([line]) => String(line)).filter((line) => line.includes("report.layout"))).toEqual(['[TELEMETRY] report.layout.block_moved {"reportId":"r"}']);
    } finally {
      info.mockRestore();
      vi.useRealTimers();
    }
  });

  it("deleting the only page shows 'Add a page to begin'", () => {
    renderBuilder();
    fireEvent.click(screen.getByText("Delete page"));
    fireEvent.click(screen.getAllByText("Delete page").at(-1)!);
    expect(screen.getByText("Add a page to begin")).toBeTruthy();
    expect(screen.getByTestId("builder-status").textContent).toBe("No pages yet — add a page to start building");
  });
});
