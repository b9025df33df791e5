import { describe, expect, it } from "vitest";
import { DATA_TYPE_COLORS, formatSchemaForCopy, getDataTypeColor } from "./schemaTypes.ts";

describe("schema chips", () => {
  it.each([
    ["VARCHAR", "string"], ["text", "string"], ["BIGINT", "number"], ["Decimal(10,2)", "number"], ["DOUBLE", "number"],
    ["TIMESTAMP", "date"], ["date", "date"], ["BOOLEAN", "boolean"], ["bool", "boolean"], ["BLOB", "default"], ["", "default"],
  ] as const)("%s → %s", (type, family) => {
    expect(getDataTypeColor(type)).toBe(DATA_TYPE_COLORS[family]);
  });

  it("copies as 'name (type)' joined by ', '", () => {
    expect(formatSchemaForCopy([{ name: "id", type: "INT" }, { name: "city", type: "VARCHAR" }])).toBe("id (INT), city (VARCHAR)");
  });
});
