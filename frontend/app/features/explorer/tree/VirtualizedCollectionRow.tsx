import type { MouseEvent } from "react";
import type { CollectionEntry } from "../../../state/connectionStore.ts";
import { CollectionStatsHover } from "./CollectionStatsHover.tsx";
import { EXPLORER_TEXTS } from "./explorerActions.ts";
import { ExplorerTreeItem } from "./ExplorerTreeItem.tsx";

export interface CollectionRowProps {
  connectionId: string;
  database: string;
  collection: CollectionEntry;
  expanded: boolean;
  selected: boolean;
  highlighted: boolean;
  active: boolean;
  onClick: (event: MouseEvent) => void;
  onDoubleClick: () => void;
  onToggle: () => void;
  onContextMenu: (event: MouseEvent) => void;
  onIndexesDoubleClick: () => void;
}

/** A stored -1 means the count failed; it shows as 0. */
export function indexCountText(collection: CollectionEntry): string {
  if (collection.isLoadingCount || collection.indexCount === null) return "";
  return String(Math.max(0, collection.indexCount));
}

export function VirtualizedCollectionRow(props: CollectionRowProps) {
  const { connectionId, database, collection, expanded, selected, highlighted, active } = props;
  const icon = selected || highlighted ? "/nav-icons/collection-line.svg" : "/nav-icons/collection.svg";
  return (
    <ExplorerTreeItem
      level={4}
      testId={`collection-${collection.name}`}
      icon={<img src={icon} alt="" className="tw-tree-item__icon" />}
      label={
        <CollectionStatsHover connectionId={connectionId} database={database} collection={collection.name}>
          {collection.name}
        </CollectionStatsHover>
      }
      expanded={expanded}
      selected={selected}
      highlighted={highlighted}
      active={active}
      onClick={(event) => {
        props.onClick(event);
        props.onToggle();
      }}
      onDoubleClick={props.onDoubleClick}
      onContextMenu={props.onContextMenu}
    >
      <ExplorerTreeItem
        level={5}
        label={
          <>
            {EXPLORER_TEXTS.indexes} <span className="tw-muted">{indexCountText(collection)}</span>
          </>
        }
        onDoubleClick={props.onIndexesDoubleClick}
      />
    </ExplorerTreeItem>
  );
}
