import { describe, expect, it } from "vitest";
import { AGGREGATION_STAGES, shellCompletionsFor } from "./shellCompletions.ts";

const labels = (before: string) => shellCompletionsFor(before, "orders")?.options.map((o) => o.label) ?? [];
const option = (before: string, label: string) => shellCompletionsFor(before, "orders")?.options.find((o) => o.label === label);

describe("shell completions", () => {
  it("offers database methods right after db.", () => {
    expect(labels("db.")).toContain("getCollection");
    expect(option("db.getC", "getCollection")).toMatchObject({ apply: "getCollection()", detail: "Get collection by name" });
    expect(shellCompletionsFor("db.getC", "orders")?.back).toBe(4);
  });

  it.each(['db.getCollection("orders").', "db.getCollection('orders').fi", "db.orders."])("offers collection methods after %s", (before) => {
    expect(labels(before)).toHaveLength(20);
    expect(option(before, "aggregate")).toMatchObject({ apply: "aggregate([{}])", detail: "Collection Method" });
    expect(option(before, "find")).toMatchObject({ apply: "find({})", info: "Performs find on collection" });
  });

  it("offers the stages and values inside an unclosed aggregate list, not after it closes", () => {
    const inside = labels("db.orders.aggregate([{");
    expect(inside.slice(0, 23)).toEqual([...AGGREGATION_STAGES]);
    expect(inside).toContain("NumberDecimal()");
    expect(shellCompletionsFor("db.orders.aggregate([$", "orders")?.back).toBe(1);
    const union = option("db.orders.aggregate([", "$unionWith") as unknown as { apply: unknown };
    expect(typeof union.apply).toBe("function");
    expect(labels("db.orders.aggregate([{ $match: {} }]); ")).toEqual([]);
  });

  it("offers values inside an unclosed find({", () => {
    expect(labels('db.orders.find({ _id: ')).toEqual(["ObjectId()", "ISODate()", "new Date()", "NumberInt()", "NumberLong()", "NumberDecimal()"]);
    expect(labels("db.orders.find({ a: 1 }); x = ")).toEqual([]);
  });

  it("offers function snippets after function and a name, or a dot and a word", () => {
    expect(labels("function go")).toEqual(["function", "forEach", "map", "filter", "reduce"]);
    expect(labels("items.fo")).toContain("forEach");
    expect(labels("x = 1")).toEqual([]);
  });
});
