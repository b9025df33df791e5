import { DndContext, PointerSensor, useDraggable, useSensor, useSensors, type DragEndEvent, type DragMoveEvent } from "@dnd-kit/core";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { CANVAS_COLS, CANVAS_MARGIN, CANVAS_ROW_HEIGHT, defaultBlockSize, type BlockPlacement, type CanvasLayoutV2, type ReportBlock } from "../layout/reportDocument.ts";
import { nextSlotY, type LayoutEventKind } from "../layout/canvasLayout.ts";
import { FreeCanvasLayer } from "./FreeCanvasLayer.tsx";
import { freeLayerHeightPx } from "./freePlacement.ts";
import { cellsChanged, moveCell, resizeCell, settle, type Cell } from "./gridMoves.ts";


export interface GridCanvasProps {
  blocks: readonly ReportBlock[];
  layout: CanvasLayoutV2;
  editable: boolean;
  renderBlock: (block: ReportBlock) => ReactNode;
  onLayoutChange: (pageLayout: CanvasLayoutV2) => void;
  onLayoutEvent?: (kind: LayoutEventKind, blockId: string) => void;
}

const DIRECTIONS = ["n", "s", "e", "w", "ne", "nw", "se", "sw"] as const;
type Direction = (typeof DIRECTIONS)[number];

type Gesture = { id: string; kind: "move" } | { id: string; kind: "resize"; dir: Direction };

function gestureOf(id: string | number): Gesture | null {
  const [kind, block, dir] = String(id).split("|");
  if (kind === "move" && block) return { id: block, kind: "move" };
  if (kind === "resize" && block && DIRECTIONS.includes(dir as Direction)) return { id: block, kind: "resize", dir: dir as Direction };
  return null;
}

/** The cell after a drag of (dx, dy) cells by a handle. */
function applyGesture(cell: Cell, gesture: Gesture, dx: number, dy: number, cols: number): Cell {
  if (gesture.kind === "move") return moveCell(cell, dx, dy, cols);
  let next = cell;
  const { dir } = gesture;
  if (dir.includes("e")) next = resizeCell(next, dx, 0, cols);
  if (dir.includes("s")) next = resizeCell(next, 0, dy, cols);
  if (dir.includes("w")) {
    const grown = resizeCell({ ...next, x: Math.max(0, next.x + dx) }, next.x - Math.max(0, next.x + dx), 0, cols);
    next = { ...grown, x: next.x + next.w - grown.w };
  }
  if (dir.includes("n")) {
    const top = Math.max(0, next.y + dy);
    const grown = resizeCell(next, 0, next.y - top, cols);
    next = { ...grown, y: next.y + next.h - grown.h };
  }
  return next;
}

const isTypingTarget = (target: EventTarget | null) =>
  target instanceof HTMLElement &&
  (target.closest("input, textarea, select, [contenteditable=''], [contenteditable='true'], [role='menu'], [role='listbox'], [role='dialog']") !== null);

function placementsFor(blocks: readonly ReportBlock[], layout: CanvasLayoutV2): Cell[] {
  const byId = new Map(layout.blocks.map((p) => [p.i, p]));
  const cells: Cell[] = [];
  for (const block of blocks) {
    if (!block.id) continue;
    const placement = byId.get(block.id);
    if (placement && placement.mode !== "free") cells.push(placement);
    else if (!placement) {
      const size = defaultBlockSize(block.type);
      cells.push({ i: block.id, x: 0, y: nextSlotY(cells), w: 6, h: 6, minW: size.minW, minH: size.minH });
    }
  }
  return cells;
}

export function GridCanvas({ blocks, layout, editable, renderBlock, onLayoutChange, onLayoutEvent }: GridCanvasProps) {
  const cols = layout.cols || CANVAS_COLS;
  const rowHeight = layout.rowHeight || CANVAS_ROW_HEIGHT;
  const root = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  const [preview, setPreview] = useState<{ gesture: Gesture; cell: Cell } | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 3 } }));

  useLayoutEffect(() => {
    const element = root.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    setWidth(element.clientWidth);
    return () => observer.disconnect();
  }, []);

  const cells = placementsFor(blocks, layout);
  const colWidth = width > 0 ? (width - CANVAS_MARGIN * (cols - 1)) / cols : 0;
  const stepX = colWidth + CANVAS_MARGIN;
  const stepY = rowHeight + CANVAS_MARGIN;

  const commit = (next: Cell[], kind: LayoutEventKind, id: string) => {
    if (!cellsChanged(cells, next)) return;
    const merged = new Map(next.map((c) => [c.i, c]));
    const placements: BlockPlacement[] = layout.blocks.map((p) => {
      const cell = merged.get(p.i);
      if (!cell || p.mode === "free") return p;
      merged.delete(p.i);
      return { ...p, x: cell.x, y: cell.y, w: cell.w, h: cell.h, minW: cell.minW ?? p.minW, minH: cell.minH ?? p.minH } as BlockPlacement;
    });
    for (const cell of merged.values()) placements.push({ ...cell } as BlockPlacement);
    onLayoutChange({ ...layout, blocks: placements });
    onLayoutEvent?.(kind, id);
  };

  const finish = (gesture: Gesture, cell: Cell) => {
    commit(settle(cells.map((c) => (c.i === cell.i ? cell : c)), cell.i), gesture.kind === "move" ? "block_moved" : "block_resized", cell.i);
  };

  const cellAfter = (event: DragMoveEvent | DragEndEvent) => {
    const gesture = gestureOf(event.active.id);
    const cell = gesture && cells.find((c) => c.i === gesture.id);
    if (!gesture || !cell || stepX <= 0) return null;
    return { gesture, cell: applyGesture(cell, gesture, Math.round(event.delta.x / stepX), Math.round(event.delta.y / stepY), cols) };
  };

  // A move reported after the release (the sensor's last move can land after its end) is
  // ignored, so no preview outlives the drag.
  const dragging = useRef(false);
  const onDragMove = (event: DragMoveEvent) => {
    if (dragging.current) setPreview(cellAfter(event));
  };

  // The drop is taken at the pointer's release, from where it was released against where it was
  // pressed (both against the grid, which may have scrolled). The sensor's own end is judged from
  // its last rendered move: on a busy page the release can come before the gesture's start was
  // rendered, and the one move that started it never counts, so a quick drag would move nothing.
  const held = useRef<{ gesture: Gesture; from: { x: number; y: number } } | null>(null);
  const gridPlace = () => {
    const box = root.current?.getBoundingClientRect();
    return { x: box?.left ?? 0, y: box?.top ?? 0 };
  };
  useEffect(() => {
    if (!editable) return;
    // before the sensor's own listener, which ends the gesture
    const release = (event: PointerEvent) => {
      const taken = held.current;
      if (!taken) return;
      held.current = null;
      dragging.current = false;
      setPreview(null);
      const cell = cells.find((c) => c.i === taken.gesture.id);
      if (!cell || stepX <= 0) return;
      const grid = gridPlace();
      const dx = Math.round((event.clientX - grid.x - taken.from.x) / stepX);
      const dy = Math.round((event.clientY - grid.y - taken.from.y) / stepY);
      finish(taken.gesture, applyGesture(cell, taken.gesture, dx, dy, cols));
    };
    window.addEventListener("pointerup", release, true);
    return () => window.removeEventListener("pointerup", release, true);
  });

  useEffect(() => {
    if (!editable || !selected) return;
    const onKey = (event: KeyboardEvent) => {
      if (isTypingTarget(event.target) || document.querySelector("[role='dialog'], [role='listbox']")) return;
      if (event.key === "Escape") return setSelected(null);
      const delta = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[event.key];
      const cell = cells.find((c) => c.i === selected);
      if (!delta || !cell) return;
      event.preventDefault();
      const [dx, dy] = delta as [number, number];
      const next = event.shiftKey ? resizeCell(cell, dx, dy, cols) : moveCell(cell, dx, dy, cols);
      commit(settle(cells.map((c) => (c.i === cell.i ? next : c)), cell.i), event.shiftKey ? "block_resized" : "block_moved", cell.i);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const gridBottom = cells.reduce((bottom, c) => Math.max(bottom, c.y + c.h), 0);
  const shown = preview ? cells.map((c) => (c.i === preview.cell.i ? preview.cell : c)) : cells;
  const byId = new Map(blocks.map((b) => [b.id, b]));

  return (
    <DndContext
      sensors={sensors}
      onDragStart={(event) => {
        dragging.current = true;
        const gesture = gestureOf(event.active.id);
        const press = event.activatorEvent;
        const grid = gridPlace();
        held.current = gesture && press instanceof MouseEvent ? { gesture, from: { x: press.clientX - grid.x, y: press.clientY - grid.y } } : null;
      }}
      onDragMove={onDragMove}
      onDragEnd={(event) => {
        dragging.current = false;
        // a release the page saw has been taken already
        if (held.current) {
          held.current = null;
          const dropped = cellAfter(event);
          if (dropped) finish(dropped.gesture, dropped.cell);
        }
        setPreview(null);
      }}
      onDragCancel={() => {
        dragging.current = false;
        held.current = null;
        setPreview(null);
      }}
    >
      <div
        ref={root}
        className="rb-grid"
        data-testid="report-grid-canvas"
        // the free layer is laid over the grid and takes no room of its own: the grid makes room for its boxes
        style={{ position: "relative", minHeight: Math.max(gridBottom * stepY, layout.blocks.some((p) => p.mode === "free" && p.freePos) ? freeLayerHeightPx(layout, editable) : 0) }}
      >
        {width > 0 &&
          shown.map((cell) => {
            const block = byId.get(cell.i);
            if (!block) return null;
            return (
              <GridCell
                key={cell.i}
                block={block}
                cell={cell}
                box={{ left: cell.x * stepX, top: cell.y * stepY, width: cell.w * colWidth + (cell.w - 1) * CANVAS_MARGIN, height: cell.h * rowHeight + (cell.h - 1) * CANVAS_MARGIN }}
                editable={editable}
                selected={selected === cell.i}
                active={preview?.cell.i === cell.i}
                onSelect={() => setSelected(cell.i)}
              >
                {renderBlock(block)}
              </GridCell>
            );
          })}
        <FreeCanvasLayer
          blocks={blocks}
          layout={layout}
          editable={editable}
          renderBlock={renderBlock}
          width={width}
          onLayoutChange={onLayoutChange}
          onLayoutEvent={onLayoutEvent}
        />
      </div>
    </DndContext>
  );
}

interface GridCellProps {
  block: ReportBlock;
  cell: Cell;
  box: { left: number; top: number; width: number; height: number };
  editable: boolean;
  selected: boolean;
  active: boolean;
  onSelect: () => void;
  children: ReactNode;
}

function GridCell({ block, cell, box, editable, selected, active, onSelect, children }: GridCellProps) {
  const scrolls = block.type === "text" || block.type === "image";
  return (
    <div
      className={`rb-grid__cell rb-grid__cell--${block.type}${editable ? " rb-grid__cell--editable" : ""}${selected ? " rb-grid__cell--selected" : ""}`}
      data-testid={`grid-cell-${cell.i}`}
      data-cell={`${cell.x},${cell.y},${cell.w},${cell.h}`}
      style={{ position: "absolute", ...box }}
      onPointerDown={editable ? onSelect : undefined}
    >
      {editable && <DragHandle id={cell.i} />}
      <div className="rb-grid__content" style={{ overflow: scrolls ? "auto" : "hidden" }}>
        {children}
      </div>
      {active && (
        <span className="rb-grid__badge" data-testid="grid-size-badge">
          {cell.w} × {cell.h}
        </span>
      )}
      {editable && DIRECTIONS.map((dir) => <ResizeHandle key={dir} id={cell.i} dir={dir} />)}
    </div>
  );
}

function DragHandle({ id }: { id: string }) {
  const { attributes, listeners, setNodeRef } = useDraggable({ id: `move|${id}` });
  return <div ref={setNodeRef} className="block-drag-handle" title="Drag to reposition" {...attributes} {...listeners} tabIndex={-1} role="presentation" />;
}

function ResizeHandle({ id, dir }: { id: string; dir: Direction }) {
  const { listeners, setNodeRef } = useDraggable({ id: `resize|${id}|${dir}` });
  return <span ref={setNodeRef} className={`rb-grid__resize rb-grid__resize--${dir}`} data-testid={`resize-${dir}-${id}`} {...listeners} />;
}
