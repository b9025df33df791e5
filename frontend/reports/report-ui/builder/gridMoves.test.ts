import { describe, expect, it } from "vitest";
import { cellsChanged, moveCell, resizeCell, settle, type Cell } from "./gridMoves.ts";

const cell = (i: string, x: number, y: number, w: number, h: number, extra: Partial<Cell> = {}): Cell => ({ i, x, y, w, h, ...extra });

describe("grid moves", () => {
  it.each([
    ["left at the edge stays", cell("a", 0, 0, 4, 2), -1, 0, { x: 0, y: 0 }],
    ["right stops at cols - w", cell("a", 8, 0, 4, 2), 1, 0, { x: 8, y: 0 }],
    ["up stops at 0", cell("a", 2, 0, 4, 2), 0, -1, { x: 2, y: 0 }],
    ["down", cell("a", 2, 0, 4, 2), 0, 1, { x: 2, y: 1 }],
  ])("move: %s", (_n, start, dx, dy, expected) => {
    expect(moveCell(start, dx, dy, 12)).toMatchObject(expected);
  });

  it.each([
    ["not below minW", cell("a", 0, 0, 3, 3, { minW: 3 }), -1, 0, { w: 3, h: 3 }],
    ["not past the last column", cell("a", 6, 0, 6, 3), 1, 0, { w: 6 }],
    ["not below minH", cell("a", 0, 0, 3, 2, { minH: 2 }), 0, -1, { h: 2 }],
    ["default min 1", cell("a", 0, 0, 1, 1), -1, -1, { w: 1, h: 1 }],
    ["grows", cell("a", 0, 0, 3, 3), 1, 2, { w: 4, h: 5 }],
  ])("resize: %s", (_n, start, dw, dh, expected) => {
    expect(resizeCell(start, dw, dh, 12)).toMatchObject(expected);
  });

  it("a layout handed back unchanged (as on mount) is no change; any of x, y, w, h is", () => {
    const cells = [cell("a", 0, 0, 6, 4), cell("b", 6, 0, 6, 4)];
    expect(cellsChanged(cells, cells.map((c) => ({ ...c })))).toBe(false);
    expect(cellsChanged(cells, [cells[0]!, { ...cells[1]!, h: 5 }])).toBe(true);
  });

  it("a block dropped onto another pushes it down, and gaps close upward", () => {
    const moved = cell("a", 0, 0, 6, 4);
    const settled = settle([moved, cell("b", 0, 2, 6, 4), cell("c", 6, 10, 6, 2)], "a");
    expect(settled.map((c) => [c.i, c.y])).toEqual([["a", 0], ["b", 4], ["c", 0]]);
  });
});
