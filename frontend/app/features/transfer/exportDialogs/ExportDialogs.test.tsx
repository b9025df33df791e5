// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { useDialogStore } from "../../../state/dialogStore.ts";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { resultKey, SHELL_COLLECTION } from "../../../state/queryResults.ts";
import { useQueryResultsStore } from "../../../state/queryResultsStore.ts";
import { useRawQueryStore, type RawQueryInput } from "../../../state/rawQueryStore.ts";
import { useTabsStore, type WorkTab } from "../../../state/tabsStore.ts";
import { ExportDialogs } from "./ExportDialogs.tsx";
import { EXPORT_TEXTS as T } from "./exportTexts.ts";

// One open tab, shown, with the query it last ran.
function showTab(tab: Omit<WorkTab, "icon">, query: RawQueryInput) {
  useTabsStore.setState({ tabs: [{ ...tab, icon: "" }], activeTabId: tab.id });
  useRawQueryStore.getState().setParsedQuery(tab.id, query);
}

describe("ExportDialogs", () => {
  beforeEach(() =>
    showTab({ id: "t1", type: "aggregation", title: "aggregate: orders", connectionId: "c1", database: "shop", collection: "orders" }, {
      type: "aggregation",
      dbName: "shop",
      collectionName: "orders",
      parsedQuery: { collection: "orders", operation: "AGGREGATE", pipeline: [{ $match: {} }], page: 1, pageLimit: 50 },
    }),
  );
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

describe("ExportDialogs on a shell tab", () => {
  const key = resultKey("c1", "shop", SHELL_COLLECTION);
  // The script's text as recorded and as the result names it; only a match counts.
  const EXECUTED = "encoded script";
  const showResult = (rows: unknown[], metadata: Record<string, unknown>) =>
    useQueryResultsStore.setState({
      documents: { s1: { [key]: rows } },
      documentMetadata: { s1: { [key]: { hasNext: false, nextSkip: 0, executedShellQuery: EXECUTED, ...metadata } } },
    });
  beforeEach(() =>
    showTab({ id: "s1", type: "shell", title: "shell", connectionId: "c1", database: "shop", collection: "" }, {
      type: "shell",
      dbName: "shop",
      collectionName: "",
      parsedQuery: {},
      rawBackup: "db.users.find({ a: 1 })",
      encodedQuery: EXECUTED,
    }),
  );
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it.each([
    ["a paged result", [{ a: 1 }], { paginationKey: "k1" }, T.shellPagedNote],
    ["a page of documents of a plain find", [{ a: 1 }], {}, T.shellFindNote],
    ["values that are no documents", [1, 2], {}, T.shellUnsupportedNote],
    ["the result of another script", [{ a: 1 }], { executedShellQuery: "another script", paginationKey: "k1" }, T.shellUnsupportedNote],
  ])("notes %s in the scope dialog", (_name, rows, metadata, note) => {
    showResult(rows, metadata);
    render(<ExportDialogs />);
    act(() => useDialogStore.getState().openExportScopeDialog());
    expect(screen.getByText(note)).toBeTruthy();
  });

  it("exports a paged result by the pagination key the tab holds when the scope is chosen", async () => {
    const plan = vi
      .spyOn(mongoServiceClient, "generateShellExportPlan")
      .mockResolvedValue({ schema: { fields: ["_id", "a"] }, counts: { estimated: 9, filtered: 9 }, samples: [] } as never);
    showResult([{ a: 1 }], { paginationKey: "k1" });
    render(<ExportDialogs />);
    act(() => useDialogStore.getState().openExportScopeDialog());
    act(() => showResult([{ a: 2 }], { paginationKey: "k2" }));
    await act(async () => fireEvent.click(screen.getByText(T.shellCursorTitle)));
    expect(await screen.findByText(T.fieldsHeading)).toBeTruthy();
    expect(plan).toHaveBeenCalledWith("k2", "s1", "c1");
  });
});
