import type { ReactNode } from "react";
import { PaginationControl, type PaginationControlProps } from "./PaginationControl.tsx";
import type { ViewMode } from "./viewMode.ts";

export const VIEW_MODE_LABELS: Record<ViewMode, string> = { tree: "Tree View", json: "JSON View", table: "Table View" };

/** The select of a result's view, naming the view shown. */
export function ViewModeSelect({ value, onChange, disabled = false }: { value: ViewMode; onChange: (mode: ViewMode) => void; disabled?: boolean }) {
  return (
    <select aria-label="View mode" className="tw-view-mode" disabled={disabled} value={value} onChange={(event) => onChange(event.target.value as ViewMode)}>
      {(["tree", "json", "table"] as const).map((mode) => (
        <option key={mode} value={mode}>
          {VIEW_MODE_LABELS[mode]}
        </option>
      ))}
    </select>
  );
}

export interface ResultPagingBarProps extends PaginationControlProps {
  viewMode: ViewMode;
  onViewModeChange: (mode: ViewMode) => void;
  /** What ends the bar, after the view select. */
  children?: ReactNode;
}

/** The paging control of a query tab with its view select beside it. */
export function ResultPagingBar({ viewMode, onViewModeChange, children, ...paging }: ResultPagingBarProps) {
  return (
    <div className="tw-collection-view__bar">
      <PaginationControl {...paging} />
      <ViewModeSelect value={viewMode} onChange={onViewModeChange} />
      {children}
    </div>
  );
}
