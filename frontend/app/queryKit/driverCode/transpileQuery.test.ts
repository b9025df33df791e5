import { describe, expect, it } from "vitest";
import type { ExportInput } from "./exportInput.ts";
import { basicPrettify, countAggregationStages, pipelineInputForStages, queryInputForFind } from "./exportInput.ts";
import { displayNameToOutputLanguage, outputLanguageToDisplayName } from "./languages.ts";
import { goString, javaString, rustString } from "./stringLiterals.ts";
import { transpileQuery, TRANSPILE_MESSAGES as M, type TranspileRequest } from "./transpileQuery.ts";

const find = (filter: string, more: Partial<Extract<ExportInput, { exportMode: "Query" }>> = {}): ExportInput => ({ exportMode: "Query", filter, ...more });
const run = (inputExpression: ExportInput, outputLanguage: string, options: Partial<TranspileRequest> = {}) =>
  transpileQuery({ inputExpression, outputLanguage, includeImports: false, includeDrivers: false, useBuilders: false, ...options });

describe("transpileQuery failures", () => {
  it.each([
    ["an unknown language", find("{}"), "cobol", M.unsupportedLanguage],
    ["a filter that does not parse", find("{ a: "), "python", M.invalid("filter")],
    ["a filter that is a list", find("[1]"), "python", M.notDocument("filter")],
    ["a projection that is a number", find("{}", { project: "1" }), "python", M.notDocument("projection")],
    ["a sort that does not parse", find("{}", { sort: "{ a: }" }), "go", M.invalid("sort")],
    ["a pipeline that does not parse", { exportMode: "Pipeline", aggregation: "[{" } as ExportInput, "go", M.invalid("pipeline")],
    ["a stage with two operators", { exportMode: "Pipeline", aggregation: '[{ $match: {}, $limit: 1 }]' } as ExportInput, "nodejs", M.pipelineStages],
    ["a stage without an operator", { exportMode: "Pipeline", aggregation: "[{ a: 1 }]" } as ExportInput, "nodejs", M.pipelineStages],
    ["a negative skip", find("{}", { skip: "-1" }), "python", M.skip],
    ["a skip beyond safe integers", find("{}", { skip: "9007199254740993" }), "python", M.skip],
    ["a fractional limit", find("{}", { limit: "1.5" }), "python", M.limit],
    ["a 64-bit limit for Java", find("{}", { limit: "2147483648" }), "java", M.int32],
    ["a 64-bit skip for C#", find("{}", { skip: "3000000000" }), "csharp", M.int32],
    ["a negative limit for C#", find("{}", { limit: "-5" }), "csharp", M.negativeLimit],
    ["an invalid date", find('{ at: ISODate("not a date") }'), "python", M.invalidDate],
    ["a year C# cannot hold", find('{ at: new Date(-62198755200000) }'), "csharp", "Date is outside the supported year range for this output language."],
  ])("%s", (_name, input, language, message) => {
    expect(run(input, language)).toEqual({ ok: false, message });
  });
});

describe("transpileQuery", () => {
  it("writes no projection clause for an empty projection, in any target", () => {
    for (const language of ["python", "nodejs", "java", "csharp", "go", "rust"]) {
      const result = run(find("{ a: 1 }", { project: "{}" }), language);
      expect(result.ok && /projection|Project/i.test(result.code)).toBe(false);
    }
  });

  it("keeps every date of an expression, Date without new and with components included", () => {
    const result = run(find('{ a: Date("2024-03-05T06:07:08.009Z"), b: [new Date(0), ISODate("2024-03-05T06:07:08.009Z")] }'), "go");
    expect(result).toEqual({
      ok: true,
      code: expect.stringContaining(
        "bson.D{{Key: \"a\", Value: time.Date(2024, 3, 5, 6, 7, 8, 9000000, time.UTC)}, {Key: \"b\", Value: bson.A{time.Date(1970, 1, 1, 0, 0, 0, 0, time.UTC), time.Date(2024, 3, 5, 6, 7, 8, 9000000, time.UTC)}}}",
      ),
    });
  });

  it("renames the Go Long helper's calls but never text inside the user's strings", () => {
    const result = run(find('{ a: NumberLong("5"), b: NumberLong("6"), note: "parseInt(\\"x\\")" }'), "go");
    expect(result.ok).toBe(true);
    const code = result.ok ? result.code : "";
    expect(code.match(/var parseInt64 = func/g)).toHaveLength(1);
    expect(code).toContain('{Key: "a", Value: parseInt64("5")}, {Key: "b", Value: parseInt64("6")}');
    expect(code).toContain('Value: "parseInt(\\"x\\")"');
    expect(code).not.toMatch(/[^"(]parseInt\(/);
  });

  it("adds Go's primitive and time packages only for code, not for strings that name them", () => {
    const result = run(find('{ note: "time.Now and primitive.X" }'), "go", { includeImports: true });
    expect(result.ok && result.code.split("\n)")[0]).toBe('import (\n    "context"\n    "go.mongodb.org/mongo-driver/bson"\n    "go.mongodb.org/mongo-driver/mongo/options"');
  });

  it("connects to the given URI unless connection strings are protected", () => {
    const input = find("{}");
    const options = { includeDrivers: true, uri: "mongodb://u:p@host:1", namespace: "db.coll.with.dots" };
    const open = run(input, "python", options);
    const closed = run(input, "python", { ...options, protectConnectionStrings: true });
    expect(open.ok && open.code).toContain('MongoClient("mongodb://u:p@host:1")');
    expect(open.ok && open.code).toContain('client["db"]["coll.with.dots"]');
    expect(closed.ok && closed.code).toContain('MongoClient("YOUR_MONGODB_URI")');
    expect(closed.ok && closed.code).not.toContain("u:p@host");
  });

  it("uses builders only for Java", () => {
    const java = run(find("{ a: 1 }"), "java", { useBuilders: true });
    const go = run(find("{ a: 1 }"), "go", { useBuilders: true });
    expect(java.ok && java.code).toContain('collection.find(Filters.eq("a", 1))');
    expect(go.ok && go.code).not.toContain("Filters");
  });

  it("merges the Node.js driver's named imports into one statement", () => {
    const result = run(find('{ a: ObjectId("65a1b2c3d4e5f60718293a4b") }'), "nodejs", { includeImports: true, includeDrivers: true });
    expect(result.ok && result.code.split("\n")[0]).toBe("import { MongoClient, ObjectId } from 'mongodb';");
  });
});

describe("string literals per language", () => {
  it.each([
    ["backspace, form feed and a control", "\b\f\u0001", goString, '"\\b\\f\\x01"'],
    ["Rust: no \\b, \\f or \\uXXXX", "\b\f\u0001\u007f", rustString, '"\\u{8}\\u{c}\\u{1}\\u{7f}"'],
    ["Rust: a lone surrogate", "a\ud800", rustString, '"a\\u{fffd}"'],
    ["Go: a lone surrogate as its bytes", "\ud800", goString, '"\\xed\\xa0\\x80"'],
    ["Java: a control as a Unicode escape, line breaks as their own", "\u0001\n\r", javaString, '"\\u0001\\n\\r"'],
  ])("%s", (_name, text, writer, expected) => {
    expect(writer(text)).toBe(expected);
  });
});

describe("export input", () => {
  it("builds the find input from the query fields", () => {
    expect(queryInputForFind({ query: "  ", projection: " {a: 1} ", sort: "", skip: "", pageSize: 50 })).toEqual({
      exportMode: "Query", filter: "{}", project: "{a: 1}", limit: "50",
    });
  });

  it("writes the enabled stages as a list", () => {
    const stages = [
      { operator: "$match", query: " {a: 1} ", enabled: true },
      { operator: "$skip", query: "1", enabled: false },
      { operator: "$limit", query: "2", enabled: true },
    ];
    expect(pipelineInputForStages(stages)).toEqual({ exportMode: "Pipeline", aggregation: '[{"$match": {a: 1}},\n{"$limit": 2}]' });
  });

  it.each([
    ["", "{}"],
    [' {"a":1} ', '{\n  "a": 1\n}'],
    ["[1,2]", "[\n  1,\n  2\n]"],
    ["{ a: 1 }", "{ a: 1 }"],
    ["42", "42"],
  ])("prettifies %j", (text, expected) => {
    expect(basicPrettify(text)).toBe(expected);
  });

  it.each([
    ["[{}, {}]", 2],
    ["{}", 0],
    ["[{ $match: {} }]", -1],
  ])("counts the stages of %j", (text, expected) => {
    expect(countAggregationStages(text)).toBe(expected);
  });

  it("looks languages up both ways", () => {
    expect(outputLanguageToDisplayName("nodejs_mongoose")).toBe("Node.js (Mongoose)");
    expect(displayNameToOutputLanguage("C#")).toBe("csharp");
    expect(displayNameToOutputLanguage("Cobol")).toBeUndefined();
  });
});
