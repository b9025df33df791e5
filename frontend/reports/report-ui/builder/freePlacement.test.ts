import { describe, expect, it } from "vitest";
import type { CanvasLayoutV2 } from "../layout/reportDocument.ts";
import { lockToGrid, minimumBox, movedBox, placeFree, resizedBox, restack } from "./freePlacement.ts";

// 12 columns over 1188 px with 12 px gaps: 88 px columns, a 100 px pitch; rows of 32 px, a 44 px pitch.
const WIDTH = 1188;
const layout = (z: number): CanvasLayoutV2 =>
  ({
    v: 2,
    mode: "grid",
    cols: 12,
    rowHeight: 32,
    blocks: [
      { i: "a", x: 0, y: 0, w: 4, h: 4, minW: 2, minH: 2, mode: "free", freePos: { x: 205, y: 91, w: 388, h: 120, z } },
      { i: "b", x: 0, y: 0, w: 6, h: 6 },
    ],
  }) as CanvasLayoutV2;

describe("free placement", () => {
  // a grid block g; a and b share a height, so b (later in the layout) is drawn over a; c is in front of both
  const stack: CanvasLayoutV2 = {
    ...layout(0),
    blocks: [
      { ...layout(0).blocks[1]!, i: "g" },
      ...(["a", "b", "c"] as const).map((i, n) => ({ i, x: 0, y: 0, w: 2, h: 2, mode: "free" as const, freePos: { x: 0, y: 0, w: 100, h: 100, z: [3, 3, 7][n]! } })),
    ],
  };
  const heights = (next: CanvasLayoutV2) => Object.fromEntries(next.blocks.filter((p) => p.freePos).map((p) => [p.i, p.freePos!.z]));

  it.each([
    ["a", 1, { a: 1, b: 0, c: 2 }],
    ["b", -1, { a: 1, b: 0, c: 2 }],
    ["b", 1, { a: 0, b: 2, c: 1 }],
    ["c", -1, { a: 0, b: 2, c: 1 }],
  ] as const)("restacks %s by %i past its neighbour in the drawn order", (id, step, expected) => {
    const next = restack(stack, id, step);
    expect(heights(next)).toEqual(expected);
    expect(next.blocks[0]).toBe(stack.blocks[0]);
  });

  it.each([
    ["a", -1],
    ["c", 1],
    ["g", 1],
  ] as const)("leaves the layout as it is when %s has no neighbour %i away", (id, step) => {
    expect(restack(stack, id, step)).toBe(stack);
  });

  it("locks a free block to the grid cell its box covers, at least its minimum size", () => {
    const locked = restack(lockToGrid(layout(2), "a", WIDTH), "a", 1).blocks[0]!;
    expect(locked).toEqual({ i: "a", x: 2, y: 2, w: 4, h: 3, minW: 2, minH: 2, mode: "grid" });
    expect(lockToGrid(layout(0), "b", WIDTH).blocks[1]).toEqual(layout(0).blocks[1]);
  });

  it("stores a moved box rounded and never negative, keeping its stacking", () => {
    expect(placeFree(layout(4), "a", { x: -12.4, y: 30.6, w: 200.2, h: 99.5 }).blocks[0]!.freePos).toEqual({ x: 0, y: 31, w: 200, h: 100, z: 4 });
  });

  it("aligns a dragged box to another box's edge within 8 px, and not beyond", () => {
    const start = { x: 0, y: 0, w: 100, h: 50, z: 0 };
    const other = [{ x: 300, y: 400, w: 100, h: 100 }];
    expect(movedBox(start, 195, 345, other, WIDTH)).toEqual({ box: { x: 200, y: 350, w: 100, h: 50 }, guides: [{ orientation: "v", pos: 300 }, { orientation: "h", pos: 400 }] });
    expect(movedBox(start, 150, 200, other, WIDTH).guides).toEqual([]);
    expect(movedBox(start, -40, -40, other, WIDTH).box).toMatchObject({ x: 0, y: 0 });
  });

  it("resizes by the corner with snapping, never under max(80, minW columns) by max(40, minH rows)", () => {
    const placement = layout(0).blocks[0]!;
    const minimum = minimumBox(placement, WIDTH, 32, 12);
    expect(minimum).toEqual({ w: 176, h: 64 });
    const start = { x: 0, y: 0, w: 300, h: 100, z: 0 };
    expect(resizedBox(start, -500, -500, [], WIDTH, minimum).box).toEqual({ x: 0, y: 0, w: 176, h: 64 });
    expect(resizedBox(start, 95, 0, [{ x: 400, y: 500, w: 10, h: 10 }], WIDTH, minimum)).toMatchObject({ box: { w: 400 }, guides: [{ orientation: "v", pos: 400 }] });
  });
});
