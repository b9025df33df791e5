import { beforeEach, describe, expect, it } from "vitest";
import { buildGridModel, getReportPages, reconcileLayout } from "../layout/canvasLayout.ts";
import type { ReportBlock } from "../layout/reportDocument.ts";
import { beginQueryRun } from "./queryRuns.ts";
import { HISTORY_LIMIT, querySignature, useReportBuilderStore } from "./reportBuilderStore.ts";
import { addPage, deletePage, renamePage } from "./reportPagesModel.ts";

const store = () => useReportBuilderStore.getState();

function load(blocks: ReportBlock[], layout: unknown) {
  const model = buildGridModel(blocks, layout);
  useReportBuilderStore.setState({ visualizations: [], canvasLayout: null, loadedReportId: null, queryStatuses: {}, savedQuerySignatures: {}, past: [], future: [] });
  store().setVisualizations(model.blocks);
  store().setSavedQuerySignatures(model.blocks);
  store().setCanvasLayout(model.layout);
  store().setLoadedReportId("r1");
  store().resetHistory();
}

// What the builder does after any change of the blocks.
const reconcile = () => store().setCanvasLayout(reconcileLayout(store().canvasLayout!, store().visualizations));

const table = (id: string, page = "p1", query = "SELECT * FROM {{DATASET}}"): ReportBlock => ({ id, type: "table", title: id, page_id: page, duckdb_query: query });
const twoPages = { v: 2, mode: "grid", cols: 12, rowHeight: 32, pages: [{ id: "p1", name: "One" }, { id: "p2", name: "Two" }], blocks: [] };

beforeEach(() => load([table("a"), table("b", "p2"), { id: "t", type: "text", title: "Notes", page_id: "p1" }], twoPages));

describe("history", () => {
  it("undo after a delete brings back the block and its placement on its page", () => {
    const placement = store().canvasLayout!.blocks.find((p) => p.i === "b");
    store().commitHistory();
    store().deleteVisualization("b");
    reconcile();
    expect(store().canvasLayout!.blocks.some((p) => p.i === "b")).toBe(false);
    store().undo();
    expect(store().visualizations.find((b) => b.id === "b")?.page_id).toBe("p2");
    expect(store().canvasLayout!.blocks.find((p) => p.i === "b")).toEqual(placement);
    store().redo();
    expect(store().visualizations.some((b) => b.id === "b")).toBe(false);
  });

  it("keeps the last 50 steps: after 51 edits the first state is out of reach", () => {
    for (let n = 1; n <= HISTORY_LIMIT + 1; n += 1) {
      store().commitHistory();
      store().updateVisualization("a", { title: `edit ${n}` });
    }
    expect(store().past).toHaveLength(HISTORY_LIMIT);
    while (store().canUndo()) store().undo();
    expect(store().visualizations[0]!.title).toBe("edit 1");
    expect(store().future).toHaveLength(HISTORY_LIMIT);
  });

  it("a new edit after undo clears redo", () => {
    store().commitHistory();
    store().updateVisualization("a", { title: "x" });
    store().undo();
    expect(store().canRedo()).toBe(true);
    store().commitHistory();
    expect(store().canRedo()).toBe(false);
  });
});

describe("blocks", () => {
  it("duplicate inserts a copy with a new id and ' (Copy)' right after the original", () => {
    store().duplicateVisualization("a");
    const [first, second] = store().visualizations;
    expect(first!.id).toBe("a");
    expect(second!.title).toBe("a (Copy)");
    expect(second!.id).not.toBe("a");
    expect(second!.page_id).toBe("p1");
  });

  it.each([
    [null, ["a", "b", "t", "n"]],
    ["a", ["a", "n", "b", "t"]],
    ["missing", ["a", "b", "t", "n"]],
  ])("addVisualization after %s", (afterId, order) => {
    store().addVisualization({ ...table("n"), afterId });
    expect(store().visualizations.map((b) => b.id)).toEqual(order);
  });

  it("a block added to a layout with no pages lands on a new 'Overview' page that becomes active", () => {
    load([], { v: 2, mode: "grid", cols: 12, rowHeight: 32, pages: [], blocks: [] });
    store().setActivePageId("");
    store().addVisualization({ id: "n", type: "kpi", title: "K", afterId: null });
    expect(getReportPages(store().canvasLayout)).toEqual([{ id: "page-1", name: "Overview" }]);
    expect(store().visualizations[0]!.page_id).toBe("page-1");
    expect(store().activePageId).toBe("page-1");
  });

  it("a block without a page goes to the active page", () => {
    store().setActivePageId("p2");
    store().addVisualization({ id: "n", type: "kpi", afterId: null });
    expect(store().visualizations.at(-1)!.page_id).toBe("p2");
  });

  it("a query change drops the status; a title change keeps it", () => {
    beginQueryRun("a")({ isValid: true });
    store().updateVisualization("a", { title: "renamed" });
    expect(store().queryStatuses.a?.hasExecuted).toBe(true);
    store().updateVisualization("a", { duckdb_query: "SELECT 1" });
    expect(store().queryStatuses.a).toBeUndefined();
  });

  it("setLoadedReportId keeps the page for the same report only", () => {
    store().setActivePageId("p2");
    store().setLoadedReportId("r1");
    expect(store().activePageId).toBe("p2");
    store().setLoadedReportId("r2");
    expect(store().activePageId).toBe("page-1");
  });
});

describe("validity", () => {
  type Case = [string, ReportBlock, ((id: string) => void) | null, boolean];
  const ran = (ok: boolean) => (id: string) => beginQueryRun(id)(ok ? { isValid: true } : { isValid: false, error: "bad" });
  const cases: Case[] = [
    ["loaded, not run", table("q"), null, true],
    ["edited, not run", table("q"), (id) => store().updateVisualization(id, { duckdb_query: "SELECT 2" }), false],
    ["edited, then ran well", table("q"), (id) => { store().updateVisualization(id, { duckdb_query: "SELECT 2" }); ran(true)(id); }, true],
    ["ran and failed", table("q"), ran(false), false],
    ["unchanged, run still going", table("q"), (id) => void beginQueryRun(id), true],
    ["text", { id: "q", type: "text" }, null, true],
    ["image", { id: "q", type: "image" }, null, true],
    ["empty query", table("q", "p1", "  "), null, false],
  ];
  it.each(cases)("%s", (_name, block, act, valid) => {
    load([block], twoPages);
    act?.("q");
    expect(store().isAllValid()).toBe(valid);
  });

  it("an older run's late outcome does not overwrite the newer run", () => {
    const older = beginQueryRun("a");
    const newer = beginQueryRun("a");
    newer({ isValid: true });
    older({ isValid: false, error: "late" });
    expect(store().queryStatuses.a).toMatchObject({ isValid: true, hasExecuted: true });
  });

  it("signature covers query, source, cross-source and aliases; none for text or blank queries", () => {
    expect(querySignature({ type: "bar", duckdb_query: "SELECT 1", data_source_id: "d" })).toBe('["SELECT 1","d",false,[]]');
    expect(querySignature({ type: "text", duckdb_query: "SELECT 1" })).toBeNull();
    expect(querySignature({ type: "kpi", duckdb_query: " " })).toBeNull();
  });
});

describe("revisions", () => {
  it("bumps per source, '__legacy__' without one, and the largest as dataRevision", () => {
    store().clearDataSourceRevisions();
    store().bumpDataSourceRevision("d1");
    store().bumpDataSourceRevision("d1");
    store().bumpDataSourceRevision(null);
    expect(store().dataSourceRevisions).toEqual({ d1: 2, __legacy__: 1 });
    expect(store().dataRevision).toBe(2);
    expect(store().getRevisionForDataSource("d2")).toBe(0);
    expect(store().getRevisionForDataSource()).toBe(2);
  });
});

describe("pages", () => {
  const pageIds = () => getReportPages(store().canvasLayout).map((p) => p.id);
  const threePages = { ...twoPages, pages: [...twoPages.pages, { id: "p3", name: "Three" }] };

  it.each([
    ["first", "p1", "p2"],
    ["middle", "p2", "p1"],
    ["last", "p3", "p2"],
  ])("deleting the %s page activates %s's neighbour", (_n, deleted, active) => {
    load([table("a"), table("b", "p2"), table("c", "p3")], threePages);
    store().setActivePageId(deleted);
    deletePage(deleted);
    expect(store().activePageId).toBe(active);
    expect(pageIds()).not.toContain(deleted);
  });

  it("deleting the only page removes its blocks, placements and statuses and leaves none active; undo restores it", () => {
    load([table("a")], { ...twoPages, pages: [{ id: "p1", name: "One" }] });
    beginQueryRun("a")({ isValid: true });
    deletePage("p1");
    expect(store().activePageId).toBe("");
    expect(pageIds()).toEqual([]);
    expect(store().visualizations).toEqual([]);
    expect(store().canvasLayout!.blocks).toEqual([]);
    expect(store().queryStatuses.a).toBeUndefined();
    store().undo();
    expect(pageIds()).toEqual(["p1"]);
    expect(store().canvasLayout!.blocks.map((p) => p.i)).toEqual(["a"]);
  });

  it.each([["   "], [""], ["One"]])("renaming to %j changes nothing and adds no history", (name) => {
    expect(renamePage("p1", name)).toBe(false);
    expect(getReportPages(store().canvasLayout)[0]!.name).toBe("One");
    expect(store().past).toHaveLength(0);
  });

  it("rename trims and caps at 80 characters", () => {
    renamePage("p1", `  ${"x".repeat(90)}  `);
    expect(getReportPages(store().canvasLayout)[0]!.name).toBe("x".repeat(80));
  });

  it("adds 'Overview' first, then 'Page {n+1}', each activated", () => {
    load([], { ...twoPages, pages: [] });
    const first = addPage();
    const second = addPage();
    expect([first.name, second.name]).toEqual(["Overview", "Page 2"]);
    expect(store().activePageId).toBe(second.id);
    store().undo();
    expect(pageIds()).toEqual([first.id]);
  });
});
