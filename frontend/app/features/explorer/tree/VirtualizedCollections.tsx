import { useVirtualizer } from "@tanstack/react-virtual";
import { useEffect, useRef, type ReactNode } from "react";
import type { CollectionEntry } from "../../../state/connectionStore.ts";

export const ROW_PX = 28;
export const EXPANDED_ROW_PX = 60;
export const OVERSCAN = 5;

interface Props {
  collections: readonly CollectionEntry[];
  isExpanded: (name: string) => boolean;
  /** The row kept in view (the search field's highlight). */
  scrollToIndex: number | null;
  renderRow: (collection: CollectionEntry, index: number) => ReactNode;
}

/** A database's collections as a virtual list, so thousands of them stay fluid. */
export function VirtualizedCollections({ collections, isExpanded, scrollToIndex, renderRow }: Props) {
  const scroller = useRef<HTMLDivElement>(null);
  // The virtualizer is read afresh on every render; nothing here is memoised.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: collections.length,
    getScrollElement: () => scroller.current,
    estimateSize: (index) => (isExpanded(collections[index]?.name ?? "") ? EXPANDED_ROW_PX : ROW_PX),
    overscan: OVERSCAN,
    initialRect: { width: 0, height: typeof window === "undefined" ? 600 : window.innerHeight },
  });

  // An expanded or collapsed row changes its height.
  const expandedKey = collections.map((c) => (isExpanded(c.name) ? "1" : "0")).join("");
  useEffect(() => virtualizer.measure(), [virtualizer, expandedKey]);
  useEffect(() => {
    if (scrollToIndex !== null) virtualizer.scrollToIndex(scrollToIndex, { align: "auto" });
  }, [virtualizer, scrollToIndex]);

  const total = virtualizer.getTotalSize();
  const height = Math.max(ROW_PX, Math.min(total, typeof window === "undefined" ? total : window.innerHeight));
  return (
    <div ref={scroller} className="tw-virtual-collections" style={{ height, overflowY: "auto" }} data-testid="collection-list">
      <div style={{ height: total, position: "relative" }}>
        {virtualizer.getVirtualItems().map((item) => (
          <div
            key={item.key}
            data-index={item.index}
            style={{ position: "absolute", top: 0, left: 0, right: 0, height: item.size, transform: `translateY(${item.start}px)` }}
          >
            {renderRow(collections[item.index] as CollectionEntry, item.index)}
          </div>
        ))}
      </div>
    </div>
  );
}
