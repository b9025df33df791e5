// Which documents a text selection or a pointer position in the JSON view stands for.
import { MARKERS } from "../../shared/documents/markers.ts";

export const NEAREST_ID_REACH = 500;

/** The comparable text of a document id: hex for object ids, the text or the number otherwise. */
export function idKey(id: unknown): string | null {
  if (typeof id === "string") return id;
  if (typeof id === "number" || typeof id === "bigint") return String(id);
  if (id && typeof id === "object") {
    const record = id as Record<string, unknown>;
    const inner = record.$oid ?? record[MARKERS.objectId] ?? record[MARKERS.integer] ?? record[MARKERS.number];
    if (typeof inner === "string" || typeof inner === "number") return String(inner);
  }
  return null;
}

const ID_MEMBER = /"_id"\s*:\s*(?:"((?:[^"\\]|\\.)*)"|ObjectId\(\s*"([0-9a-fA-F]{24})"\s*\)|(-?\d+(?:\.\d+)?)|\{\s*"\$oid"\s*:\s*"([0-9a-fA-F]{24})"\s*\})/g;

function idsWritten(text: string): Array<{ key: string; at: number }> {
  const found: Array<{ key: string; at: number }> = [];
  for (const match of text.matchAll(ID_MEMBER)) {
    const key = match[1] !== undefined ? JSON.parse(`"${match[1]}"`) as string : (match[2] ?? match[3] ?? match[4])!;
    found.push({ key, at: match.index });
  }
  return found;
}

/** Ranges [from, to) of the top-level documents of the written page, in page order. */
export function documentRanges(text: string): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  const trimmed = text.trimStart();
  const listed = trimmed.startsWith("[");
  let depth = 0;
  let start = -1;
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (inString) {
      if (c === "\\") i += 1;
      else if (c === '"') inString = false;
      continue;
    }
    if (c === '"') inString = true;
    else if (c === "{" || c === "[") {
      if (depth === (listed ? 1 : 0) && c === "{") start = i;
      depth += 1;
    } else if (c === "}" || c === "]") {
      depth -= 1;
      if (depth === (listed ? 1 : 0) && c === "}" && start >= 0) {
        ranges.push([start, i + 1]);
        start = -1;
      }
    }
  }
  return ranges;
}

/**
 * Ids named in a selected text: the members of one document or a list read from it, and
 * every "_id" written in it; only ids of the page count, in page order.
 */
export function findIdsInText(selected: string, pageIds: ReadonlyArray<string | null>): string[] {
  const named = new Set<string>();
  try {
    const parsed: unknown = JSON.parse(selected);
    for (const document of Array.isArray(parsed) ? parsed : [parsed]) {
      const key = document && typeof document === "object" ? idKey((document as Record<string, unknown>)._id) : null;
      if (key !== null) named.add(key);
    }
  } catch {
    // Not a whole document: the scan below still finds the ids written in it.
  }
  for (const { key } of idsWritten(selected)) named.add(key);
  return pageIds.filter((id): id is string => id !== null && named.has(id));
}

/** Page indices of the documents a selection [from, to) of the written text picks. */
export function selectedDocuments(text: string, from: number, to: number, pageIds: ReadonlyArray<string | null>): number[] {
  if (to <= from) return [];
  const picked = new Set(findIdsInText(text.slice(from, to), pageIds).map((id) => pageIds.indexOf(id)));
  documentRanges(text).forEach(([start, end], index) => {
    if (start < to && end > from && index < pageIds.length) picked.add(index);
  });
  return [...picked].sort((a, b) => a - b);
}

/**
 * The page index of the document under a text offset: the top-level document enclosing it,
 * else the one whose "_id" is written nearest within 500 characters either side; null for none.
 */
export function documentIdAt(text: string, offset: number, pageIds: ReadonlyArray<string | null>): number | null {
  const ranges = documentRanges(text);
  const enclosing = ranges.findIndex(([start, end]) => start <= offset && offset < end);
  if (enclosing >= 0 && enclosing < pageIds.length) return enclosing;
  const from = Math.max(0, offset - NEAREST_ID_REACH);
  const near = idsWritten(text.slice(from, offset + NEAREST_ID_REACH))
    .map(({ key, at }) => ({ key, distance: Math.abs(from + at - offset) }))
    .sort((a, b) => a.distance - b.distance);
  for (const { key } of near) {
    const index = pageIds.indexOf(key);
    if (index >= 0) return index;
  }
  return null;
}
