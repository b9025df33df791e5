import { describe, expect, it } from "vitest";
import { documentIdAt, documentRanges, findIdsInText, selectedDocuments } from "./jsonSelection.ts";
import { writeDocumentsText } from "../../shared/documents/markers.ts";

const OID = "65a1b2c3d4e5f60718293a4b";
const page = [{ _id: { _ZAD_TWCK_OBJECTID_FIELD: OID }, name: "a {b}" }, { _id: "text-id", n: 1 }, { _id: 7, n: 2 }];
const ids = [OID, "text-id", "7"];
const text = writeDocumentsText(page);

describe("JSON view selection", () => {
  it("finds the page's documents in the written text, in order", () => {
    expect(documentRanges(text).map(([from, to]) => text.slice(from, to).includes("_id"))).toEqual([true, true, true]);
  });

  it.each([
    ["an ObjectId written by the view", `"_id": ObjectId("${OID}")`, [OID]],
    ["a quoted id and digits", '"_id": "text-id", x: 1, "_id": 7', ["text-id", "7"]],
    ["an $oid member", `{"_id": {"$oid": "${OID}"}}`, [OID]],
    ["a list read as documents", '[{"_id": 7}, {"_id": "text-id"}]', ["text-id", "7"]],
    ["ids not on the page", '"_id": "elsewhere"', []],
  ])("findIdsInText: %s", (_what, selected, expected) => expect(findIdsInText(selected, ids)).toEqual(expected));

  it("a selection picks every document its range overlaps", () => {
    const second = text.indexOf("text-id");
    const third = text.indexOf('"n": 2');
    expect(selectedDocuments(text, second, third + 2, ids)).toEqual([1, 2]);
    expect(selectedDocuments(text, 0, text.length, ids)).toEqual([0, 1, 2]);
    expect(selectedDocuments(text, 3, 3, ids)).toEqual([]);
  });

  it("the pointer picks the enclosing document, else the nearest id within 500 characters", () => {
    expect(documentIdAt(text, text.indexOf("a {b}"), ids)).toBe(0);
    expect(documentIdAt(text, text.indexOf('"n": 2'), ids)).toBe(2);
    const loose = `"_id": 7 ${" ".repeat(100)}|`;
    expect(documentIdAt(loose, loose.length - 1, ids)).toBe(2);
    const far = `"_id": 7 ${" ".repeat(600)}|`;
    expect(documentIdAt(far, far.length - 1, ids)).toBeNull();
  });

  it("a nested _id never stands for its document: the pointer in a sub-document picks the outer one", () => {
    const nested = writeDocumentsText([{ _id: 7, sub: { _id: "text-id", deep: { x: 1 } } }, { _id: "text-id" }]);
    expect(documentIdAt(nested, nested.indexOf('"x": 1'), ["7", "text-id"])).toBe(0);
    expect(documentIdAt(nested, nested.lastIndexOf('"text-id"'), ["7", "text-id"])).toBe(1);
  });
});
