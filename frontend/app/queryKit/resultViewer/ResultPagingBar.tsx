import { PaginationControl, type PaginationControlProps } from "./PaginationControl.tsx";
import type { ViewMode } from "./ResultViewer.tsx";

export const VIEW_MODE_LABELS: Record<ViewMode, string> = { tree: "Tree View", json: "JSON View", table: "Table View" };

export interface ResultPagingBarProps extends PaginationControlProps {
  viewMode: ViewMode;
  onViewModeChange: (mode: ViewMode) => void;
}

/** The paging control of a query tab with its view select beside it. */
export function ResultPagingBar({ viewMode, onViewModeChange, ...paging }: ResultPagingBarProps) {
  return (
    <div className="tw-collection-view__bar">
      <PaginationControl {...paging} />
      <select aria-label="View mode" value={viewMode} onChange={(event) => onViewModeChange(event.target.value as ViewMode)}>
        {(["tree", "json", "table"] as const).map((mode) => (
          <option key={mode} value={mode}>
            {VIEW_MODE_LABELS[mode]}
          </option>
        ))}
      </select>
    </div>
  );
}
