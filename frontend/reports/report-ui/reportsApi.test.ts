// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { reportAuthConfig } from "./reportAuthConfig.ts";
import { apiBase, linkExpirySeconds, replyError, ReportsApiService } from "./reportsApi.ts";

describe("reports client rules", () => {
  it("sends to the endpoint's origin + /api/v1 whatever path it carries", () => {
    expect(apiBase("https://api.example:8443/some/path/api/v1")).toBe("https://api.example:8443/api/v1");
    expect(() => apiBase("  ")).toThrow("API endpoint is not configured");
  });

  it.each([
    [{ error: "Report not found" }, 404, "Report not found"],
    [{ details: "bad field" }, 400, "bad field"],
    [{ details: { field: "name", reason: "blank" } }, 400, '{"field":"name","reason":"blank"}'],
    [{}, 502, "HTTP error! status: 502"],
  ])("error text of %j", (body, status, text) => {
    const error = replyError(body, status);
    expect(error.message).toBe(text);
    expect(error.status).toBe(status);
  });

  it.each([
    [null, null],
    ["", null],
    [1700000000.9, 1700000000],
    ["2024-01-02T03:04:05Z", 1704164645],
  ])("link expiry %j -> %j", (given, sent) => {
    expect(linkExpirySeconds(given)).toBe(sent);
  });

  it.each([["not a date"], [Number.NaN], [{}]])("refuses the expiry %j", (given) => {
    expect(() => linkExpirySeconds(given)).toThrow("Enter a valid link expiration date");
  });
});

describe("query bodies", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    reportAuthConfig.clear();
  });

  it.each([
    ["one source", ["r1", "SELECT 1", "viz-1", "ds-1"], { query: "SELECT 1", visualizationId: "viz-1", data_source_id: "ds-1" }],
    ["no source, the default visualization", ["r1", "SELECT 1"], { query: "SELECT 1", visualizationId: "test-viz" }],
    [
      "cross-source with aliases, the source id left out",
      ["r1", "SELECT 1", "viz-1", "ds-1", { crossSource: true, dataSourceAliases: ["orders", "items"] }],
      { query: "SELECT 1", visualizationId: "viz-1", cross_source: true, data_source_aliases: ["orders", "items"] },
    ],
    ["cross-source without aliases", ["r1", "SELECT 1", "viz-1", undefined, { crossSource: true, dataSourceAliases: [] }], { query: "SELECT 1", visualizationId: "viz-1", cross_source: true }],
  ] as [string, Parameters<ReportsApiService["executeQuery"]>, unknown][])("%s", async (_case, args, body) => {
    const sent: { url: string; body: unknown }[] = [];
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      sent.push({ url, body: JSON.parse(String(init.body)) });
      return new Response(JSON.stringify({ success: true, columns: [], data: [] }), { status: 200 });
    });
    reportAuthConfig.set({ endpoint: "http://127.0.0.1:9/x", token: "t", orgId: "o", salesChannel: "web" });
    await new ReportsApiService().executeQuery(...args);
    expect(sent).toEqual([{ url: "http://127.0.0.1:9/api/v1/reports/r1/query", body }]);
  });
});
