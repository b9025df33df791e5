import { useEffect, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { canEditFreeBlock, type Box, type Guide, type LayoutEventKind } from "../layout/canvasLayout.ts";
import { CANVAS_COLS, CANVAS_ROW_HEIGHT, type BlockPlacement, type CanvasLayoutV2, type ReportBlock } from "../layout/reportDocument.ts";
import { freeLayerHeightPx, lockToGrid, minimumBox, movedBox, placeFree, resizedBox, restack, stackingOrder } from "./freePlacement.ts";
import { ArrowDownIcon, ArrowUpIcon, GridIcon } from "../../../app/shared/ui/icons.tsx";

// Blocks saved with a pixel box are drawn over the grid at that box; while the
// report is editable they can be moved, resized, restacked and locked back to the grid.
export const FREE_PLACEMENT_ENABLED = true;

export const FREE_BLOCK_TEXTS = {
  strip: "Free",
  stripTitle: "Drag to move freely",
  sendBackward: "Send backward",
  bringForward: "Bring forward",
  lockToGrid: "Lock to grid",
  resize: "Resize freely",
} as const;

export interface FreeCanvasLayerProps {
  blocks: readonly ReportBlock[];
  layout: CanvasLayoutV2;
  editable: boolean;
  renderBlock: (block: ReportBlock) => ReactNode;
  /** The canvas width in pixels, for snapping and for locking to the grid. */
  width?: number;
  onLayoutChange?: ((pageLayout: CanvasLayoutV2) => void) | undefined;
  onLayoutEvent?: ((kind: LayoutEventKind, blockId: string) => void) | undefined;
}

interface Gesture {
  id: string;
  kind: "move" | "resize";
  startX: number;
  startY: number;
  box: Box;
  guides: Guide[];
}

const boxOf = (p: BlockPlacement): Box => ({ x: p.freePos!.x, y: p.freePos!.y, w: p.freePos!.w, h: p.freePos!.h });

export function FreeCanvasLayer({ blocks, layout, editable, renderBlock, width = 0, onLayoutChange, onLayoutEvent }: FreeCanvasLayerProps) {
  const [gesture, setGesture] = useState<Gesture | null>(null);
  const free = layout.blocks.filter((p) => p.mode === "free" && p.freePos);
  const canEdit = canEditFreeBlock(editable, FREE_PLACEMENT_ENABLED) && onLayoutChange !== undefined;
  const rowHeight = layout.rowHeight || CANVAS_ROW_HEIGHT;
  const cols = layout.cols || CANVAS_COLS;

  useEffect(() => {
    if (!gesture) return;
    const placement = layout.blocks.find((p) => p.i === gesture.id);
    if (!placement?.freePos) return;
    const start = placement.freePos;
    const others = layout.blocks.filter((p) => p.mode === "free" && p.freePos && p.i !== gesture.id).map(boxOf);
    const follow = (event: PointerEvent) => {
      const dx = event.clientX - gesture.startX;
      const dy = event.clientY - gesture.startY;
      const next = gesture.kind === "move" ? movedBox(start, dx, dy, others, width) : resizedBox(start, dx, dy, others, width, minimumBox(placement, width, rowHeight, cols));
      setGesture((current) => (current ? { ...current, ...next } : current));
    };
    const finish = () => {
      setGesture(null);
      const moved = gesture.box.x !== start.x || gesture.box.y !== start.y || gesture.box.w !== start.w || gesture.box.h !== start.h;
      if (!moved) return;
      onLayoutChange?.(placeFree(layout, gesture.id, gesture.box));
      onLayoutEvent?.(gesture.kind === "move" ? "block_moved" : "block_resized", gesture.id);
    };
    window.addEventListener("pointermove", follow);
    window.addEventListener("pointerup", finish);
    window.addEventListener("pointercancel", finish);
    return () => {
      window.removeEventListener("pointermove", follow);
      window.removeEventListener("pointerup", finish);
      window.removeEventListener("pointercancel", finish);
    };
  }, [gesture, layout, width, rowHeight, cols, onLayoutChange, onLayoutEvent]);

  if (free.length === 0) return null;
  const byId = new Map(blocks.map((b) => [b.id, b]));
  const order = stackingOrder(layout);
  const height = freeLayerHeightPx(layout, editable);
  const begin = (id: string, kind: Gesture["kind"], box: Box) => (event: ReactPointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    setGesture({ id, kind, startX: event.clientX, startY: event.clientY, box, guides: [] });
  };
  const change = (next: CanvasLayoutV2, kind: LayoutEventKind, id: string) => {
    onLayoutChange?.(next);
    onLayoutEvent?.(kind, id);
  };

  return (
    <div className="rb-free-layer" style={{ position: "absolute", inset: 0, minHeight: height, pointerEvents: "none" }}>
      {free.map((placement) => {
        const block = byId.get(placement.i);
        if (!block) return null;
        const box = gesture?.id === placement.i ? gesture.box : boxOf(placement);
        const z = placement.freePos!.z;
        const place = order.indexOf(placement.i);
        return (
          <div
            key={placement.i}
            className="rb-free-block"
            data-testid={`free-block-${placement.i}`}
            style={{ position: "absolute", left: box.x, top: box.y, width: box.w, height: box.h, zIndex: 20 + z, pointerEvents: "auto" }}
          >
            {canEdit ? (
              <div className="rb-free-block__strip" style={{ display: "flex", alignItems: "center", gap: 4, cursor: "move", touchAction: "none" }} title={FREE_BLOCK_TEXTS.stripTitle} onPointerDown={begin(placement.i, "move", box)}>
                <span>{FREE_BLOCK_TEXTS.strip}</span>
                <span style={{ marginLeft: "auto", display: "flex", gap: 2 }} onPointerDown={(event) => event.stopPropagation()}>
                  <button type="button" title={FREE_BLOCK_TEXTS.sendBackward} aria-label={FREE_BLOCK_TEXTS.sendBackward} disabled={place === 0} onClick={() => change(restack(layout, placement.i, -1), "block_moved", placement.i)}>
                    <ArrowDownIcon size={12} />
                  </button>
                  <button type="button" title={FREE_BLOCK_TEXTS.bringForward} aria-label={FREE_BLOCK_TEXTS.bringForward} disabled={place === order.length - 1} onClick={() => change(restack(layout, placement.i, 1), "block_moved", placement.i)}>
                    <ArrowUpIcon size={12} />
                  </button>
                  <button type="button" title={FREE_BLOCK_TEXTS.lockToGrid} aria-label={FREE_BLOCK_TEXTS.lockToGrid} disabled={width <= 0} onClick={() => change(lockToGrid(layout, placement.i, width), "block_mode_changed", placement.i)}>
                    <GridIcon size={12} />
                  </button>
                </span>
              </div>
            ) : null}
            {renderBlock(block)}
            {canEdit ? (
              <span
                className="rb-free-block__resize"
                aria-label={FREE_BLOCK_TEXTS.resize}
                style={{ position: "absolute", right: 0, bottom: 0, width: 12, height: 12, cursor: "nwse-resize", touchAction: "none" }}
                onPointerDown={begin(placement.i, "resize", box)}
              />
            ) : null}
          </div>
        );
      })}
      {gesture?.guides.map((guide, at) => (
        <div
          key={`${guide.orientation}-${at}`}
          className="rb-free-guide"
          aria-hidden="true"
          style={guide.orientation === "v" ? { position: "absolute", left: guide.pos, top: 0, bottom: 0, width: 1, background: "var(--accent, #2563eb)" } : { position: "absolute", top: guide.pos, left: 0, right: 0, height: 1, background: "var(--accent, #2563eb)" }}
        />
      ))}
    </div>
  );
}
