import { describe, expect, it } from "vitest";
import { COMPLETION_BOOST, COMPLETION_KEYWORDS, sqlCompletionsFor, type LoadedSchemas } from "./sqlCompletions.ts";

const schemas: LoadedSchemas = new Map([
  ["u", { tableName: "users", fields: ["name", "email", "nickname"] }],
  ["o", { tableName: "orders", fields: ["total", "item"] }],
]);
const labels = (before: string, loaded: LoadedSchemas = schemas) => sqlCompletionsFor(before, loaded).options.map((o) => o.label);

describe("SQL completions", () => {
  it("after an alias and a dot offers that table's fields only", () => {
    const result = sqlCompletionsFor("SELECT u.", schemas);
    expect(result.options.map((o) => [o.label, o.detail])).toEqual([
      ["name", "Field from u"],
      ["email", "Field from u"],
      ["nickname", "Field from u"],
    ]);
    expect(sqlCompletionsFor("SELECT u.na", schemas).back).toBe(2);
    expect(labels("SELECT x.")).toEqual([]);
  });

  it("right after FROM offers the keywords and the sample tables, no fields or functions", () => {
    const result = labels("SELECT * FROM ");
    expect(result).toEqual([...COMPLETION_KEYWORDS, "users", "products", "orders", "customers", "employees", "transactions", "accounts", "posts", "comments", "categories"]);
  });

  it("on an empty line offers the 11 statements ranked under the keywords", () => {
    const result = sqlCompletionsFor("SELECT 1;\n", schemas).options;
    const statements = result.filter((o) => o.detail === "SQL statement");
    expect(statements.map((o) => o.label)).toEqual(["SELECT", "SELECT WHERE", "SELECT JOIN", "SELECT ORDER BY", "SELECT GROUP BY", "SELECT DISTINCT", "SELECT LIMIT", "INSERT", "UPDATE", "UPDATE MULTIPLE", "DELETE"]);
    expect(statements.every((o) => o.boost === COMPLETION_BOOST.statement)).toBe(true);
    const keywords = result.filter((o) => o.type === "keyword");
    expect(keywords).toHaveLength(COMPLETION_KEYWORDS.length - 4); // SELECT, INSERT, UPDATE, DELETE are the statements' labels
    expect(keywords[0]!.boost).toBeGreaterThan(COMPLETION_BOOST.statement);
    expect(new Set(result.map((o) => o.label)).size).toBe(result.length);
    expect(labels("")).toContain("SELECT JOIN");
  });

  it("in a column position ranks the matching fields of every table first, then the functions", () => {
    const result = sqlCompletionsFor("SELECT * FROM users u WHERE n", schemas).options;
    expect(result.filter((o) => o.detail === "Collection Field").map((o) => o.label)).toEqual(["name", "nickname"]);
    expect(result.find((o) => o.label === "name")!.boost).toBe(COMPLETION_BOOST.field);
    const functions = sqlCompletionsFor("SELECT ", schemas).options.filter((o) => o.type === "function");
    expect(functions.map((o) => o.label)).toHaveLength(15);
    expect(functions[0]).toMatchObject({ label: "COUNT()", detail: "Aggregate function" });
    expect(functions.find((o) => o.label === "DAYOFWEEK()")).toMatchObject({ detail: "Supported date function" });
    expect(COMPLETION_BOOST.field).toBeGreaterThan(COMPLETION_BOOST.function);
    expect(COMPLETION_BOOST.function).toBeGreaterThan(COMPLETION_BOOST.keyword);
  });

  it("offers no fields outside a column position and none inside a quoted text's FROM", () => {
    expect(labels("SELECT * FROM users LIMIT ").some((l) => l === "name")).toBe(false);
    expect(labels("SELECT * FROM users WHERE a = 'x FROM ").includes("users")).toBe(false);
  });
});
