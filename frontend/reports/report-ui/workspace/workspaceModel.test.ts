import { describe, expect, it } from "vitest";
import { ReportsApiError } from "../reportsApi.ts";
import { canRefreshData, isAlreadyAttached, listOfReply, reportErrorText, reportOfReply, toSavedVisualization } from "./workspaceModel.ts";

describe("reportErrorText", () => {
  it.each([
    [401, "Your session has expired. Please sign in again."],
    [403, "You don’t have access to this report."],
    [404, "This report could not be found."],
    [500, "fallback"],
  ])("status %i → %s", (status, text) => {
    expect(reportErrorText(new ReportsApiError("whatever the service said", status), "fallback")).toBe(text);
  });

  it("goes by the status, not by a number in the text", () => {
    expect(reportErrorText(new Error("HTTP error! status: 404"), "fallback")).toBe("fallback");
  });
});

describe("toSavedVisualization", () => {
  it("fills the defaults and leaves out what is not set", () => {
    expect(toSavedVisualization({ id: "k", type: "kpi" }, null)).toEqual({
      id: "k", type: "kpi", title: "kpi Block", groupBy: [], metrics: [], duckdb_query: "", layout: {}, description: "",
    });
  });

  it.each([
    ["the block's own source wins", { data_source_id: "own" }, "primary", "own"],
    ["else the primary", {}, "primary", "primary"],
    ["never the legacy dataset", {}, "__legacy__", undefined],
    ["nothing without either", {}, null, undefined],
  ])("%s", (_name, block, primary, expected) => {
    expect(toSavedVisualization({ id: "b", type: "table", ...block }, primary).data_source_id).toBe(expected);
  });

  it("keeps cross-source marks, revisions and children in the same form", () => {
    const saved = toSavedVisualization(
      { id: "g", type: "grid", page_id: "p2", last_validated_revision: 0, children: [{ id: "c", type: "table", cross_source: true, data_source_aliases: ["orders", "items"] }], data_source_aliases: [] },
      "ds",
    );
    expect(saved).toMatchObject({ page_id: "p2", last_validated_revision: 0, data_source_id: "ds" });
    expect(saved).not.toHaveProperty("data_source_aliases");
    expect(saved.children![0]).toMatchObject({ cross_source: true, data_source_aliases: ["orders", "items"], title: "table Block", data_source_id: "ds" });
  });
});

describe("replies", () => {
  it("a bare list is one page holding everything", () => {
    const { reports, pagination } = listOfReply({ success: true, data: [{ id: "a" }, { _id: "b" }] }, 1, 10);
    expect(reports.map((r) => r._id)).toEqual(["a", "b"]);
    expect(pagination).toEqual({ currentPage: 1, totalPages: 1, totalItems: 2, itemsPerPage: 10, hasNext: false, hasPrevious: false });
  });

  it("reads either spelling of the pagination", () => {
    const { pagination } = listOfReply({ data: { reports: [], pagination: { currentPage: 2, totalPages: 3, totalItems: 30, itemsPerPage: 10, hasNext: true, hasPrevious: true } } }, 2, 10);
    expect(pagination).toEqual({ currentPage: 2, totalPages: 3, totalItems: 30, itemsPerPage: 10, hasNext: true, hasPrevious: true });
  });

  it("drops blocks of unknown types, also inside grids", () => {
    const report = reportOfReply({ data: { visualizations: [{ id: "a", type: "map" }, { id: "g", type: "grid", children: [{ id: "c", type: "table" }, { id: "d", type: "hologram" }] }] } });
    expect(report.visualizations).toEqual([{ id: "g", type: "grid", children: [{ id: "c", type: "table" }] }]);
  });
});

describe("rules", () => {
  it.each([
    ["a stored connection", { connection_id: "c1" }, true],
    ["a primary attachment with a connection", { data_sources: [{ id: "d", is_primary: true, connection_id: "c" }] }, true],
    ["a read-only primary", { data_sources: [{ id: "d", is_primary: true, connection_id: "c", read_only: true }] }, false],
    ["the legacy primary", { data_sources: [{ id: "__legacy__", is_primary: true, connection_id: "c" }] }, false],
    ["no connection anywhere", { data_sources: [{ id: "d", is_primary: true }] }, false],
  ])("refresh with %s → %s", (_name, report, expected) => {
    expect(canRefreshData(report)).toBe(expected);
  });

  it.each([
    ["Data source already attached", true],
    ["Alias Collides with another", true],
    ["DUPLICATE key", true],
    ["The thing already exists", true],
    ["Data source not found", false],
  ])("attach failure %s ignored: %s", (message, ignored) => {
    expect(isAlreadyAttached(new Error(message))).toBe(ignored);
  });
});
