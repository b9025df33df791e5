import { describe, expect, it } from "vitest";
import { missingColumns, referencedColumns } from "./referencedColumns.ts";

describe("referencedColumns", () => {
  it.each([
    ["SELECT city, COUNT(*) AS n FROM {{DATASET}} GROUP BY city", ["city", "n"]],
    ['SELECT "Order Id", total FROM t WHERE note = \'city\'', ["Order Id", "total", "note"]],
    ["SELECT o.total, c.name FROM orders o JOIN customers AS c ON o.cid = c.id", ["total", "name", "cid", "id"]],
    ["SELECT upper(region) FROM sales s WHERE s.amount > 10 LIMIT 5", ["region", "amount"]],
  ])("%s reads %j", (query, columns) => {
    expect(referencedColumns(query).sort()).toEqual([...columns].sort());
  });

  it("compares with the schema without case", () => {
    expect(missingColumns("SELECT City, total FROM {{DATASET}}", ["city", "kind"])).toEqual(["total"]);
  });
});
