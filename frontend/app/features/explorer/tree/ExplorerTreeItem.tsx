import type { MouseEvent, ReactNode, Ref } from "react";
import { cn } from "../../../shared/ui/cn.ts";
import { CollapsedIcon, ExpandedIcon } from "../../../shared/ui/icons.tsx";

export const INDENT_PX = 12;

export interface ExplorerTreeItemProps {
  level: number;
  label: ReactNode;
  icon?: ReactNode;
  expanded?: boolean;
  onToggle?: () => void;
  active?: boolean;
  selected?: boolean;
  highlighted?: boolean;
  /** The short ring of a focus request. */
  ringed?: boolean;
  testId?: string;
  ref?: Ref<HTMLDivElement>;
  onClick?: (event: MouseEvent) => void;
  onDoubleClick?: (event: MouseEvent) => void;
  onContextMenu?: (event: MouseEvent) => void;
  children?: ReactNode;
  extra?: ReactNode;
}

/** One row of the tree, indented by its level. */
export function ExplorerTreeItem({
  level,
  label,
  icon,
  expanded,
  onToggle,
  active,
  selected,
  highlighted,
  ringed,
  testId,
  ref,
  onClick,
  onDoubleClick,
  onContextMenu,
  children,
  extra,
}: ExplorerTreeItemProps) {
  return (
    <div role="treeitem" aria-expanded={onToggle ? Boolean(expanded) : undefined} aria-selected={Boolean(selected)}>
      <div
        ref={ref}
        data-testid={testId}
        data-ringed={ringed ? "true" : undefined}
        className={cn(
          "tw-tree-item",
          active && "tw-tree-item--active",
          selected && "tw-tree-item--selected",
          (highlighted || ringed) && "tw-tree-item--highlighted",
        )}
        style={{ paddingLeft: level * INDENT_PX }}
        onClick={onClick}
        onDoubleClick={onDoubleClick}
        onContextMenu={onContextMenu}
      >
        {onToggle ? (
          <button
            type="button"
            className="tw-tree-item__chevron"
            aria-label={expanded ? "Collapse" : "Expand"}
            onClick={(e) => {
              e.stopPropagation();
              onToggle();
            }}
          >
            {expanded ? <ExpandedIcon /> : <CollapsedIcon />}
          </button>
        ) : (
          <span className="tw-tree-item__chevron" aria-hidden="true" />
        )}
        {icon}
        <span className="tw-tree-item__label">{label}</span>
        {extra}
      </div>
      {expanded && children ? <div role="group">{children}</div> : null}
    </div>
  );
}
