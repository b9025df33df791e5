import { Button } from "../../shared/ui/Button.tsx";
import { ChevronLeftIcon, ChevronRightIcon, FirstPageIcon, LastPageIcon, RefreshIcon } from "../../shared/ui/icons.tsx";

export const DEFAULT_PAGE_SIZE = 50;
const OFFERED_SIZES = [1, 5, 10, 25, 50, 100];

export function pageSizeOptions(current: number): number[] {
  const sizes = new Set(OFFERED_SIZES);
  if (Number.isInteger(current) && current > 0) sizes.add(current);
  return [...sizes].sort((a, b) => a - b);
}

export interface PaginationControlProps {
  currentPage: number;
  pageSize: number;
  hasNextPage: boolean;
  isLoading?: boolean;
  onPageChange: (page: number, direction: "plus" | "minus") => void;
  onPageSizeChange: (size: number) => void;
  onRefresh?: () => void;
  renderInfo?: () => string;
  disabled?: boolean;
  label?: string;
  pageSizeLabel?: string;
  onJumpToStart?: () => void;
  onJumpToEnd?: () => void;
  isAtStart?: boolean;
  isAtEnd?: boolean;
  jumpToEndDisabled?: boolean;
}

export function PaginationControl(props: PaginationControlProps) {
  const { currentPage, pageSize, hasNextPage, isLoading = false, disabled = false } = props;
  const atStart = props.isAtStart ?? currentPage <= 1;
  const atEnd = props.isAtEnd ?? !hasNextPage;
  const off = isLoading || disabled;
  const jumps = props.onJumpToStart && props.onJumpToEnd;
  return (
    <nav className="tw-pagination" aria-label={props.label ?? "Query result pagination"}>
      {jumps ? (
        <Button size="sm" variant="ghost" aria-label="Jump to start" disabled={off || atStart} onClick={props.onJumpToStart}>
          <FirstPageIcon />
        </Button>
      ) : null}
      <Button size="sm" variant="ghost" aria-label="Previous page" disabled={off || atStart} onClick={() => props.onPageChange(currentPage - 1, "minus")}>
        <ChevronLeftIcon />
      </Button>
      <span className="tw-pagination__info" data-testid="pagination-info">
        {props.renderInfo?.()}
      </span>
      <Button size="sm" variant="ghost" aria-label="Next page" disabled={off || atEnd} onClick={() => props.onPageChange(currentPage + 1, "plus")}>
        <ChevronRightIcon />
      </Button>
      {jumps ? (
        <Button size="sm" variant="ghost" aria-label="Jump to end" disabled={off || atEnd || props.jumpToEndDisabled} onClick={props.onJumpToEnd}>
          <LastPageIcon />
        </Button>
      ) : null}
      {props.onRefresh ? (
        <Button size="sm" variant="ghost" aria-label="Refresh" disabled={off} onClick={props.onRefresh}>
          <RefreshIcon />
        </Button>
      ) : null}
      <select
        aria-label={props.pageSizeLabel ?? "Documents per page"}
        value={pageSize}
        disabled={off}
        onChange={(event) => props.onPageSizeChange(Number(event.target.value))}
      >
        {pageSizeOptions(pageSize).map((size) => (
          <option key={size} value={size}>
            {size}
          </option>
        ))}
      </select>
    </nav>
  );
}
