// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { CanvasLayoutV2, ReportBlock } from "../layout/reportDocument.ts";
import { GridCanvas } from "./GridCanvas.tsx";

beforeAll(() => {
  // no layout here: the canvas is 1200 px wide, so a column step is 100 px (12 columns, 0 margin aside)
  globalThis.ResizeObserver = class { observe() {} unobserve() {} disconnect() {} } as unknown as typeof ResizeObserver;
  Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 1200 });
});
afterEach(cleanup);

const blocks: ReportBlock[] = [{ id: "k", type: "kpi", title: "K" }];
const layout = { v: 2, mode: "grid", cols: 12, rowHeight: 32, blocks: [{ i: "k", x: 0, y: 0, w: 3, h: 3 }] } as CanvasLayoutV2;

function renderGrid() {
  const onLayoutChange = vi.fn<(next: CanvasLayoutV2) => void>();
  render(<GridCanvas blocks={blocks} layout={layout} editable renderBlock={(block) => <p>{block.title}</p>} onLayoutChange={onLayoutChange} />);
  const handle = screen.getByTestId("grid-cell-k").querySelector(".block-drag-handle")!;
  return { handle, onLayoutChange };
}

const pointer = { pointerId: 1, isPrimary: true, button: 0, pointerType: "mouse" };

describe("GridCanvas drag by handle", () => {
  // [what the page took of the hand's moves, whether it drew between them, the x the block lands at]
  const cases: [string, number[], boolean, number][] = [
    ["moves spread out, each drawn", [30, 120, 210, 230], true, 2],
    ["one move that starts the gesture, drawn, then the release", [230], true, 2],
    ["moves and the release before the page drew any of them", [30, 230], false, 2],
    ["one move and the release before the page drew", [230], false, 2],
    ["a move back to the start", [120, 0], true, 0],
  ];
  it.each(cases)("judges the drop from the release: %s", (_what, moves, drawn, x) => {
    const { handle, onLayoutChange } = renderGrid();
    const left = (handle as HTMLElement).getBoundingClientRect().left;
    const at = (dx: number) => ({ ...pointer, clientX: left + 5 + dx, clientY: 5 });
    fireEvent.pointerDown(handle, at(0));
    if (drawn) {
      for (const dx of moves) act(() => void fireEvent.pointerMove(handle, at(dx)));
      act(() => void fireEvent.pointerUp(handle, at(moves.at(-1)!)));
    } else {
      act(() => {
        for (const dx of moves) fireEvent.pointerMove(handle, at(dx));
        fireEvent.pointerUp(handle, at(moves.at(-1)!));
      });
    }
    const placed = onLayoutChange.mock.calls.map(([next]) => next.blocks[0]!.x);
    expect(placed).toEqual(x === 0 ? [] : [x]);
  });
});
