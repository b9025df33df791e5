// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { CanvasLayoutV2, ReportBlock } from "../layout/reportDocument.ts";
import { FreeCanvasLayer } from "./FreeCanvasLayer.tsx";

afterEach(cleanup);

const blocks: ReportBlock[] = [
  { id: "a", type: "text", title: "A", formatting: { content: "a" } },
  { id: "b", type: "text", title: "B", formatting: { content: "b" } },
];
const layout = {
  v: 2,
  mode: "grid",
  cols: 12,
  rowHeight: 32,
  blocks: [
    { i: "a", x: 0, y: 0, w: 4, h: 4, mode: "free", freePos: { x: 100, y: 100, w: 300, h: 120, z: 0 } },
    { i: "b", x: 0, y: 0, w: 4, h: 4, mode: "free", freePos: { x: 600, y: 400, w: 200, h: 100, z: 1 } },
  ],
} as CanvasLayoutV2;

function renderLayer(editable = true) {
  const onLayoutChange = vi.fn<(next: CanvasLayoutV2) => void>();
  const onLayoutEvent = vi.fn();
  render(<FreeCanvasLayer blocks={blocks} layout={layout} editable={editable} width={1188} renderBlock={(block) => <p>{block.title}</p>} onLayoutChange={onLayoutChange} onLayoutEvent={onLayoutEvent} />);
  const within = (id: string) => screen.getByTestId(`free-block-${id}`);
  const button = (id: string, name: string) => [...within(id).querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === name) as HTMLButtonElement;
  const placed = (id: string) => onLayoutChange.mock.lastCall![0].blocks.find((p) => p.i === id)!;
  return { onLayoutChange, onLayoutEvent, within, button, placed };
}

describe("FreeCanvasLayer", () => {
  it("offers the Free strip and its three actions only while editable", () => {
    const { within, button } = renderLayer();
    const strip = within("a").querySelector('[title="Drag to move freely"]')!;
    expect(strip.textContent).toContain("Free");
    expect(["Send backward", "Bring forward", "Lock to grid"].map((name) => button("a", name)?.title)).toEqual(["Send backward", "Bring forward", "Lock to grid"]);
    // the back-most block cannot go further back, the front-most no further forward
    expect([button("a", "Send backward").disabled, button("a", "Bring forward").disabled]).toEqual([true, false]);
    expect([button("b", "Send backward").disabled, button("b", "Bring forward").disabled]).toEqual([false, true]);
    cleanup();
    renderLayer(false);
    expect(screen.getByTestId("free-block-a").querySelector("button")).toBeNull();
    expect(screen.queryByText("Free")).toBeNull();
  });

  it("restacks and locks to the grid through the layout change", () => {
    const { button, placed, onLayoutEvent } = renderLayer();
    fireEvent.click(button("a", "Bring forward"));
    expect([placed("a").freePos!.z, placed("b").freePos!.z]).toEqual([1, 0]);
    fireEvent.click(button("b", "Send backward"));
    expect([placed("a").freePos!.z, placed("b").freePos!.z]).toEqual([1, 0]);
    fireEvent.click(button("a", "Lock to grid"));
    expect(placed("a")).toMatchObject({ mode: "grid", x: 1, y: 2, w: 3, h: 3 });
    expect(placed("a").freePos).toBeUndefined();
    expect(onLayoutEvent).toHaveBeenLastCalledWith("block_mode_changed", "a");
  });

  it("moves a block by its strip, aligned to another block's edge, and stores the box once on release", () => {
    const { within, placed, onLayoutChange, onLayoutEvent } = renderLayer();
    const strip = within("a").querySelector('[title="Drag to move freely"]')!;
    fireEvent.pointerDown(strip, { button: 0, clientX: 10, clientY: 10 });
    // a's right edge lands at 603, 3 px from b's left edge (600): the box snaps to x 300
    act(() => {
      window.dispatchEvent(new PointerEvent("pointermove", { clientX: 10 + 203, clientY: 10 + 3 }));
    });
    expect(onLayoutChange).not.toHaveBeenCalled();
    expect(within("a").style.left).toBe("300px");
    expect(document.querySelectorAll(".rb-free-guide")).toHaveLength(1);
    act(() => {
      window.dispatchEvent(new PointerEvent("pointerup", { clientX: 213, clientY: 13 }));
    });
    expect(placed("a").freePos).toEqual({ x: 300, y: 103, w: 300, h: 120, z: 0 });
    expect(onLayoutEvent).toHaveBeenLastCalledWith("block_moved", "a");
  });
});
