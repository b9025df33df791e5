import { describe, expect, it } from "vitest";
import { apiBase, linkExpirySeconds, replyError } from "./reportsApi.ts";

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
