import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useRawQueryStore } from "./rawQueryStore.ts";
import { useUIStore } from "./uiStore.ts";

const ui = () => useUIStore.getState();
const raw = () => useRawQueryStore.getState();

describe("useUIStore", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("stores a dragged panel size 500 ms after the last call, over the defaults", () => {
    ui().setPanelSize("collection-tab", "verticalSplit", 60);
    ui().setPanelSize("collection-tab", "verticalSplit", 62);
    vi.advanceTimersByTime(499);
    expect(ui().getPanelSizes("collection-tab")).toEqual({ verticalSplit: 75, horizontalSplit: 25 });
    vi.advanceTimersByTime(1);
    expect(ui().panelSizes["collection-tab"]).toEqual({ verticalSplit: 62, horizontalSplit: 25 });
    ui().resetPanelSizes("collection-tab");
    expect(ui().getPanelSizes("collection-tab")).toEqual({ verticalSplit: 75, horizontalSplit: 25 });
  });

  it.each([
    ["local.data", "local.data"],
    ["Dev_tools", "local.shell"],
    ["Organizations", "organization.overview"],
    ["Connection", "preferences.connections"],
    ["Security", "account.security"],
    ["General", "account.profile"],
    ["nonsense", "account.profile"],
    [undefined, "account.profile"],
  ])("opens Settings on %j as %s", (requested, section) => {
    ui().openSettings(requested);
    expect([ui().showSettings, ui().settingsSection]).toEqual([true, section]);
    ui().closeSettings();
    expect(ui().showSettings).toBe(false);
  });

  it("flips the sidebar and the result viewer", () => {
    ui().setSidebarVisible(true);
    ui().toggleSidebar();
    ui().setResultViewerOrientation("vertical");
    ui().toggleResultViewerOrientation();
    expect([ui().sidebarVisible, ui().resultViewerOrientation]).toEqual([false, "horizontal"]);
  });
});

describe("useRawQueryStore", () => {
  const query = { type: "query" as const, dbName: "shop", collectionName: "orders", parsedQuery: { filter: {} } };

  beforeEach(() => useRawQueryStore.setState({ queries: {}, isExporting: false }));

  it("keeps the query an export works from until the export ends", () => {
    raw().setParsedQuery("tab-1", query);
    const first = raw().getRawQuery("tab-1");
    raw().startExport();
    raw().setParsedQuery("tab-1", { ...query, parsedQuery: { filter: { paid: true } } });
    raw().removeQuery("tab-1");
    raw().updateQueryTimestamp("tab-1");
    expect(raw().getRawQuery("tab-1")).toEqual(first);
    raw().setParsedQuery("tab-2", query); // a tab without a query may still get one
    raw().endExport();
    raw().removeQuery("tab-1");
    expect(raw().getRawQuery("tab-1")).toBeNull();
    expect(raw().getByCollection("shop", "orders").length).toBe(1);
  });
});
