// What the free-placement controls do to a page layout: restacking, locking a
// block back to the grid, and moving or resizing its pixel box with snapping.
import { computeAlignment, computeResizeSnap, freeLayoutBottomPx, freePxToGridCell, gridColWidthPx, type Box, type Guide } from "../layout/canvasLayout.ts";
import { CANVAS_COLS, CANVAS_MARGIN, CANVAS_ROW_HEIGHT, type BlockPlacement, type CanvasLayoutV2, type FreePosition } from "../layout/reportDocument.ts";

const ALIGN_THRESHOLD_PX = 8;

function mapPlacement(layout: CanvasLayoutV2, id: string, change: (placement: BlockPlacement) => BlockPlacement): CanvasLayoutV2 {
  return { ...layout, blocks: layout.blocks.map((placement) => (placement.i === id ? change(placement) : placement)) };
}

/** The height the free boxes need on the canvas: to the lowest box, with room below it to drag while editing. */
export function freeLayerHeightPx(layout: CanvasLayoutV2, editable: boolean): number {
  return freeLayoutBottomPx(layout.blocks) + (editable ? 80 : 8);
}

/** The ids of the free boxes from the back to the front as they are drawn: by height, then by place in the layout. */
export function stackingOrder(layout: CanvasLayoutV2): string[] {
  return layout.blocks
    .map((placement, index) => ({ placement, index }))
    .filter(({ placement }) => placement.mode === "free" && placement.freePos)
    .sort((a, b) => a.placement.freePos!.z - b.placement.freePos!.z || a.index - b.index)
    .map(({ placement }) => placement.i);
}

/** The layout with the block's free box one place nearer the front (+1) or the back (-1): it trades
 * places with its neighbour there. A height step alone could land on a neighbour's equal height and
 * change nothing a user sees, so the free boxes are numbered 0, 1, 2... from the back. */
export function restack(layout: CanvasLayoutV2, id: string, step: 1 | -1): CanvasLayoutV2 {
  const order = stackingOrder(layout);
  const at = order.indexOf(id);
  const to = at + step;
  if (at < 0 || to < 0 || to >= order.length) return layout;
  [order[at], order[to]] = [order[to]!, order[at]!];
  const height = new Map(order.map((block, z) => [block, z]));
  return {
    ...layout,
    blocks: layout.blocks.map((p) => (p.freePos && height.has(p.i) ? { ...p, freePos: { ...p.freePos, z: height.get(p.i)! } } : p)),
  };
}

/** The layout with the block placed back on the grid, at the cell its pixel box covers and at least its minimum size. */
export function lockToGrid(layout: CanvasLayoutV2, id: string, width: number): CanvasLayoutV2 {
  const rowHeight = layout.rowHeight || CANVAS_ROW_HEIGHT;
  const cols = layout.cols || CANVAS_COLS;
  return mapPlacement(layout, id, (p) => {
    if (!p.freePos) return p;
    const cell = freePxToGridCell(p.freePos, width, rowHeight, { cols, margin: CANVAS_MARGIN, minW: p.minW ?? 1, minH: p.minH ?? 1 });
    const rest = { ...p };
    delete rest.freePos;
    return { ...rest, ...cell, mode: "grid" };
  });
}

/** The layout with the block's free box replaced (rounded, never negative), its stacking kept. */
export function placeFree(layout: CanvasLayoutV2, id: string, box: Box): CanvasLayoutV2 {
  return mapPlacement(layout, id, (p) =>
    p.freePos ? { ...p, freePos: { ...p.freePos, x: Math.max(0, Math.round(box.x)), y: Math.max(0, Math.round(box.y)), w: Math.round(box.w), h: Math.round(box.h) } } : p,
  );
}

/** A free box dragged by (dx, dy), aligned to the canvas centre and the other free boxes' edges and centres. */
export function movedBox(start: FreePosition, dx: number, dy: number, others: readonly Box[], width: number): { box: Box; guides: Guide[] } {
  const raw = { x: Math.max(0, start.x + dx), y: Math.max(0, start.y + dy), w: start.w, h: start.h };
  const aligned = computeAlignment(raw, others, width, ALIGN_THRESHOLD_PX);
  return { box: { ...aligned.box, x: Math.max(0, aligned.box.x), y: Math.max(0, aligned.box.y) }, guides: aligned.guides };
}

/** The smallest box a free block may have: its minimum grid size in pixels, and never under 80 by 40. */
export function minimumBox(placement: BlockPlacement, width: number, rowHeight: number, cols: number): { w: number; h: number } {
  return { w: Math.max(80, (placement.minW ?? 1) * gridColWidthPx(width, cols, CANVAS_MARGIN)), h: Math.max(40, (placement.minH ?? 1) * rowHeight) };
}

/** A free box resized by its bottom-right corner by (dx, dy), snapped to the others' edges, never under the minimum. */
export function resizedBox(start: FreePosition, dx: number, dy: number, others: readonly Box[], width: number, minimum: { w: number; h: number }): { box: Box; guides: Guide[] } {
  const raw = { x: start.x, y: start.y, w: Math.max(minimum.w, start.w + dx), h: Math.max(minimum.h, start.h + dy) };
  const snapped = computeResizeSnap(raw, "bottom-right", others, width, ALIGN_THRESHOLD_PX, Math.min(minimum.w, minimum.h));
  return { box: { ...snapped.box, w: Math.max(minimum.w, snapped.box.w), h: Math.max(minimum.h, snapped.box.h) }, guides: snapped.guides };
}
