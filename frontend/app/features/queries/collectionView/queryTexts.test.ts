import { describe, expect, it } from "vitest";
import { COLLECTION_VIEW_TEXTS } from "./CollectionView.tsx";
import { operatorCompletions } from "../../../shared/codeEditor/queryOperators.ts";

describe("query field tooltips", () => {
  it.each([
    ["query", "Enter a MongoDB query in JSON format\nType $ for operators, field names are suggested automatically"],
    ["projection", "Specify which fields to include or exclude\nUse 1 to include, 0 to exclude fields"],
    ["sort", "Sort order in JSON format (1 for ascending, -1 for descending)"],
    ["skip", "Number of documents to skip"],
    ["limit", "Maximum number of documents to return"],
  ] as const)("%s carries its whole text", (field, text) => {
    expect(COLLECTION_VIEW_TEXTS.tooltips[field]).toBe(text);
  });
});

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
