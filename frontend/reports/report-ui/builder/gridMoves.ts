// Placement arithmetic of the grid canvas: moves and resizes kept inside the
// columns, upward compaction, and whether a new layout changed anything.
import type { BlockPlacement } from "../layout/reportDocument.ts";

export type Cell = Pick<BlockPlacement, "i" | "x" | "y" | "w" | "h" | "minW" | "minH">;

export function moveCell(cell: Cell, dx: number, dy: number, cols: number): Cell {
  return { ...cell, x: Math.min(Math.max(0, cell.x + dx), cols - cell.w), y: Math.max(0, cell.y + dy) };
}

export function resizeCell(cell: Cell, dw: number, dh: number, cols: number): Cell {
  const w = Math.min(Math.max(cell.minW ?? 1, cell.w + dw), cols - cell.x);
  return { ...cell, w: Math.max(cell.minW ?? 1, w), h: Math.max(cell.minH ?? 1, cell.h + dh) };
}

const overlaps = (a: Cell, b: Cell) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

/** Pushes blocks hit by the moved one below it, then lifts every block as far up as it fits. */
export function settle(cells: readonly Cell[], movedId: string | null): Cell[] {
  const moved = cells.find((c) => c.i === movedId);
  const others = cells.filter((c) => c.i !== movedId).sort((a, b) => a.y - b.y || a.x - b.x);
  const placed: Cell[] = moved ? [moved] : [];
  for (const cell of others) {
    let next = { ...cell, y: 0 };
    while (placed.some((p) => overlaps(p, next))) next = { ...next, y: next.y + 1 };
    // Keep order: a block never rises above where compaction would leave it.
    placed.push(next);
  }
  if (moved) {
    // Lift the moved block too, as far as it fits among the others.
    const rest = placed.slice(1);
    let lifted = { ...moved, y: moved.y };
    while (lifted.y > 0 && !rest.some((p) => overlaps(p, { ...lifted, y: lifted.y - 1 }))) lifted = { ...lifted, y: lifted.y - 1 };
    placed[0] = lifted;
  }
  const order = new Map(cells.map((c, index) => [c.i, index]));
  return placed.sort((a, b) => order.get(a.i)! - order.get(b.i)!);
}

/** True when some cell's x, y, w or h differs from its old placement. */
export function cellsChanged(before: readonly Cell[], after: readonly Cell[]): boolean {
  const old = new Map(before.map((c) => [c.i, c]));
  return after.some((c) => {
    const was = old.get(c.i);
    return !was || was.x !== c.x || was.y !== c.y || was.w !== c.w || was.h !== c.h;
  });
}
