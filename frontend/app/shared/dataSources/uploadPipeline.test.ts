// The checks an upload makes before any request.
import { describe, expect, it } from "vitest";
import { checkUpload, UPLOAD_TEXTS, type UploadMode } from "./uploadPipeline.ts";

describe("checkUpload", () => {
  const named: UploadMode = { kind: "new", name: "Sales" };
  const file = (name: string, size = 10) => ({ name, size });
  it.each([
    ["no file", null, named, UPLOAD_TEXTS.chooseFile],
    ["a blank name", file("a.csv"), { kind: "new", name: "  " } as UploadMode, UPLOAD_TEXTS.nameRequired],
    ["104857601 bytes", file("a.csv", 104_857_601), named, UPLOAD_TEXTS.tooLarge],
    ["a .txt file", file("notes.txt"), named, UPLOAD_TEXTS.unsupported],
  ])("refuses %s", (_label, given, mode, message) => {
    expect(checkUpload(given, mode)).toEqual({ ok: false, message });
  });

  it.each([
    ["a.csv", 104_857_600, "csv"],
    ["X.PQ", 5, "parquet"],
    ["data.parquet", 5, "parquet"],
    ["Book.XLSX", 5, "xlsx"],
  ])("takes %s of %i bytes as %s", (name, size, format) => {
    expect(checkUpload(file(name, size), named)).toEqual({ ok: true, format });
  });

  it("needs no name when replacing", () => {
    expect(checkUpload(file("a.csv"), { kind: "replace", record: { id: "d", name: "D", updated_at: 1 } })).toEqual({ ok: true, format: "csv" });
  });
});
