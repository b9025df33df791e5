import { describe, expect, it } from "vitest";
import { MARKERS } from "../../shared/documents/markers.ts";
import { columnWidth, tableColumns, tableRows, treeNode, valueKind } from "./resultRows.ts";

describe("table columns", () => {
  it("puts _id first, value after it, __v last and the rest alphabetically", () => {
    expect(tableColumns([{ b: 1, __v: 0, _id: 1 }, { a: 2, value: 3, __nested_id: "x" }])).toEqual(["_id", "value", "a", "b", "__v"]);
  });

  it("shows a page of scalars as index and value rows", () => {
    expect(tableRows([5, "x"])).toEqual([{ _id: 0, value: 5 }, { _id: 1, value: "x" }]);
  });

  it.each([
    ["_id", [{ _id: "a" }], 200],
    ["n", [{ n: 1 }], 150],
    ["n", [{ n: "x".repeat(100) }], 400],
    ["a_rather_long_column_name", [{}], 248],
  ])("sizes %s", (column, rows, width) => expect(columnWidth(column, rows)).toBe(width));
});

describe("tree nodes", () => {
  it("describes lists, markers and BSON types from the schema", () => {
    const node = treeNode("0", { _id: { _ZAD_TWCK_OBJECTID_FIELD: "65a1b2c3d4e5f60718293a4b" }, tags: ["a"], n: null }, "0", {
      _id: "ObjectId",
      tags: { $items: "String" },
      n: "Null",
    });
    expect(node.fields.map((f) => [f.key, f.value, f.type, f.bsonType])).toEqual([
      ["_id", 'ObjectId("65a1b2c3d4e5f60718293a4b")', "string", "ObjectId"],
      ["tags", "[ 1 items ]", "Array", "Array"],
      ["n", "null", "object", "Null"],
    ]);
    expect(node.fields[1]?.fields[0]).toMatchObject({ key: "0", path: "0.tags.0", bsonType: "String" });
  });
});

describe("value kinds", () => {
  it.each([
    ["Ada", "string"],
    ["", "string"],
    [0, "number"],
    [{ [MARKERS.integer]: "9007199254740993" }, "number"],
    [{ [MARKERS.number]: "1.5" }, "number"],
    [false, "boolean"],
    [{ [MARKERS.boolean]: true }, "boolean"],
    [null, "null"],
    [undefined, "null"],
    [{ [MARKERS.null]: null }, "null"],
    [{ [MARKERS.date]: "2024-03-04T00:00:00.000Z" }, "date"],
    [{ [MARKERS.objectId]: "65f000000000000000000001" }, "objectId"],
    [{ city: "Oslo" }, "nested"],
    [[1, 2], "nested"],
    [{ $binary: { base64: "ASNFZ4mrze8BI0VniavN7w==", subType: "04" } }, "other"],
  ])("%j is coloured as %s", (value, kind) => expect(valueKind(value)).toBe(kind));
});
