// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AttachedDataSource } from "../layout/reportDocument.ts";
import type { Suggestion } from "./newBlocks.ts";
import { useReportBuilderStore } from "./reportBuilderStore.ts";
import { SUGGESTION_TEXTS, SuggestionsPanel } from "./SuggestionsPanel.tsx";
import type { SuggestionFunction } from "./suggestionSource.ts";

afterEach(cleanup);
beforeEach(() =>
  useReportBuilderStore.setState({
    visualizations: [],
    activePageId: "p1",
    canvasLayout: { v: 2, mode: "grid", cols: 12, rowHeight: 32, pages: [{ id: "p1", name: "One" }], blocks: [] } as never,
  }),
);

const SUGGESTIONS: Suggestion[] = [
  { id: "a", type: "table", title: "All rows", description: "<b>first</b> rows", duckdb_query: "SELECT * FROM {{DATASET}} JOIN {{DATASET}} x LIMIT 5", confidence: 0.8, assumptions: ["city is a category"], warnings: ["Days without rows are not shown"] },
  { id: "b", type: "kpi", title: "Row count", description: "", duckdb_query: "SELECT COUNT(*) FROM {{DATASET}}", confidence: 0.595, assumptions: [], warnings: [] },
  { id: "c", type: "gauge", title: "Odd", description: "", duckdb_query: "SELECT 1", confidence: 0.6, assumptions: [], warnings: [] },
];
const READY: AttachedDataSource[] = [
  { id: "__legacy__", status: "ready" },
  { id: "ds-1", name: "Orders", status: "ready", is_primary: true },
  { id: "ds-2", name: "Events", status: "stale" },
  { id: "ds-3", name: "Late", status: "generating" },
];

function panel(props: { suggest?: SuggestionFunction; attachments?: AttachedDataSource[]; tableName?: string; onAdded?: () => void; defaultDataSourceId?: string } = {}) {
  const suggest = props.suggest ?? vi.fn<SuggestionFunction>(async () => SUGGESTIONS);
  render(<SuggestionsPanel reportId="r1" suggest={suggest} attachments={props.attachments ?? READY} defaultDataSourceId={props.defaultDataSourceId ?? "ds-1"} tableName={props.tableName} onAdded={props.onAdded} />);
  return suggest;
}
const generate = async () => act(async () => void fireEvent.click(screen.getByRole("button", { name: /^(Generate|Re-generate)$/ })));

describe("SuggestionsPanel", () => {
  it("asks for the chosen source with the typed hint, and shows each card's confidence and details", async () => {
    const suggest = panel();
    expect(screen.getByText(SUGGESTION_TEXTS.intro)).toBeTruthy();
    const select = screen.getByTestId("suggestions-ds-select") as HTMLSelectElement;
    expect([...select.options].map((o) => [o.value, o.disabled])).toEqual([["ds-1", false], ["ds-2", false], ["ds-3", true]]);
    expect(select.options[2]!.title).toBe("Data source is not ready for suggestions");
    fireEvent.change(screen.getByPlaceholderText(SUGGESTION_TEXTS.hint), { target: { value: "  top cities " } });
    await act(async () => void fireEvent.keyDown(screen.getByPlaceholderText(SUGGESTION_TEXTS.hint), { key: "Enter" }));
    expect(suggest).toHaveBeenCalledWith("r1", { analysisGoals: "top cities" }, "ds-1");
    expect(screen.getByText("Showing 3 suggestions.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Re-generate" })).toBeTruthy();
    const first = screen.getByRole("listitem", { name: "All rows" });
    // Texts from the service are shown as text, never as markup.
    expect(within(first).getByText("<b>first</b> rows")).toBeTruthy();
    expect(first.querySelector("b")).toBeNull();
    expect(within(first).getByText("80%").className).toContain("--high");
    expect(within(screen.getByRole("listitem", { name: "Row count" })).getByText("60%").className).toContain("--medium");
    expect(within(screen.getByRole("listitem", { name: "Odd" })).getByText("□")).toBeTruthy();
    expect(within(first).queryByText("city is a category")).toBeNull();
    fireEvent.click(within(first).getByRole("button", { name: "Details" }));
    expect(within(first).getByText("city is a category")).toBeTruthy();
    expect(within(first).getByText("Days without rows are not shown")).toBeTruthy();
    fireEvent.click(within(first).getByRole("button", { name: "Less" }));
    expect(within(first).queryByText("city is a category")).toBeNull();
  });

  it("Add puts the block on the page with the table name, removes only that card, and calls back; dismiss counts", async () => {
    const onAdded = vi.fn();
    panel({ tableName: "orders_t", onAdded });
    await generate();
    fireEvent.click(within(screen.getByRole("listitem", { name: "All rows" })).getByRole("button", { name: "Add" }));
    const [block] = useReportBuilderStore.getState().visualizations;
    expect(block).toMatchObject({ type: "table", title: "All rows", description: "<b>first</b> rows", duckdb_query: "SELECT * FROM orders_t JOIN orders_t x LIMIT 5", data_source_id: "ds-1", page_id: "p1", groupBy: [], metrics: [], layout: {} });
    expect(block!.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(onAdded).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("listitem", { name: "All rows" })).toBeNull();
    expect(screen.getByText("Showing 2 suggestions.")).toBeTruthy();
    fireEvent.click(within(screen.getByRole("listitem", { name: "Odd" })).getByRole("button", { name: "Dismiss suggestion" }));
    expect(screen.getByText("Showing 1 suggestion · 1 dismissed.")).toBeTruthy();
    expect(useReportBuilderStore.getState().visualizations).toHaveLength(1);
  });

  it("keeps {{DATASET}} without a table name; choosing another source clears the results and asks that source", async () => {
    const suggest = panel();
    await generate();
    fireEvent.change(screen.getByTestId("suggestions-ds-select"), { target: { value: "ds-2" } });
    expect(screen.queryByRole("list", { name: "Suggestions" })).toBeNull();
    expect(screen.getByText(SUGGESTION_TEXTS.intro)).toBeTruthy();
    await generate();
    expect(suggest).toHaveBeenLastCalledWith("r1", undefined, "ds-2");
    fireEvent.click(within(screen.getByRole("listitem", { name: "Row count" })).getByRole("button", { name: "Add" }));
    expect(useReportBuilderStore.getState().visualizations[0]).toMatchObject({ duckdb_query: "SELECT COUNT(*) FROM {{DATASET}}", data_source_id: "ds-2" });
  });

  it("shows the pulsing cards while running, then the failure's message", async () => {
    let fail!: (error: Error) => void;
    panel({ suggest: () => new Promise((_, reject) => (fail = reject)) });
    await generate();
    expect(screen.getByRole("button", { name: "Analyzing…" })).toHaveProperty("disabled", true);
    expect(screen.getByText(SUGGESTION_TEXTS.analyzing)).toBeTruthy();
    await act(async () => fail(new Error("Data source not found")));
    expect(screen.getByRole("alert").textContent).toBe("Data source not found");
    expect(screen.getByRole("button", { name: "Generate" })).toHaveProperty("disabled", false);
  });

  it.each([
    ["a failure without a message", () => Promise.reject(new Error("")), "Failed to fetch suggestions"],
    ["no suggestions", () => Promise.resolve([]), SUGGESTION_TEXTS.empty],
  ] as const)("%s", async (_name, suggest, text) => {
    panel({ suggest });
    await generate();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("with every source generating: Generate disabled and the not-ready note; one ready source is a fixed chip", () => {
    panel({ attachments: [{ id: "ds-3", status: "generating" }, { id: "ds-4", status: "error" }] });
    expect(screen.getByRole("button", { name: "Generate" })).toHaveProperty("disabled", true);
    expect(screen.getByText(SUGGESTION_TEXTS.noneReady)).toBeTruthy();
    expect(screen.queryByTestId("suggestions-ds-select")).toBeNull();
    cleanup();
    panel({ attachments: [{ id: "ds-5", name: "Only", status: "stale" }, { id: "ds-3", status: "generating" }], defaultDataSourceId: "ds-3" });
    expect(screen.getByTestId("suggestions-ds-select").textContent).toBe("Source: Only");
    expect(screen.getByRole("button", { name: "Generate" })).toHaveProperty("disabled", false);
  });
});
