import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { exactCopyText, isStructuredMarker, markerDisplayText, writeDocumentsText } from "./markers.ts";

const fixture: { documents: Array<{ name: string; result: Record<string, unknown>; clipboard_data: Record<string, unknown> }> } = JSON.parse(readFileSync(new URL("../../../../standins/local-backend/fixtures/document-format.json", import.meta.url), "utf8"));

describe("markerDisplayText", () => {
  it.each([
    [null, "-"],
    [undefined, "-"],
    [{ _ZAD_TWCK_DATE_FIELD: "2024-01-02T00:00:00.000Z" }, 'ISODate("2024-01-02T00:00:00.000Z")'],
    [{ _ZAD_TWCK_OBJECTID_FIELD: "65a1b2c3d4e5f60718293a4b" }, 'ObjectId("65a1b2c3d4e5f60718293a4b")'],
    [{ _ZAD_TWCK_INTEGER_FIELD: "9223372036854775807" }, "9223372036854775807"],
    [{ _ZAD_TWCK_NUMBER_FIELD: "19.990" }, "19.990"],
    [{ _ZAD_TWCK_ARRAY_FIELD: [1, 2] }, "[ 2 items ]"],
    [{ _ZAD_TWCK_OBJECT_FIELD: { a: 1 } }, "{ 1 fields }"],
    [[], "[]"],
    [[1, 2, 3], "[3]"],
    [{ a: 1, b: 2 }, "{2}"],
    [7, "7"],
    [{ $binary: { base64: "ASNFZ4mrze8BI0VniavN7w==", subType: "04" } }, "01234567-89ab-cdef-0123-456789abcdef"],
    [{ $uuid: "01234567-89ab-cdef-0123-456789abcdef" }, "01234567-89ab-cdef-0123-456789abcdef"],
    // only 16 bytes of subtype 04 are a UUID
    [{ $binary: { base64: "ASNF", subType: "04" } }, "{1}"],
    [{ $binary: { base64: "ASNFZ4mrze8BI0VniavN7w==", subType: "00" } }, "{1}"],
  ])("%j shows as %s", (value, text) => expect(markerDisplayText(value)).toBe(text));

  it("knows a marker from an ordinary one-member object", () => {
    expect(isStructuredMarker({ _ZAD_TWCK_DATE_FIELD: "x" })).toBe(true);
    expect(isStructuredMarker({ date: "x" })).toBe(false);
    expect(isStructuredMarker({ _ZAD_TWCK_DATE_FIELD: "x", b: 1 })).toBe(false);
  });
});

describe("exactCopyText", () => {
  it.each([
    [{ $numberLong: "9223372036854775807" }, "9223372036854775807"],
    [{ $binary: { base64: "ASNFZ4mrze8BI0VniavN7w==", subType: "04" } }, "01234567-89ab-cdef-0123-456789abcdef"],
    [{ $date: { $numberLong: "1704153600000" } }, 'ISODate("2024-01-02T00:00:00.000Z")'],
    [{ $oid: "65a1b2c3d4e5f60718293a4b" }, "65a1b2c3d4e5f60718293a4b"],
    [{ $numberDecimal: "19.990" }, "19.990"],
    [{ $code: "x + 1" }, "x + 1"],
    [{ $binary: { base64: "aGk=", subType: "00" } }, "hi"],
    ["text", "text"],
  ])("copies %j as %s", (value, text) => expect(exactCopyText(value)).toBe(text));

  it.each(fixture.documents.map((entry) => ({ name: entry.name, entry })))("copies every value of $name without rounding", ({ entry }) => {
    for (const [key, exact] of Object.entries(entry.clipboard_data as Record<string, unknown>)) {
      const copied = exactCopyText(exact);
      const shown = markerDisplayText(entry.result[key]);
      expect(typeof copied).toBe("string");
      if (typeof exact === "object" && exact && "$numberLong" in exact) expect(copied).toBe((exact as { $numberLong: string }).$numberLong);
      expect(shown).not.toBe("");
    }
  });
});

describe("writeDocumentsText", () => {
  it("writes ids and dates as bare constructors and keeps big integers exact", () => {
    const text = writeDocumentsText([
      { _id: { _ZAD_TWCK_OBJECTID_FIELD: "65a1b2c3d4e5f60718293a4b" }, at: { _ZAD_TWCK_DATE_FIELD: "2024-01-02T00:00:00.000Z" }, big: { _ZAD_TWCK_INTEGER_FIELD: "9223372036854775807" } },
    ]);
    expect(text).toContain('"_id": ObjectId("65a1b2c3d4e5f60718293a4b")');
    expect(text).toContain('"at": ISODate("2024-01-02T00:00:00.000Z")');
    expect(text).toContain('"big": 9223372036854775807');
  });

  // Without typed values the text is the plain indented JSON of the page.
  it.each([
    ["several documents", [{ a: 1, b: [1, "two", null, true] }, { nested: { deep: { list: [[], {}, [{}]] } } }]],
    ["one document is written alone", [{ s: 'quote " back \\ line\nend \u0001', n: -0, e: 1e21, f: 0.1 }]],
    ["members without a JSON value", [{ gone: undefined, kept: 1, list: [undefined, 2] }]],
    ["an empty page", []],
    ["a page of values", [1, "x", null]],
  ])("%s", (_name, documents) => {
    const value = documents.length === 1 ? documents[0] : documents;
    expect(writeDocumentsText(documents)).toBe(JSON.stringify(value, null, 2));
  });

  it("writes every typed value inside lists and nested documents", () => {
    const text = writeDocumentsText([
      { list: [{ _ZAD_TWCK_DATE_FIELD: "2024-01-02T00:00:00.000Z" }, { _ZAD_TWCK_BOOLEAN_FIELD: "true" }, { _ZAD_TWCK_NULL_FIELD: "" }], inner: { _ZAD_TWCK_OBJECT_FIELD: { n: { _ZAD_TWCK_NUMBER_FIELD: "19.990" } } } },
      { _id: { $oid: "65a1b2c3d4e5f60718293a4b" }, small: { _ZAD_TWCK_INTEGER_FIELD: "7" } },
    ]);
    expect(text).toBe(
      [
        "[",
        "  {",
        '    "list": [',
        '      ISODate("2024-01-02T00:00:00.000Z"),',
        "      true,",
        "      null",
        "    ],",
        '    "inner": {',
        '      "n": 19.990',
        "    }",
        "  },",
        "  {",
        '    "_id": ObjectId("65a1b2c3d4e5f60718293a4b"),',
        '    "small": 7',
        "  }",
        "]",
      ].join("\n"),
    );
  });

  it("keeps a document's own text that looks like a placeholder", () => {
    const text = writeDocumentsText([{ _id: { _ZAD_TWCK_OBJECTID_FIELD: "65a1b2c3d4e5f60718293a4b" }, note: "\u00000\u0000", other: "\u00001\u0000" }]);
    expect(text).toContain('"note": "\\u00000\\u0000"');
    expect(text).toContain('"other": "\\u00001\\u0000"');
    expect(text.match(/ObjectId/g)).toHaveLength(1);
  });
});
