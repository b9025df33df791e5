import type { ValueKind } from "./resultRows.ts";

/** A run of one line of the JSON view: its text and, for a value, the kind that colours it. */
export interface JsonToken {
  text: string;
  kind?: ValueKind | "key";
}

const WRAPPER_KINDS: Record<string, ValueKind> = {
  ObjectId: "objectId",
  ISODate: "date",
  NumberLong: "number",
  NumberInt: "number",
  NumberDecimal: "number",
};

// A quoted text (a member's name when a colon follows), a shell wrapper such as ObjectId("…"), a
// number, or a literal. Quoted texts are matched first, so digits inside them stay part of them.
const TOKEN = /("(?:[^"\\]|\\.)*")(\s*:)?|\b([A-Z][A-Za-z]*)\((?:"(?:[^"\\]|\\.)*"|[^()"]*)\)|(-?\b\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)\b|\b(true|false|null)\b/g;

/** Splits one line as the document writer prints it into runs; joined they give the line back. */
export function jsonTokens(line: string): JsonToken[] {
  const tokens: JsonToken[] = [];
  let at = 0;
  for (const match of line.matchAll(TOKEN)) {
    const index = match.index;
    if (index > at) tokens.push({ text: line.slice(at, index) });
    const [whole, quoted, colon, wrapper, number, literal] = match;
    if (quoted !== undefined && colon !== undefined) {
      tokens.push({ text: quoted, kind: "key" }, { text: colon });
    } else if (quoted !== undefined) {
      tokens.push({ text: quoted, kind: "string" });
    } else if (wrapper !== undefined) {
      tokens.push({ text: whole, kind: WRAPPER_KINDS[wrapper] ?? "other" });
    } else if (number !== undefined) {
      tokens.push({ text: whole, kind: "number" });
    } else if (literal !== undefined) {
      tokens.push({ text: whole, kind: literal === "null" ? "null" : "boolean" });
    }
    at = index + whole.length;
  }
  if (at < line.length) tokens.push({ text: line.slice(at) });
  return tokens;
}
