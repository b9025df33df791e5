import { pageWindow } from "./pageWindow.ts";
import { ChevronLeftIcon, ChevronRightIcon } from "../../../app/shared/ui/icons.tsx";

export interface ListPagination {
  currentPage: number;
  totalPages: number;
  totalItems: number;
  itemsPerPage: number;
  hasNext: boolean;
  hasPrevious: boolean;
}

export const PAGE_SIZES = [10, 25, 50, 100] as const;

export const PAGINATION_TEXTS = {
  show: "Show",
  perPage: (itemWord: string) => `${itemWord} per page`,
  showing: (first: number, last: number, total: number, itemWord: string) => `Showing ${first} to ${last} of ${total} ${itemWord}`,
  previous: "Previous page",
  next: "Next page",
} as const;

export interface PaginationProps {
  pagination: ListPagination;
  loading?: boolean;
  itemWord?: string;
  sizeLabel?: string;
  onPageChange: (page: number) => void;
  onPageSizeChange: (size: number) => void;
}

export function Pagination({ pagination, loading = false, itemWord = "reports", sizeLabel = "Reports per page", onPageChange, onPageSizeChange }: PaginationProps) {
  const { currentPage, totalPages, totalItems, itemsPerPage, hasNext, hasPrevious } = pagination;
  if (totalItems <= 0 && !loading) return null;
  const first = totalItems === 0 ? 0 : (currentPage - 1) * itemsPerPage + 1;
  const last = Math.min(totalItems, currentPage * itemsPerPage);
  return (
    <nav className="rm-pagination" aria-label="Pagination">
      <label>
        {PAGINATION_TEXTS.show}{" "}
        <select aria-label={sizeLabel} value={itemsPerPage} disabled={loading} onChange={(e) => onPageSizeChange(Number(e.target.value))}>
          {PAGE_SIZES.map((size) => (
            <option key={size} value={size}>{size}</option>
          ))}
        </select>{" "}
        {PAGINATION_TEXTS.perPage(itemWord)}
      </label>
      <span>{PAGINATION_TEXTS.showing(first, last, totalItems, itemWord)}</span>
      <span className="rm-pagination__pages">
        <button type="button" aria-label={PAGINATION_TEXTS.previous} disabled={loading || !hasPrevious} onClick={() => onPageChange(currentPage - 1)}><ChevronLeftIcon /></button>
        {pageWindow(currentPage, totalPages).map((page) => (
          <button
            key={page}
            type="button"
            aria-current={page === currentPage ? "page" : undefined}
            disabled={loading}
            onClick={() => page !== currentPage && onPageChange(page)}
          >
            {page}
          </button>
        ))}
        <button type="button" aria-label={PAGINATION_TEXTS.next} disabled={loading || !hasNext} onClick={() => onPageChange(currentPage + 1)}><ChevronRightIcon /></button>
      </span>
    </nav>
  );
}
