// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ADD_BLOCK_TEXTS, AddBlockButton } from "./AddBlockButton.tsx";
import { newBlockOfType } from "./newBlocks.ts";
import { useReportBuilderStore } from "./reportBuilderStore.ts";

afterEach(cleanup);
beforeEach(() =>
  useReportBuilderStore.setState({
    visualizations: [{ id: "x", type: "text", page_id: "p1" }],
    activePageId: "p1",
    canvasLayout: { v: 2, mode: "grid", cols: 12, rowHeight: 32, pages: [{ id: "p1", name: "One" }], blocks: [] } as never,
  }),
);

describe("new blocks", () => {
  it.each([
    ["table", { title: "Table Block", duckdb_query: "SELECT * FROM {{DATASET}} LIMIT 100" }, undefined],
    ["kpi", { title: "Kpi Block", duckdb_query: "" }, { showConfigOnCreate: true }],
    ["image", { title: "Image Block", duckdb_query: "" }, { showConfigOnCreate: true }],
  ] as const)("%s", (type, expected, formatting) => {
    const block = newBlockOfType(type, "ds-1");
    expect(block).toMatchObject({ type, ...expected, groupBy: [], metrics: [], layout: {}, description: "", data_source_id: "ds-1" });
    expect(block.formatting).toEqual(formatting);
  });

  it("takes no data source when the primary is missing or the legacy dataset", () => {
    expect(newBlockOfType("table", null)).not.toHaveProperty("data_source_id");
    expect(newBlockOfType("table", "__legacy__")).not.toHaveProperty("data_source_id");
  });
});

describe("AddBlockButton", () => {
  it("is disabled with its reason", () => {
    render(<AddBlockButton disabled />);
    const button = screen.getByRole("button", { name: "Add Block" });
    expect(button).toHaveProperty("disabled", true);
    expect(button.title).toBe("Attach a data source first");
  });

  it("one card is chosen at a time, a second click deselects, and Create Block appends the block", () => {
    render(<AddBlockButton primaryDataSourceId="ds-1" />);
    fireEvent.click(screen.getByRole("button", { name: "Add Block" }));
    expect(screen.getByRole("dialog", { name: ADD_BLOCK_TEXTS.title })).toBeTruthy();
    const create = screen.getByRole("button", { name: "Create Block" });
    expect(create).toHaveProperty("disabled", true);
    expect(screen.getByText("Choose a block type")).toBeTruthy();
    const bar = screen.getByRole("button", { name: /Bar Chart/ });
    fireEvent.click(bar);
    expect(screen.getByText("✓ Block selected")).toBeTruthy();
    fireEvent.click(bar);
    expect(screen.getByText("Choose a block type")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /^Line Chart/ }));
    fireEvent.click(screen.getByRole("button", { name: /^KPI/ }));
    expect(screen.getAllByRole("button", { pressed: true }).map((b) => b.textContent)).toEqual(["KPISingle metric display"]);
    expect(screen.getByRole("region", { name: "Selected Block" }).textContent).toContain("KPI");
    fireEvent.click(screen.getByRole("button", { name: "Create Block" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    const blocks = useReportBuilderStore.getState().visualizations;
    expect(blocks.map((b) => b.type)).toEqual(["text", "kpi"]);
    expect(blocks[1]).toMatchObject({ title: "Kpi Block", page_id: "p1", data_source_id: "ds-1" });
  });

  it("Cancel adds nothing", () => {
    render(<AddBlockButton />);
    fireEvent.click(screen.getByRole("button", { name: "Add Block" }));
    fireEvent.click(screen.getByRole("button", { name: /^Table/ }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(useReportBuilderStore.getState().visualizations).toHaveLength(1);
  });
});
