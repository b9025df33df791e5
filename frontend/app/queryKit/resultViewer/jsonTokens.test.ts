import { describe, expect, it } from "vitest";
import { jsonTokens } from "./jsonTokens.ts";

const kinds = (line: string) => jsonTokens(line).filter((t) => t.kind).map((t) => [t.text, t.kind]);

describe("jsonTokens", () => {
  it.each([
    ['  "name": "item 12",', [['"name"', "key"], ['"item 12"', "string"]]],
    ['  "_id": ObjectId("63fbefee5614c9bd8c19b721"),', [['"_id"', "key"], ['ObjectId("63fbefee5614c9bd8c19b721")', "objectId"]]],
    ['  "at": ISODate("2023-02-26T23:49:02.532Z"),', [['"at"', "key"], ['ISODate("2023-02-26T23:49:02.532Z")', "date"]]],
    ['  "big": NumberLong("9007199254740993"),', [['"big"', "key"], ['NumberLong("9007199254740993")', "number"]]],
    ['  "u": UUID("01234567-89ab-cdef-0123-456789abcdef")', [['"u"', "key"], ['UUID("01234567-89ab-cdef-0123-456789abcdef")', "other"]]],
    ['  "n": -12.5e3,', [['"n"', "key"], ["-12.5e3", "number"]]],
    ['  "ok": true, "gone": null', [['"ok"', "key"], ["true", "boolean"], ['"gone"', "key"], ["null", "null"]]],
    // Digits, literals and colons inside a quoted text belong to the text.
    ['  "sku": "SKU-00030: true null 12",', [['"sku"', "key"], ['"SKU-00030: true null 12"', "string"]]],
    ['  "q": "say \\"hi\\": 3",', [['"q"', "key"], ['"say \\"hi\\": 3"', "string"]]],
    ["  {", []],
  ])("%s", (line, expected) => {
    expect(kinds(line)).toEqual(expected);
  });

  it("gives the line back when its runs are joined", () => {
    for (const line of ['  "a b": [1, 2, {"c": false}],', "]", '    "x":ObjectId("1")  ']) {
      expect(jsonTokens(line).map((t) => t.text).join("")).toBe(line);
    }
  });
});
