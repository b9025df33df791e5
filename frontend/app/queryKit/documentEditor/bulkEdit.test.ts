import { describe, expect, it } from "vitest";
import { editEntry, entriesOf, planSave } from "./bulkEdit.ts";

const documents = [
  { _id: { $oid: "65a1b2c3d4e5f60718293a4b" }, n: 5, at: { $date: "2024-01-02T00:00:00Z" }, big: { $numberLong: "9007199254740993" } },
  { _id: "second", ratio: { _ZAD_TWCK_NUMBER_FIELD: "1.5" } },
];

describe("bulk edit", () => {
  it("opens each document as editable text without its _id", () => {
    const [first, second] = entriesOf(documents);
    expect(first!.id).toBe("65a1b2c3d4e5f60718293a4b");
    expect(first!.editedContent).not.toContain("_id");
    expect(first!.editedContent).toContain('NumberLong("9007199254740993")');
    expect(second!.editedContent).toContain('"$numberDouble": "1.5"');
    expect(planSave([first!, second!])).toEqual({ kind: "none" });
  });

  it("counts one error for one text that does not read, and saves nothing", () => {
    const [first, second] = entriesOf(documents);
    const good = editEntry(first!, first!.editedContent.replace('"n": 5', '"n": 6'));
    const bad = editEntry(second!, "{ratio: }");
    expect([good.hasChanges, good.parseError]).toEqual([true, null]);
    expect(bad.parseError).toBe("Invalid JSON format. Invalid MongoDB object syntax");
    expect(planSave([good, bad])).toEqual({ kind: "errors", message: "Cannot save: 1 document(s) have validation errors. Please fix them before saving." });
  });

  it("sends one $set per changed document with its typed values", () => {
    const [first, second] = entriesOf(documents);
    const changed = editEntry(first!, first!.editedContent.replace('"n": 5', '"n": 6'));
    const plan = planSave([changed, second!]);
    expect(plan).toEqual({
      kind: "send",
      updates: [
        {
          document_id: "65a1b2c3d4e5f60718293a4b",
          update: { $set: { n: { _ZAD_TWCK_INTEGER_FIELD: "6" }, at: { _ZAD_TWCK_DATE_FIELD: "2024-01-02T00:00:00.000Z" }, big: { $numberLong: "9007199254740993" } } },
          upsert: false,
        },
      ],
    });
  });
});
