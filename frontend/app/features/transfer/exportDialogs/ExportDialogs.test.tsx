// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { useDialogStore } from "../../../state/dialogStore.ts";
import { useRawQueryStore } from "../../../state/rawQueryStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { ExportDialogs } from "./ExportDialogs.tsx";
import { EXPORT_TEXTS as T } from "./exportTexts.ts";

describe("ExportDialogs", () => {
  beforeEach(() => {
    useTabsStore.setState({
      tabs: [{ id: "t1", type: "aggregation", title: "aggregate: orders", connectionId: "c1", database: "shop", collection: "orders" } as never],
      activeTabId: "t1",
    });
    useRawQueryStore.getState().setParsedQuery("t1", {
      type: "aggregation",
      dbName: "shop",
      collectionName: "orders",
      parsedQuery: { collection: "orders", operation: "AGGREGATE", pipeline: [{ $match: {} }], page: 1, pageLimit: 50 },
    });
  });
  afterEach(cleanup);

  it("prepares query results of an aggregation tab and shows the plan's fields and counts", async () => {
    const getExportPlan = vi.fn(async () => ({ schema: { fields: ["_id", "n"] }, counts: { estimated: 200, filtered: 120 }, samples: [] }));
    useConnectionStore.setState({ getExportPlan });
    render(<ExportDialogs />);
    act(() => useDialogStore.getState().openExportScopeDialog());
    expect(screen.getByText(T.aggregationNote)).toBeTruthy();
    expect((screen.getByText(T.entireTitle).closest("button") as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fireEvent.click(screen.getByText(T.queryTitle)));
    expect(await screen.findByText(T.fieldsHeading)).toBeTruthy();
    expect(getExportPlan).toHaveBeenCalledWith({ connectionId: "c1", operation: "AGGREGATE", collection: "orders", database: "shop", pipeline: [{ $match: {} }] });
    expect(screen.getByText(/Total Documents to Export: 120 \(Filtered from 200\)/)).toBeTruthy();
    expect((screen.getByRole("checkbox", { name: "n" }) as HTMLElement).getAttribute("aria-checked")).toBe("true");
  });

  it("ticks an embedded document but not its fields as well; the user may tick them, and Select all leaves them", async () => {
    const getExportPlan = vi.fn(async () => ({ schema: { fields: ["_id", "sub", "sub.k", "sub.ok", "z"] }, counts: { estimated: 3, filtered: 3 }, samples: [] }));
    useConnectionStore.setState({ getExportPlan });
    render(<ExportDialogs />);
    act(() => useDialogStore.getState().openExportScopeDialog());
    await act(async () => fireEvent.click(screen.getByText(T.queryTitle)));
    await screen.findByText(T.fieldsHeading);
    const ticked = () =>
      ["_id", "sub", "sub.k", "sub.ok", "z"].filter((name) => screen.getByRole("checkbox", { name }).getAttribute("aria-checked") === "true");
    expect(ticked()).toEqual(["_id", "sub", "z"]);
    expect(screen.getByRole("checkbox", { name: T.selectAll }).getAttribute("aria-checked")).toBe("true");
    await act(async () => fireEvent.click(screen.getByRole("checkbox", { name: "sub.k" })));
    expect(ticked()).toEqual(["_id", "sub", "sub.k", "z"]);
    await act(async () => fireEvent.click(screen.getByRole("checkbox", { name: T.selectAll })));
    await act(async () => fireEvent.click(screen.getByRole("checkbox", { name: T.selectAll })));
    expect(ticked()).toEqual(["_id", "sub", "z"]);
  });
});
