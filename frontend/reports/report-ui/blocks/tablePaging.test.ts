import { describe, expect, it } from "vitest";
import { buildPagedQueries, readTotal, visiblePages } from "./tablePaging.ts";

const base = { filters: {}, sort: null, page: 0, pageSize: 10 };

describe("buildPagedQueries", () => {
  it.each([
    ["final semicolon and blanks", "SELECT * FROM {{DATASET}}; \n ", "(SELECT * FROM {{DATASET}}\n) AS base_query"],
    ["leading blanks", "  SELECT 1", "(SELECT 1\n) AS base_query"],
    ["trailing line comment", "SELECT a FROM t -- all rows", "(SELECT a FROM t -- all rows\n) AS base_query"],
    ["inner semicolon kept", "SELECT ';' AS s", "(SELECT ';' AS s\n) AS base_query"],
  ])("wraps the query: %s", (_name, query, source) => {
    const { countQuery, dataQuery } = buildPagedQueries({ ...base, query });
    expect(countQuery).toBe(`SELECT COUNT(*) AS total FROM ${source}`);
    expect(dataQuery).toBe(`SELECT * FROM ${source} LIMIT 10 OFFSET 0`);
  });

  it.each([
    ["quote", "O'Brien", "%O''Brien%"],
    ["backslash", "a\\b", "%a\\\\b%"],
    ["percent", "50%", "%50\\%%"],
    ["underscore", "a_b", "%a\\_b%"],
    ["quote then backslash", "'\\", "%''\\\\%"],
    ["trimmed", "  x  ", "%x%"],
  ])("escapes filter text literally: %s", (_name, text, pattern) => {
    const { countQuery } = buildPagedQueries({ ...base, query: "SELECT 1", filters: { name: text } });
    expect(countQuery).toBe(
      `SELECT COUNT(*) AS total FROM (SELECT 1\n) AS base_query WHERE LOWER(CAST("name" AS VARCHAR)) LIKE LOWER('${pattern}') ESCAPE '\\'`,
    );
  });

  it("quotes column names, joins filters, skips blank ones and sorts and slices the data query", () => {
    const { dataQuery } = buildPagedQueries({
      query: "SELECT * FROM t",
      filters: { 'sa"y': "hi", blank: "   ", city: "Oslo" },
      sort: { column: 'sa"y', direction: "desc" },
      page: 3,
      pageSize: 25,
    });
    expect(dataQuery).toBe(
      "SELECT * FROM (SELECT * FROM t\n) AS base_query" +
        ` WHERE LOWER(CAST("sa""y" AS VARCHAR)) LIKE LOWER('%hi%') ESCAPE '\\'` +
        ` AND LOWER(CAST("city" AS VARCHAR)) LIKE LOWER('%Oslo%') ESCAPE '\\'` +
        ' ORDER BY "sa""y" DESC LIMIT 25 OFFSET 75',
    );
  });
});

describe("paging helpers", () => {
  it.each([
    [{ data: [[42]] }, 42],
    [{ data: [["17"]] }, 17],
    [{ data: [["many"]] }, 0],
    [{ data: [] }, 0],
    [null, 0],
  ])("reads the total of %j", (result, total) => {
    expect(readTotal(result)).toBe(total);
  });

  it.each([
    [0, 3, [0, 1, 2]],
    [0, 10, [0, 1, 2, 3, 4]],
    [2, 10, [0, 1, 2, 3, 4]],
    [3, 10, [1, 2, 3, 4, 5]],
    [9, 10, [5, 6, 7, 8, 9]],
  ])("page %i of %i shows %j", (page, count, pages) => {
    expect(visiblePages(page, count)).toEqual(pages);
  });
});
