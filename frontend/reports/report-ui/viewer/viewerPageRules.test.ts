import { describe, expect, it } from "vitest";
import { ReportsApiError } from "../reportsApi.ts";
import { viewedReport, viewerLoadError } from "./viewerPageRules.ts";

describe("the viewer page's load failures", () => {
  it.each([
    [new ReportsApiError("Report not found", 404), 'Report "r1" not found.'],
    [new ReportsApiError("Forbidden", 403), 'Access denied to report "r1".'],
    [new ReportsApiError("Unauthorized", 401), "Your session has expired. Please refresh and try again."],
    // The status decides: a server error whose text happens to hold "404" is not a missing report.
    [new ReportsApiError("column r404 failed", 500), "Failed to load report: column r404 failed"],
    [new Error("HTTP error! status: 403"), 'Access denied to report "r1".'],
    [new Error("Load failed"), "Failed to load report: Load failed"],
  ])("%s → %j", (error, text) => {
    expect(viewerLoadError(error, "r1")).toBe(text);
  });
});

describe("the report the viewer page keeps", () => {
  it("takes the reply's names, else the fallbacks", () => {
    expect(viewedReport({ success: true, data: { id: "x", title: "T" } }, "asked")).toMatchObject({
      _id: "x",
      name: "T",
      dataframe_schema: { columns: [] },
      data_sources: [],
    });
    expect(viewedReport({ data: {} }, "asked")).toMatchObject({ _id: "asked", name: "Untitled Report" });
  });
});
