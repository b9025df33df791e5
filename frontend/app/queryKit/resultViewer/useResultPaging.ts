import { useState } from "react";
import { DEFAULT_PAGE_SIZE, type PaginationControlProps } from "./PaginationControl.tsx";

/** Loads one page of a query tab's result; a position asks the backend for the first or last page. */
export type PageLoader = (page: number, size: number, position?: "start" | "end") => void;

export interface ResultPaging {
  currentPage: number;
  setCurrentPage: (page: number) => void;
  pageSize: number;
  setPageSize: (size: number) => void;
}

/** The page and page size of a query tab's result. */
export function useResultPaging(): ResultPaging {
  const [currentPage, setCurrentPage] = useState(1);
  const [pageSize, setPageSize] = useState(DEFAULT_PAGE_SIZE);
  return { currentPage, setCurrentPage, pageSize, setPageSize };
}

type PagingControls = Pick<
  PaginationControlProps,
  "currentPage" | "pageSize" | "hasNextPage" | "onPageChange" | "onPageSizeChange" | "onRefresh" | "onJumpToStart" | "onJumpToEnd" | "isAtStart" | "isAtEnd"
>;

/**
 * The paging bar's handlers over one page loader. `canJump` holds the jumps back while nothing has run;
 * `endPage` is the page an end jump loads with until the reply names the last one.
 */
export function usePagingControls(
  paging: ResultPaging,
  hasNext: boolean,
  load: PageLoader,
  options: { refresh?: () => void; canJump?: () => boolean; endPage?: number } = {},
): PagingControls {
  const { currentPage, pageSize, setCurrentPage, setPageSize } = paging;
  const canJump = options.canJump ?? (() => true);
  return {
    currentPage,
    pageSize,
    hasNextPage: hasNext,
    onPageChange: (page) => {
      if (page < 1) return;
      setCurrentPage(page);
      load(page, pageSize);
    },
    onPageSizeChange: (size) => {
      setPageSize(size);
      setCurrentPage(1);
      load(1, size);
    },
    onRefresh: options.refresh ?? (() => load(currentPage, pageSize)),
    onJumpToStart: () => {
      if (!canJump()) return;
      setCurrentPage(1);
      load(1, pageSize, "start");
    },
    onJumpToEnd: () => {
      if (!canJump()) return;
      load(options.endPage ?? currentPage, pageSize, "end");
    },
    isAtStart: currentPage <= 1,
    isAtEnd: !hasNext,
  };
}
