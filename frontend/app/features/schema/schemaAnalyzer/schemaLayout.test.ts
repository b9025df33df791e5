import { describe, expect, it } from "vitest";
import { layoutSchemaDiagram, nodeHeight } from "./schemaLayout.ts";
import { displayedType, intakeSchema, relationCounts, type SchemaModel, type SchemaTable } from "./schemaModel.ts";

const fields = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `f${i}`, name: `f${i}` }));
const table = (name: string, fieldCount = 2): SchemaTable => ({ id: `t-${name}`, tableName: name, fields: fields(fieldCount) });
const relation = (from: string, to: string) => ({
  id: `${from}->${to}`,
  fromTableId: `t-${from}`,
  fromFieldId: "f0",
  toTableId: `t-${to}`,
  toFieldId: "f0",
  type: "many-to-one",
});

describe("layoutSchemaDiagram", () => {
  it("puts 9 isolated tables in 3 columns at x 24, 368 and 712, rows 40 px below the tallest of the row above", () => {
    const names = ["i", "h", "g", "f", "e", "d", "c", "b", "a"];
    const sizes: Record<string, number> = { a: 9, b: 2, c: 2 };
    const placed = layoutSchemaDiagram({ tables: names.map((n) => table(n, sizes[n] ?? 2)), relations: [] });
    const byId = new Map(placed.map((box) => [box.id, box]));
    expect(["a", "b", "c", "d"].map((n) => [byId.get(`t-${n}`)!.x, byId.get(`t-${n}`)!.y])).toEqual([
      [24, 24],
      [368, 24],
      [712, 24],
      [24, 24 + 200 + 40],
    ]);
    expect(new Set(placed.map((box) => box.x))).toEqual(new Set([24, 368, 712]));
  });

  it.each([
    [2, 128],
    [5, 200],
    [9, 200],
  ])("a node of %i top-level fields is %i px high and 304 wide", (count, height) => {
    expect(nodeHeight(count)).toBe(height);
    const [box] = layoutSchemaDiagram({ tables: [table("t", count)], relations: [] });
    expect(box).toMatchObject({ width: 304, height });
  });

  it("lays related tables out left to right and starts the isolated grid 64 px below them", () => {
    const model: SchemaModel = {
      tables: [table("orders"), table("customers"), table("items"), table("lonely")],
      relations: [relation("orders", "customers"), relation("items", "orders")],
    };
    const byId = new Map(layoutSchemaDiagram(model).map((box) => [box.id, box]));
    const x = (n: string) => byId.get(`t-${n}`)!.x;
    expect(x("items")).toBeLessThan(x("orders"));
    expect(x("orders")).toBeLessThan(x("customers"));
    expect(x("items")).toBe(24);
    expect(x("orders") - (x("items") + 304)).toBe(96);
    const lowest = Math.max(...["orders", "customers", "items"].map((n) => byId.get(`t-${n}`)!.y + byId.get(`t-${n}`)!.height));
    expect(byId.get("t-lonely")).toMatchObject({ x: 24, y: lowest + 64 });
  });
});

describe("displayedType", () => {
  it.each([
    [{ type: "string", isArray: true }, "string | array"],
    [{ type: "string | Array", isArray: true }, "string | Array"],
    [{ type: "int | double", isArray: false }, "int | double"],
    [{ isArray: false }, "unknown"],
    [{ isArray: true }, "unknown | array"],
  ])("%j shows %s", (field, shown) => expect(displayedType(field)).toBe(shown));
});

describe("intakeSchema", () => {
  it("drops a relation to a missing table, so it is neither drawn nor counted", () => {
    const model = intakeSchema({
      tables: [table("orders"), table("customers")],
      relations: [relation("orders", "customers"), relation("orders", "ghosts")],
    });
    expect(model.relations.map((r) => r.id)).toEqual(["orders->customers"]);
    expect(relationCounts(model)).toEqual(new Map([["t-orders", 1], ["t-customers", 1]]));
    const placed = layoutSchemaDiagram(model);
    expect(placed.map((box) => box.id).sort()).toEqual(["t-customers", "t-orders"]);
  });

  it("counts a relation of a table to itself once", () => {
    const model = intakeSchema({ tables: [table("people")], relations: [relation("people", "people")] });
    expect(relationCounts(model).get("t-people")).toBe(1);
  });
});
