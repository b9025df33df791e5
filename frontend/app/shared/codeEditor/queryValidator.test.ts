import { describe, expect, it } from "vitest";
import { friendlyParseMessage, MongoQueryValidator, SHELL_EMPTY_VALUE, SHELL_SYNTAX_ERROR } from "./queryValidator.ts";

describe("MongoQueryValidator.validateWithDetails", () => {
  it.each([
    ["", "query", true, undefined],
    ["{}", "sort", true, undefined],
    ["{n: {$gt: 5}}", "query", true, undefined],
    ["{a: }", "query", false, "Invalid query: Invalid MongoDB object syntax"],
    ["{a: 1,, b: 2}", "projection", false, "Invalid projection: Object properties cannot be empty"],
    ["{a: 1 + 1}", "sort", false, "Invalid sort: Use literal query values; JavaScript expressions are not supported"],
  ] as const)("%s as %s", (text, kind, isValid, message) => {
    const result = MongoQueryValidator.validateWithDetails(text, kind);
    expect(result.isValid).toBe(isValid);
    expect(result.error?.message).toBe(message);
    if (!isValid) expect(result.error).toMatchObject({ startLine: 1, startColumn: 1, endColumn: text.length + 1 });
  });
});

describe("friendlyParseMessage", () => {
  it.each([
    ["Invalid query: Invalid query syntax: Object properties cannot be empty", "Invalid query: Remove the extra comma between fields."],
    ["Invalid sort syntax: Object properties must be separated by commas", "Invalid sort: Add a comma between fields."],
    ["Invalid JSON format. Invalid MongoDB object syntax", "Invalid JSON format. Check the commas, quotes, and brackets."],
    ["Invalid query: something unusual", "Invalid query: something unusual"],
    ["plain failure", "plain failure"],
  ])("%s", (message, friendly) => expect(friendlyParseMessage(message)).toBe(friendly));
});

describe("validateSort and the readers", () => {
  it("turns sort words into directions", () => {
    expect(MongoQueryValidator.validateSort('{a: "DESC", b: "asc", c: "Descending", d: 1, e: "other"}')).toEqual({ a: -1, b: 1, c: -1, d: 1, e: "other" });
  });

  it.each([
    ["validateQuery", "{a: ", "Invalid query syntax: Invalid MongoDB object syntax"],
    ["validateProjection", "{a: ", "Invalid projection syntax: Invalid MongoDB object syntax"],
    ["validateSort", "{a: ", "Invalid sort syntax: Invalid MongoDB object syntax"],
  ] as const)("%s words its failure", (reader, text, message) => {
    expect(() => MongoQueryValidator[reader](text)).toThrow(message);
  });

  it("falls back for blank or unreadable text", () => {
    expect(MongoQueryValidator.parseQuery("{a: ", { x: 1 })).toEqual({ x: 1 });
    expect(MongoQueryValidator.parseSort("  ")).toEqual({});
    expect(MongoQueryValidator.parseProjection("{a: 0}")).toEqual({ a: 0 });
  });
});

describe("validateShellSyntax", () => {
  it.each([
    ["show collections;", true, null],
    ["use admin;", true, null],
    ["// note\nuse admin", true, null],
    ["db.c.find({a: 1})", true, null],
    ["db.c.find({a: 1,, b: 2})", false, { message: SHELL_EMPTY_VALUE, startLine: 1, startColumn: 17 }],
    ["db.c.find(\n{a: }", false, { message: SHELL_SYNTAX_ERROR, startLine: 2 }],
  ])("%s", (text, isValid, error) => {
    const result = MongoQueryValidator.validateShellSyntax(text);
    expect(result.isValid).toBe(isValid);
    if (error) expect(result.error).toMatchObject(error);
  });
});
