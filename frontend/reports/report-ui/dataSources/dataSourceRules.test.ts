import { describe, expect, it } from "vitest";
import type { AttachedDataSource } from "../layout/reportDocument.ts";
import {
  aliasToSend,
  attachmentBaseline,
  CROSS_SOURCE_TEXTS,
  crossSourceProblem,
  crossSourceReferences,
  FRIENDLY_UPLOAD_TEXTS,
  friendlyUploadText,
  insertColumn,
  isValidAlias,
  refreshBody,
  refreshTarget,
  type RefreshReport,
} from "./dataSourceRules.ts";
import { nextRefreshWait, REFRESH_FIRST_WAIT_MS } from "./useReportRefreshTask.ts";

describe("alias rule", () => {
  it.each([
    ["orders", true],
    ["_tmp", true],
    ["a1_b2", true],
    ["a".repeat(63), true],
    ["a".repeat(64), false],
    ["Orders", false],
    ["1orders", false],
    ["order-items", false],
    ["order items", false],
    ["", false],
  ])("%j is valid: %s", (alias, valid) => {
    expect(isValidAlias(alias)).toBe(valid);
  });

  it.each([
    ["  sales ", "sales"],
    ["   ", null],
    ["", null],
  ])("the rename of %j sends %j", (input, sent) => {
    expect(aliasToSend(input)).toBe(sent);
  });

  it.each([
    [{ updated_at: "2026-01-02T00:00:00.000Z", created_at: "2025-01-01T00:00:00.000Z" }, Date.parse("2026-01-02T00:00:00.000Z")],
    [{ created_at: "2025-01-01T00:00:00.000Z" }, Date.parse("2025-01-01T00:00:00.000Z")],
    [{ updated_at: "1700000000" }, 1700000000],
    [{ updated_at: "not a time" }, null],
    [{}, null],
  ])("the baseline of %j is %j", (attachment, baseline) => {
    expect(attachmentBaseline(attachment as AttachedDataSource)).toBe(baseline);
  });
});

const source = (alias: string, status: AttachedDataSource["status"] = "ready", id = `ds-${alias}`): AttachedDataSource => ({ id, alias, status });

describe("cross-source references", () => {
  it("finds aliases after FROM and JOIN case-insensitively, ignoring quoted texts", () => {
    const sql = `SELECT * FROM Orders o JOIN "items" i ON i.id = o.id WHERE o.note = 'from customers' LEFT JOIN refunds r ON true JOIN orders again`;
    expect(crossSourceReferences(sql, ["orders", "items"])).toEqual({ aliases: ["orders", "items"], unknown: ["refunds"] });
  });

  const attached = [source("orders"), source("items", "generating"), source("Bad", "ready"), { id: "__legacy__", alias: "legacy", status: "ready" } as AttachedDataSource];
  it.each([
    ["", attached, CROSS_SOURCE_TEXTS.empty],
    ["SELECT 1 FROM orders", [{ id: "ds-1", status: "ready" } as AttachedDataSource], CROSS_SOURCE_TEXTS.noSources],
    ["SELECT 1 FROM bad", attached, "Invalid alias referenced: Bad"],
    ["SELECT 1 FROM orders JOIN nope ON true JOIN legacy ON true", attached, "Unknown source alias in FROM/JOIN: nope, legacy. Attach it or fix the name."],
    ["SELECT 1", attached, CROSS_SOURCE_TEXTS.noReference],
    ["SELECT 1 FROM orders JOIN items ON true", attached, "These sources are not ready to query: items (generating)."],
    ["SELECT 1 FROM orders o JOIN orders p ON true", attached, null],
    ["SELECT 1 FROM orders", [source("orders", "stale")], null],
  ])("%j has the problem %j", (sql, attachments, problem) => {
    expect(crossSourceProblem(sql, attachments)).toBe(problem);
  });

  it.each([
    ["", "orders.id"],
    ["SELECT ", "SELECT orders.id"],
    ["SELECT", "SELECT orders.id"],
  ])("inserting a column into %j gives %j", (sql, next) => {
    expect(insertColumn(sql, "orders", "id")).toBe(next);
  });
});

describe("refresh body", () => {
  const context = { database_name: "shop", collection_name: "orders", query: { total: { $gt: 1 } } };
  const report: RefreshReport = {
    _id: "r1",
    name: "Sales",
    connection_id: "conn-report",
    query_metadata: { database: "legacy", collection: "old", pipeline: [{ $match: {} }] },
    fields: JSON.stringify([{ field_path: "a", display_name: "A", user_type: "string", included: true }]),
    data_sources: [
      { id: "ds-1", name: "Orders", is_primary: true, source_type: "upload", connection_id: "conn-1", query_metadata: context, dataframe_schema: { columns: [{ name: "total", type: "double" }, { name: "at", type: "TIMESTAMPTZ" }, { name: "blob", type: "BLOB" }] } },
      { id: "ds-2", name: "Items", connection_id: "conn-2", query_metadata: context, fields: [{ field_path: "sku", display_name: "SKU", user_type: "string", included: false }] } as AttachedDataSource,
    ],
  };

  it.each([
    [
      "the primary source, fields from its schema",
      report,
      null,
      "conn-1",
      {
        report_plan: {
          query_metadata: context,
          fields: [
            { field_path: "total", display_name: "total", user_type: "float", included: true },
            { field_path: "at", display_name: "at", user_type: "datetime", included: true },
            { field_path: "blob", display_name: "blob", user_type: "string", included: true },
          ],
          estimated_documents: 0,
          id: "r1",
        },
        name: "Orders",
        source_type: "upload",
        database_name: "shop",
        collection_name: "orders",
      },
    ],
    [
      "the target source, its own fields and the default type",
      report,
      "ds-2",
      "conn-2",
      {
        report_plan: { query_metadata: context, fields: [{ field_path: "sku", display_name: "SKU", user_type: "string", included: false }], estimated_documents: 0, id: "r1" },
        name: "Items",
        source_type: "collection",
        database_name: "shop",
        collection_name: "orders",
      },
    ],
    [
      "a legacy report, the report's own fields and context",
      { ...report, data_sources: [{ id: "__legacy__", is_primary: true }] },
      null,
      "conn-report",
      { report_plan: { query_metadata: report.query_metadata, fields: [{ field_path: "a", display_name: "A", user_type: "string", included: true }], estimated_documents: 0, id: "r1" } },
    ],
  ])("%s", (_name, which, targetId, connection, body) => {
    const target = refreshTarget(which, targetId);
    expect(target.connectionId).toBe(connection);
    expect(refreshBody("r1", target, target.context!)).toEqual(body);
  });
});

describe("friendly upload texts", () => {
  it.each([
    [{ message: "s3://bucket/key not found" }, FRIENDLY_UPLOAD_TEXTS.storage],
    [{ message: "R2 bucket unavailable" }, FRIENDLY_UPLOAD_TEXTS.storage],
    [{ message: "Storage quota exceeded" }, FRIENDLY_UPLOAD_TEXTS.storage],
    [{ message: "Unauthorized" }, FRIENDLY_UPLOAD_TEXTS.storage],
    [{ message: "upstream answered 403" }, FRIENDLY_UPLOAD_TEXTS.storage],
    [{ message: "column r2_score has no rows", code: "EMPTY_DATASET" }, FRIENDLY_UPLOAD_TEXTS.EMPTY_DATASET],
    [{ message: "row limit", code: "TOO_MANY_ROWS" }, "This file has too many rows to import."],
    [{ message: "bad", details: { code: "DUPLICATE_COLUMNS" } }, FRIENDLY_UPLOAD_TEXTS.DUPLICATE_COLUMNS],
    [{ message: "code E4013", code: "CORRUPT_FILE" }, FRIENDLY_UPLOAD_TEXTS.CORRUPT_FILE],
    [{ message: "odd", code: "SOMETHING_ELSE" }, FRIENDLY_UPLOAD_TEXTS.other],
    [{ message: "odd", code: "storage" }, FRIENDLY_UPLOAD_TEXTS.other],
  ])("%j reads %j", (error, text) => {
    expect(friendlyUploadText(error)).toBe(text);
  });
});

describe("refresh waits", () => {
  it("start at 1500 ms and grow by 1.4 up to 5000 ms", () => {
    const waits = [REFRESH_FIRST_WAIT_MS];
    while (waits.length < 7) waits.push(nextRefreshWait(waits.at(-1)!));
    expect(waits).toEqual([1500, 2100, 2940, 4116, 5000, 5000, 5000]);
  });
});
