// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { paginationCaption } from "./pagingCaption.ts";
import { pageSizeOptions } from "./PaginationControl.tsx";
import { DOCUMENT_ACTION_TEXTS } from "./documentActions.tsx";
import { JSON_LINE_CAP } from "./JsonView.tsx";
import { ResultViewer } from "./ResultViewer.tsx";
import { RESULT_TEXTS } from "./resultTexts.ts";
import { treeDragData } from "./TreeView.tsx";

describe("page sizes and the caption", () => {
  it.each([
    [20, [1, 5, 10, 20, 25, 50, 100]],
    [50, [1, 5, 10, 25, 50, 100]],
    [250, [1, 5, 10, 25, 50, 100, 250]],
  ])("a page size of %i offers %j", (size, offered) => expect(pageSizeOptions(size)).toEqual(offered));

  it.each([
    [0, 1, 50, { totalCount: 0 }, "No documents (0 total)"],
    [0, 1, 50, {}, "No documents"],
    [50, 2, 50, {}, "Documents 51 to 100"],
    [34, 25, 50, { totalCount: 1234, position: "end" }, "Documents 1201 to 1234 of 1234"],
    [34, 25, 50, { totalCount: 1234 }, "Documents 1201 to 1234"],
  ])("%i rows on page %i of %i with %j read %s", (rows, page, size, metadata, caption) => {
    expect(paginationCaption(rows, page, size, metadata)).toBe(caption);
  });
});

describe("ResultViewer table", () => {
  afterEach(cleanup);

  it("renders at most 500 rows and says how many more there are", () => {
    const data = Array.from({ length: 650 }, (_, i) => ({ _id: i, n: i }));
    render(<ResultViewer data={data} mode="table" showFooter={false} />);
    expect(screen.getByText(RESULT_TEXTS.moreRows(150))).toBeTruthy();
    // the rows beyond the window are spacers, not rendered rows
    expect(document.querySelectorAll("tbody tr[data-row]").length).toBeLessThanOrEqual(60);
  });

  it("draws a bounded prefix of a long value and a bounded number of columns", () => {
    const wide = Object.fromEntries(Array.from({ length: 10_000 }, (_, i) => [`f${i}`, i]));
    render(<ResultViewer data={[{ _id: 1, a: "x".repeat(5_000_000), ...wide }]} mode="table" showFooter={false} />);
    const cell = document.querySelector('td[data-column="a"] span')!;
    expect(cell.textContent).toBe(`${"x".repeat(1000)}…`);
    expect(document.querySelectorAll("thead th[data-column]").length).toBe(100);
    expect(screen.getByText(RESULT_TEXTS.moreColumns(10_002 - 100))).toBeTruthy();
  });

  it("draws a bounded prefix of a long line in the JSON view and names the rest", () => {
    render(<ResultViewer data={[{ _id: 1, a: "x".repeat(5_000_000) }]} mode="json" showFooter={false} />);
    const line = [...document.querySelectorAll("[data-line]")].find((l) => l.textContent!.includes('"a"'))!;
    const more = line.querySelector('[data-testid="json-line-more"]')!;
    // the line's drawn text (coloured by kind) is the cap's length, before the notice
    expect(line.textContent!.length - more.textContent!.length).toBe(JSON_LINE_CAP);
    expect(more.textContent).toBe(RESULT_TEXTS.moreCharacters('  "a": "'.length + 5_000_001 - JSON_LINE_CAP));
  });

  it("shows a UUID cell as its text, not as an object to explore", () => {
    render(<ResultViewer data={[{ _id: 1, u: { $binary: { base64: "ASNFZ4mrze8BI0VniavN7w==", subType: "04" } } }]} mode="table" showFooter={false} />);
    const cell = document.querySelector('td[data-column="u"]')!;
    expect(cell.querySelector(".tw-explore-chip")).toBeNull();
    expect(cell.textContent).toContain("01234567-89ab-cdef-0123-456789abcdef");
  });

  it("shows the header and the empty text for an empty page", () => {
    render(<ResultViewer data={[]} mode="table" showFooter={false} />);
    expect(screen.getByText(RESULT_TEXTS.noDocuments)).toBeTruthy();
  });
});

describe("find, exploration and drag data", () => {
  afterEach(() => {
    cleanup();
    localStorage.clear();
  });
  const docs = [
    { _id: 1, name: "Ada", address: { city: "Oslo", zip: 1 }, tags: ["x", "y"] },
    { _id: 2, name: "Grace", address: { city: "Bergen", zip: 2 }, tags: [] },
  ];
  const openFind = (query: string, matchCase = false) => {
    fireEvent.keyDown(screen.getByTestId("result-viewer"), { key: "f", ctrlKey: true });
    fireEvent.change(screen.getByLabelText("Find in results..."), { target: { value: query } });
    if (matchCase) fireEvent.click(screen.getByLabelText("Match case"));
  };

  it("tree find expands every ancestor of a match, counts them and cycles with Enter", () => {
    render(<ResultViewer data={docs} mode="tree" showFooter={false} />);
    openFind("oslo");
    expect(screen.getByTestId("find-counter").textContent).toBe("1/1");
    expect(document.querySelector('tr[data-path="0.address.city"]')).not.toBeNull();
    expect(document.querySelector('mark[data-find="current"]')?.textContent).toBe("Oslo");
    fireEvent.click(screen.getByLabelText("Match case"));
    expect(screen.getByTestId("find-counter").textContent).toBe("No matches");
    fireEvent.change(screen.getByLabelText("Find in results..."), { target: { value: "a" } });
    fireEvent.keyDown(screen.getByLabelText("Find in results..."), { key: "Enter" });
    const first = screen.getByTestId("find-counter").textContent;
    fireEvent.keyDown(screen.getByLabelText("Find in results..."), { key: "Enter", shiftKey: true });
    expect([first, screen.getByTestId("find-counter").textContent]).toEqual([expect.stringMatching(/^2\//), expect.stringMatching(/^1\//)]);
    fireEvent.keyDown(screen.getByLabelText("Find in results..."), { key: "Escape" });
    expect(screen.queryByLabelText("Find in results...")).toBeNull();
  });

  it("JSON find waits 150 ms before it searches the text", async () => {
    vi.useFakeTimers();
    try {
      render(<ResultViewer data={docs} mode="json" showFooter={false} />);
      openFind("Bergen");
      expect(screen.getByTestId("find-counter").textContent).toBe("No matches");
      await act(async () => vi.advanceTimersByTime(149));
      expect(screen.getByTestId("find-counter").textContent).toBe("No matches");
      await act(async () => vi.advanceTimersByTime(1));
      expect(screen.getByTestId("find-counter").textContent).toBe("1/1");
    } finally {
      vi.useRealTimers();
    }
  });

  it("table exploration follows a member, keeps the path per collection and cuts it from the trail", () => {
    const props = { data: docs, mode: "table" as const, showFooter: false, connectionId: "c1", database: "db", collection: "people" };
    const { unmount } = render(<ResultViewer {...props} />);
    fireEvent.click(screen.getAllByRole("button", { name: "Object" })[0]!);
    expect(localStorage.getItem("nested-path:c1:db:people")).toBe('["address"]');
    expect([...document.querySelectorAll("thead th")].map((th) => th.getAttribute("data-column"))).toEqual(["_id", "city", "zip"]);
    unmount();
    render(<ResultViewer {...props} />);
    expect(screen.getByTestId("nested-path").textContent).toContain("address");
    fireEvent.click(screen.getByRole("button", { name: "Document Root" }));
    expect(localStorage.getItem("nested-path:c1:db:people")).toBeNull();
    expect(screen.queryByTestId("nested-path")).toBeNull();
  });

  it("a resize handle holds the width between 100 px and the column's maximum", () => {
    render(<ResultViewer data={docs} mode="table" showFooter={false} />);
    const handle = screen.getByLabelText("Drag to resize name");
    const header = () => (handle.closest("th") as HTMLElement).style.width;
    fireEvent.pointerDown(handle, { clientX: 500 });
    fireEvent.pointerMove(window, { clientX: 2000 });
    expect(header()).toBe("500px");
    fireEvent.pointerMove(window, { clientX: 0 });
    fireEvent.pointerUp(window);
    expect(header()).toBe("100px");
  });

  it.each([
    [{ path: "0.address.city", key: "city", value: "Oslo", type: "string", fields: [] }, "Oslo", { field: "address.city", value: "Oslo", type: "string" }],
    [{ path: "1.tags", key: "tags", value: "[ 0 items ]", type: "Array", fields: [] }, [], { field: "tags", value: "[]", type: "Array" }],
    [{ path: "0.address", key: "address", value: "{2}", type: "object", fields: [] }, { city: "Oslo" }, { field: "address", value: "{}", type: "object" }],
  ])("drag data of %j", (node, raw, expected) => expect(treeDragData(node, raw)).toEqual(expected));
});

describe("JSON view selection", () => {
  afterEach(cleanup);

  it("Ctrl+A selects every document, Escape and the clear button clear, and a projected query turns it off", () => {
    const docs = [{ _id: 1 }, { _id: 2 }];
    render(<ResultViewer data={docs} mode="json" showFooter={false} enableContextMenu />);
    const selection = () => screen.getByTestId("json-selection").textContent;
    expect(selection()).toBe(RESULT_TEXTS.selectionHint);
    fireEvent.keyDown(screen.getByTestId("result-json"), { key: "a", ctrlKey: true });
    expect(selection()).toContain("2 documents selected");
    fireEvent.click(screen.getByLabelText(RESULT_TEXTS.clearSelection));
    expect(selection()).toBe(RESULT_TEXTS.selectionHint);
    fireEvent.keyDown(screen.getByTestId("result-json"), { key: "a", ctrlKey: true });
    fireEvent.keyDown(screen.getByTestId("result-json"), { key: "Escape" });
    expect(selection()).toBe(RESULT_TEXTS.selectionHint);
    cleanup();
    render(<ResultViewer data={docs} mode="json" showFooter={false} />);
    expect(screen.queryByTestId("json-selection")).toBeNull();
  });

  it("selected text picks the documents it covers, on the page shown now", () => {
    // Selects the drawn lines from the one holding `from` to the one holding `to`, and lets go.
    const selectLines = (from: string, to: string) => {
      const lines = [...document.querySelectorAll<HTMLElement>("[data-line]")];
      const first = lines.find((line) => line.textContent?.includes(from));
      const last = lines.find((line) => line.textContent?.includes(to));
      const range = document.createRange();
      range.setStart(first!, 0);
      range.setEnd(last!, last!.childNodes.length);
      window.getSelection()!.removeAllRanges();
      window.getSelection()!.addRange(range);
      fireEvent.mouseUp(screen.getByTestId("result-json"));
    };
    const selection = () => screen.getByTestId("json-selection").textContent;
    const { rerender } = render(<ResultViewer data={[{ _id: 1, a: "x" }, { _id: 2, a: "y" }, { _id: 3, a: "z" }]} mode="json" showFooter={false} enableContextMenu />);
    selectLines('"_id": 2', '"_id": 3');
    expect(selection()).toContain(RESULT_TEXTS.documentsSelected(2));
    // a new page: its own text, not the last page's, maps the selection
    rerender(<ResultViewer data={[{ _id: 4, a: "w" }, { _id: 5, a: "v" }, { _id: 6, a: "u" }, { _id: 7, a: "t" }]} mode="json" showFooter={false} enableContextMenu />);
    selectLines('"_id": 4', '"a": "t"');
    expect(selection()).toContain(RESULT_TEXTS.documentsSelected(4));
  });
});

describe("Count Documents", () => {
  afterEach(cleanup);

  it("shows the count the view hands in, for the page it counted", async () => {
    const countDocuments = vi.fn(async () => 7);
    const docs = [{ _id: 1 }, { _id: 2 }];
    const { rerender } = render(<ResultViewer data={docs} mode="json" tabId="t1" connectionId="c1" countDocuments={countDocuments} />);
    fireEvent.click(screen.getByRole("button", { name: RESULT_TEXTS.countDocuments }));
    expect(await screen.findByRole("button", { name: RESULT_TEXTS.documentCount(7) })).toBeTruthy();
    expect(countDocuments).toHaveBeenCalledTimes(1);
    // A new page has not been counted yet.
    rerender(<ResultViewer data={[{ _id: 3 }]} mode="json" tabId="t1" connectionId="c1" countDocuments={countDocuments} />);
    expect(screen.getByRole("button", { name: RESULT_TEXTS.countDocuments })).toBeTruthy();
  });
});

describe("table column widths", () => {
  afterEach(cleanup);
  const docs = [{ _id: 1, name: "Ada" }];
  const nameWidth = () => (screen.getByLabelText("Drag to resize name").closest("th") as HTMLElement).style.width;
  const colWidths = () => [...document.querySelectorAll("colgroup col")].map((col) => (col as HTMLElement).style.width);

  it("keeps a dragged width for its tab across a change of view, and only for that tab", () => {
    const { rerender } = render(<ResultViewer data={docs} mode="table" showFooter={false} tabId="wide-tab" />);
    const before = nameWidth();
    fireEvent.pointerDown(screen.getByLabelText("Drag to resize name"), { clientX: 100 });
    fireEvent.pointerMove(window, { clientX: 250 });
    fireEvent.pointerUp(window);
    const dragged = nameWidth();
    expect(dragged).not.toBe(before);
    // The col of the column carries the same width, and the table is as wide as its cols.
    expect(colWidths()).toContain(dragged);
    const tableWidth = Number.parseFloat((document.querySelector("table") as HTMLElement).style.width);
    expect(tableWidth).toBe(colWidths().reduce((sum, width) => sum + Number.parseFloat(width), 0));
    rerender(<ResultViewer data={docs} mode="json" showFooter={false} tabId="wide-tab" />);
    rerender(<ResultViewer data={docs} mode="table" showFooter={false} tabId="wide-tab" />);
    expect(nameWidth()).toBe(dragged);
    cleanup();
    render(<ResultViewer data={docs} mode="table" showFooter={false} tabId="other-tab" />);
    expect(nameWidth()).toBe(before);
  });

  it("gives row actions a column of their own after the values", () => {
    render(<ResultViewer data={docs} mode="table" showFooter={false} enableContextMenu />);
    const firstRow = document.querySelector("tbody tr[data-row]")!;
    expect(firstRow.firstElementChild!.getAttribute("data-column")).toBe("_id");
    const actions = [...firstRow.lastElementChild!.querySelectorAll("button")].map((button) => button.getAttribute("aria-label"));
    expect(actions).toEqual([DOCUMENT_ACTION_TEXTS.viewDocument, DOCUMENT_ACTION_TEXTS.editDocument, DOCUMENT_ACTION_TEXTS.deleteDocument]);
    expect(document.querySelectorAll("colgroup col").length).toBe(document.querySelectorAll("thead th").length);
  });
});
