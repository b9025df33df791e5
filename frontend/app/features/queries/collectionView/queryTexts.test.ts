import { describe, expect, it } from "vitest";
import { operatorCompletions } from "../../../shared/codeEditor/queryOperators.ts";

describe("query operator completions", () => {
  it("offers the 31 query operators with their descriptions for a bare $", () => {
    const all = operatorCompletions("$");
    expect(all.map((entry) => entry.label)).toEqual([
      "$eq", "$gt", "$gte", "$in", "$lt", "$lte", "$ne", "$nin", "$and", "$not", "$nor", "$or", "$exists", "$type", "$expr",
      "$jsonSchema", "$mod", "$regex", "$text", "$where", "$all", "$elemMatch", "$size", "$bitsAllClear", "$bitsAllSet",
      "$bitsAnyClear", "$bitsAnySet", "$geoIntersects", "$geoWithin", "$near", "$nearSphere",
    ]);
    expect(all.every((entry) => entry.detail.split(" ").length >= 3)).toBe(true);
  });

  it.each([
    ["$eq", "Matches values that are equal to a specified value"],
    ["$nin", "Matches none of the values specified in an array"],
    ["$elemMatch", "Selects documents if an element in the array field matches all the specified conditions"],
  ])("describes %s in full", (operator, detail) => {
    expect(operatorCompletions(operator).find((entry) => entry.label === operator)?.detail).toBe(detail);
  });
});
