// @vitest-environment happy-dom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { usePagingControls, useResultPaging, type PageLoader } from "./useResultPaging.ts";

function setup(options: Parameters<typeof usePagingControls>[3] = {}) {
  const load = vi.fn<PageLoader>();
  const hook = renderHook(() => {
    const paging = useResultPaging();
    return usePagingControls(paging, true, load, options);
  });
  return { load, bar: () => hook.result.current };
}

describe("result paging", () => {
  it("moves pages, resets to the first page on a new size and ignores a page before the first", () => {
    const { load, bar } = setup();
    act(() => bar().onPageChange(3, "plus"));
    act(() => bar().onPageChange(0, "minus"));
    expect([bar().currentPage, bar().isAtStart]).toEqual([3, false]);
    act(() => bar().onPageSizeChange(25));
    expect([bar().currentPage, bar().pageSize]).toEqual([1, 25]);
    act(() => bar().onRefresh!());
    expect(load.mock.calls).toEqual([[3, 50], [1, 25], [1, 25]]);
  });

  it("jumps load with a position, from the page the view names, and not while nothing can jump", () => {
    let allowed = false;
    const { load, bar } = setup({ canJump: () => allowed, endPage: 1 });
    act(() => bar().onPageChange(4, "plus"));
    act(() => bar().onJumpToEnd!());
    allowed = true;
    act(() => bar().onJumpToEnd!());
    act(() => bar().onJumpToStart!());
    expect(load.mock.calls).toEqual([[4, 50], [1, 50, "end"], [1, 50, "start"]]);
    expect(bar().currentPage).toBe(1);
  });
});
