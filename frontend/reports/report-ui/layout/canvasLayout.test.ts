import { describe, expect, it } from "vitest";
import {
  buildGridModel,
  clamp,
  getReportPages,
  migrateCanvasLayoutV1ToV2,
  normalizeCanvasLayoutV2,
  reconcileLayout,
} from "./canvasLayout.ts";
import { DATA_SOURCE_PALETTE, NEUTRAL_DATA_SOURCE_COLOR, getDataSourceColor } from "./dataSourceColor.ts";
import type { ReportBlock } from "./reportDocument.ts";

describe("clamp", () => {
  it.each([
    [null, 1, 12, 6, 1], // Number(null) is 0
    [Number.NaN, 1, 12, 6, 6],
    ["abc", 1, 12, 6, 6],
    ["7.6", 1, 12, 6, 8],
    [undefined, 0, 10, 3, 3],
    [20, 1, 12, 6, 12],
  ])("clamp(%j, %d, %d, %d) = %d", (value, low, high, fallback, expected) => {
    expect(clamp(value, low, high, fallback)).toBe(expected);
  });
});

describe("pages", () => {
  it.each([
    [{ pages: [] }, []],
    [{}, [{ id: "page-1", name: "Overview" }]],
    [{ pages: [{ id: "a" }, { id: "a" }, { id: " " }] }, [{ id: "a", name: "Untitled page" }]],
    [{ pages: [{ id: " " }] }, [{ id: "page-1", name: "Overview" }]],
    [{ pages: [{ id: "b", name: "  Sales " }] }, [{ id: "b", name: "Sales" }]],
  ])("%j resolves to %j", (layout, pages) => {
    expect(getReportPages(layout)).toEqual(pages);
  });
});

describe("normalizeCanvasLayoutV2", () => {
  it("clamps placements and keeps free positions only in free mode", () => {
    const layout = normalizeCanvasLayoutV2({
      v: 2,
      rowHeight: 2,
      blocks: [
        { i: "a", w: 20, x: 5, y: -3, h: null },
        { i: "b", w: 4, x: 11, y: 1, h: 2, minW: 9 },
        { i: "c", x: 0, y: 0, w: 3, h: 3, mode: "free", freePos: { x: -5, y: 10, w: 3, h: "x", z: 2.6 } },
        { i: "d", x: 0, y: 0, w: 3, h: 3, mode: "odd", freePos: { x: 1 } },
        { x: 0 },
      ],
    });
    expect(layout.rowHeight).toBe(8);
    expect(layout.blocks).toEqual([
      { i: "a", x: 0, y: 0, w: 12, h: 1 },
      { i: "b", x: 8, y: 1, w: 4, h: 2, minW: 4 },
      { i: "c", x: 0, y: 0, w: 3, h: 3, mode: "free", freePos: { x: 0, y: 10, w: 24, h: 160, z: 3 } },
      { i: "d", x: 0, y: 0, w: 3, h: 3 },
    ]);
    expect(layout).not.toHaveProperty("pages");
  });
});

const block = (id: string, type: string, extra: Partial<ReportBlock> = {}): ReportBlock => ({ id, type, ...extra });

describe("migrateCanvasLayoutV1ToV2", () => {
  it("packs four KPIs into one row and the bar under them", () => {
    const blocks = ["k1", "k2", "k3", "k4"].map((id) => block(id, "kpi")).concat(block("b", "bar"));
    const placed = migrateCanvasLayoutV1ToV2({}, blocks).blocks.map(({ i, x, y }) => [i, x, y]);
    expect(placed).toEqual([["k1", 0, 0], ["k2", 3, 0], ["k3", 6, 0], ["k4", 9, 0], ["b", 0, 3]]);
  });

  it("places a two-column grid's three children in 6 × 8 cells; the next block starts at y 16", () => {
    const grid = block("g", "grid", { layout: { columns: 2 }, children: [block("c1", "table"), block("c2", "bar"), block("c3", "text")] });
    const placed = migrateCanvasLayoutV1ToV2({}, [grid, block("after", "text")]).blocks;
    expect(placed.map(({ i, x, y, w, h }) => [i, x, y, w, h])).toEqual([
      ["c1", 0, 0, 6, 8],
      ["c2", 6, 0, 6, 8],
      ["c3", 0, 8, 6, 8],
      ["after", 0, 16, 12, 4],
    ]);
  });
});

describe("reconcileLayout", () => {
  it("places a new block under the lowest placement of its own page only", () => {
    const blocks = [block("a1", "bar", { page_id: "a" }), block("b1", "kpi", { page_id: "b" }), block("new", "table", { page_id: "b" })];
    const layout = { v: 2 as const, mode: "grid" as const, cols: 12, rowHeight: 32, blocks: [
      { i: "a1", x: 0, y: 30, w: 6, h: 7 },
      { i: "b1", x: 0, y: 4, w: 3, h: 3 },
      { i: "gone", x: 0, y: 90, w: 3, h: 3 },
    ] };
    expect(reconcileLayout(layout, blocks).blocks).toEqual([
      { i: "a1", x: 0, y: 30, w: 6, h: 7 },
      { i: "b1", x: 0, y: 4, w: 3, h: 3 },
      { i: "new", x: 0, y: 7, w: 12, h: 9, minW: 4, minH: 4 },
    ]);
  });
});

describe("buildGridModel", () => {
  it("gives a report with pages [] the page Overview and moves its blocks onto it", () => {
    const model = buildGridModel([block("x", "kpi", { page_id: "gone" }), block("y", "bar")], { v: 2, pages: [], blocks: [] });
    expect(model.layout.pages).toEqual([{ id: "page-1", name: "Overview" }]);
    expect(model.blocks.map((b) => b.page_id ?? "page-1")).toEqual(["page-1", "page-1"]);
    expect(model.layout.blocks.map((p) => p.i)).toEqual(["x", "y"]);
  });

  it("migrates an older layout page by page and leaves no grid blocks", () => {
    const grid = block("g", "grid", { page_id: "p2", layout: { columns: 3 }, children: [block("c1", "kpi"), block("c2", "kpi")] });
    const model = buildGridModel([block("a", "text", { page_id: "p1" }), grid], { pages: [{ id: "p1", name: "One" }, { id: "p2", name: "Two" }] });
    expect(model.blocks.map((b) => [b.id, b.page_id])).toEqual([["a", "p1"], ["c1", "p2"], ["c2", "p2"]]);
    expect(model.layout.blocks.map(({ i, x, y }) => [i, x, y])).toEqual([["a", 0, 0], ["c1", 0, 0], ["c2", 4, 0]]);
    expect(model.layout.pages).toHaveLength(2);
  });
});

// Written apart from the module under test: 32-bit FNV-1a over UTF-16 code units.
function referenceFnv1a(text: string): number {
  let hash = 0x811c9dc5n;
  for (let i = 0; i < text.length; i++) hash = ((hash ^ BigInt(text.charCodeAt(i))) * 0x01000193n) % 4294967296n;
  return Number(hash);
}

describe("getDataSourceColor", () => {
  it.each(["ds_1", "orders", "ümlaut", "😀 emoji", "a".repeat(40)])("colours %j by the hash of its UTF-16 units", (id) => {
    expect(getDataSourceColor(id)).toEqual(DATA_SOURCE_PALETTE[referenceFnv1a(id) % 8]);
  });

  it.each([null, undefined, "", "__legacy__"])("gives %j the neutral colour", (id) => {
    expect(getDataSourceColor(id)).toEqual(NEUTRAL_DATA_SOURCE_COLOR);
  });
});
