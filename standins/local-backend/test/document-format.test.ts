import { readFileSync } from "node:fs";
import { EJSON } from "bson";
import { describe, expect, it } from "vitest";
import { HttpError } from "../src/errors.js";
import { MARKER, decodeWriteValue, encodeDocuments, queryReply, toEditingValue } from "../src/document-format.js";

const fixture = JSON.parse(readFileSync(new URL("../fixtures/document-format.json", import.meta.url), "utf8"));
const fromCanonical = (value: unknown) => EJSON.deserialize(value as object, { relaxed: false });
const toCanonical = (value: unknown) => EJSON.serialize({ value }, { relaxed: false }).value;
// What the page receives: JSON text, read back.
const overTheWire = (value: unknown) => JSON.parse(JSON.stringify(value));

describe("document format fixture", () => {
  it("names the markers the page uses", () => {
    expect(fixture.markers).toEqual(MARKER);
  });

  describe.each(fixture.documents.map((entry: any) => [entry.name, entry]))("%s", (_name, entry: any) => {
    const stored = fromCanonical(entry.stored);
    const encoded = encodeDocuments([stored]);

    it("gives the result form", () => {
      expect(overTheWire(encoded.documents[0])).toEqual(entry.result);
    });
    it("gives canonical Extended JSON for the clipboard", () => {
      expect(overTheWire(encoded.clipboard_data[0])).toEqual(entry.clipboard_data);
    });
    it("describes every value's BSON type", () => {
      expect(encoded.result_types).toEqual(["t0"]);
      expect(encoded.result_type_schemas.t0).toEqual(entry.result_type_schema);
    });
    it("gives the editing form", () => {
      expect(overTheWire(toEditingValue(stored))).toEqual(entry.editing_document);
    });
    it("stores what the editor sends back unchanged in type", () => {
      expect(toCanonical(decodeWriteValue(entry.editing_document))).toEqual(entry.stored);
    });
  });

  it("answers a page of results with its marker, clipboard data and shared type keys", () => {
    const { stored, skip, has_next, reply } = fixture.query_reply;
    expect(overTheWire(queryReply(stored.map(fromCanonical), skip, has_next))).toEqual(reply);
  });

  it.each(fixture.writes.map((entry: any) => [entry.name, entry]))("decodes %s", (_name, entry: any) => {
    expect(toCanonical(decodeWriteValue(entry.sent))).toEqual(entry.stored);
  });

  it.each(fixture.invalid_writes.map((entry: any) => [JSON.stringify(entry.sent), entry]))("refuses %s with 400", (_name, entry: any) => {
    let caught: unknown;
    try {
      decodeWriteValue({ field: entry.sent });
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(HttpError);
    expect((caught as HttpError).status).toBe(400);
    expect((caught as HttpError).code).toBe("INVALID_TYPED_VALUE");
  });
});
