import { describe, expect, it } from "vitest";
import {
  autoReading,
  planConfig,
  sampleText,
  startConfig,
  typeLabel,
  typeOptions,
  type ImportFormat,
  type ImportFormState,
} from "./importForm.ts";

const form: ImportFormState = {
  collection: "people",
  delimiter: "SEMICOLON",
  importMode: "merge",
  jsonType: "documents",
  typeConversions: { age: "integer" },
};

describe("request configs per format", () => {
  it.each<[ImportFormat, Partial<ImportFormState>, object, object]>([
    [
      "CSV",
      {},
      { file_format: "CSV", collection_name: "people", import_mode: "merge", delimiter: "SEMICOLON" },
      { file_format: "CSV", collection_name: "people", import_mode: "merge", delimiter: "SEMICOLON", type_conversions: { age: "integer" } },
    ],
    [
      "EXCEL",
      {},
      { file_format: "EXCEL", collection_name: "people", import_mode: "merge" },
      { file_format: "EXCEL", collection_name: "people", import_mode: "merge", type_conversions: { age: "integer" } },
    ],
    [
      "JSON",
      {},
      { file_format: "JSON", collection_name: "people", import_mode: "merge", json_type: "documents" },
      { file_format: "JSON", collection_name: "people", import_mode: "merge", json_type: "documents", type_conversions: { age: "integer" } },
    ],
    // JSON Lines are "JSONL" when the import starts, "JSON" in the analysis
    [
      "JSON",
      { jsonType: "lines" },
      { file_format: "JSON", collection_name: "people", import_mode: "merge", json_type: "lines" },
      { file_format: "JSONL", collection_name: "people", import_mode: "merge", json_type: "lines", type_conversions: { age: "integer" } },
    ],
  ])("%s %j", (format, change, plan, start) => {
    expect(planConfig(format, { ...form, ...change })).toStrictEqual(plan);
    expect(startConfig(format, { ...form, ...change })).toStrictEqual(start);
  });
});

describe("sample cells", () => {
  it.each<[string, unknown[] | undefined, string]>([
    ["no values", [], "(missing)"],
    ["no list", undefined, "(missing)"],
    ["null", [null], "null"],
    ["the empty text", ["", "x"], '""'],
    ["a document", [{ city: "Paris" }], '{"city":"Paris"}'],
    ["a list", [[1, "a"]], '[1,"a"]'],
    ["a number", [36], "36"],
    ["a boolean", [false], "false"],
    ["a text", ["Ada"], "Ada"],
  ])("%s", (_, values, expected) => {
    expect(sampleText(values)).toBe(expected);
  });
});

describe("type labels and options", () => {
  it.each([
    ["string", "String"],
    ["ObjectId", "ObjectID"],
    ["binData", "Binary"],
    ["null", "Null"],
    ["long", "long (detected)"],
  ])("%s reads %s", (type, label) => {
    expect(typeLabel(type)).toBe(label);
  });

  const labels = (detected: string) => typeOptions(detected).map((option) => option.label);
  const SIX = ["String", "Integer", "Number", "Boolean", "Date", "ObjectID"];

  it.each([
    ["integer", []],
    ["binData", ["Binary (detected)"]],
    ["array", ["Array (detected)"]],
    ["long", ["long (detected)"]],
  ])("a %s field offers auto, the six types and %j", (detected, extra) => {
    expect(labels(detected)).toEqual(["Auto — preserve source values", ...SIX, ...extra]);
  });

  it("on auto the select names the detected type", () => {
    expect(autoReading("binData")).toBe("Auto · Binary");
    expect(autoReading("integer")).toBe("Auto · Integer");
  });
});
