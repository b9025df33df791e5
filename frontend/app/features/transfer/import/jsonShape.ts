// Which JSON Type a file's text is written in, read from its start, so that a file written one
// document a line (as the export writes by default) is not analysed as one array and refused.
export type JsonType = "documents" | "single" | "lines";

/** How much of a file is read to tell its shape. */
export const SHAPE_SAMPLE_BYTES = 64 * 1024;

/**
 * The end (exclusive) of the JSON value starting at `start`, an object or array, or -1 when the
 * text ends first or the brackets do not pair. Strings are skipped with their escapes.
 */
function valueEnd(text: string, start: number): number {
  const closing: string[] = [];
  let inString = false;
  for (let i = start; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === "\\") i++;
      else if (c === '"') inString = false;
      continue;
    }
    if (c === '"') inString = true;
    else if (c === "{") closing.push("}");
    else if (c === "[") closing.push("]");
    else if (c === "}" || c === "]") {
      if (closing.pop() !== c) return -1;
      if (closing.length === 0) return i + 1;
    }
  }
  return -1;
}

const nextNonSpace = (text: string, from: number) => {
  const match = /\S/.exec(text.slice(from));
  return match ? from + match.index : -1;
};

/**
 * The JSON Type the text fits, or null when its start says nothing certain. `complete` tells
 * whether the text is the whole file or only its first part.
 */
export function jsonTypeOf(text: string, complete: boolean): JsonType | null {
  const first = nextNonSpace(text.replace(/^\uFEFF/, ""), 0);
  if (first < 0) return null;
  const body = text.replace(/^\uFEFF/, "");
  if (body[first] === "[") return "documents";
  if (body[first] !== "{") return null;
  const end = valueEnd(body, first);
  if (end < 0) return complete ? null : "single";
  const after = nextNonSpace(body, end);
  if (after < 0) return complete ? "single" : null;
  return body[after] === "{" ? "lines" : null;
}

/** The JSON Type the file is written in, else the chosen one. */
export async function fittingJsonType(file: Blob, chosen: string): Promise<string> {
  const sample = file.slice(0, SHAPE_SAMPLE_BYTES);
  const found = jsonTypeOf(await sample.text(), file.size <= SHAPE_SAMPLE_BYTES);
  // one document on its one line is JSON Lines too
  if (found === null || (found === "single" && chosen === "lines")) return chosen;
  return found;
}
