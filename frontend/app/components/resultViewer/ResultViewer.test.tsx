// @vitest-environment happy-dom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { paginationCaption } from "../collectionView/CollectionView.tsx";
import { pageSizeOptions } from "./PaginationControl.tsx";
import { RESULT_TEXTS, ResultViewer } from "./ResultViewer.tsx";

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

  it("shows the header and the empty text for an empty page", () => {
    render(<ResultViewer data={[]} mode="table" showFooter={false} />);
    expect(screen.getByText(RESULT_TEXTS.noDocuments)).toBeTruthy();
  });
});
