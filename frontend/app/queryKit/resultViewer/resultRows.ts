// Table columns and widths, and the tree nodes of a page of results.
import { isStructuredMarker, MARKERS, markerDisplayText, uuidText } from "../../shared/documents/markers.ts";

export const TABLE_ROW_CAP = 500;
// A table draws this many columns, and a cell this many characters of its text: one huge
// value or document must not freeze the page. The whole value stays in the document view
// and the JSON view.
export const TABLE_COLUMN_CAP = 100;
export const CELL_TEXT_CAP = 1000;
export const cellText = (text: string) => (text.length > CELL_TEXT_CAP ? `${text.slice(0, CELL_TEXT_CAP)}…` : text);
export const VIRTUALISE_ABOVE = 40;
export const DEFAULT_ROW_HEIGHT = 37;
export const OVERSCAN_ROWS = 8;

const INTERNAL = new Set(["__nested_id", "__original_id", "__parent_path", "__parent_doc_index", "__isArray"]);
type Row = Record<string, unknown>;
const isObject = (value: unknown): value is Row => typeof value === "object" && value !== null && !Array.isArray(value);

export function tableRows(documents: unknown[]): Row[] {
  return documents.map((document, index) => (isObject(document) ? document : { _id: index, value: document }));
}

export function tableColumns(rows: Row[]): string[] {
  const names = new Set<string>();
  for (const row of rows) for (const key of Object.keys(row)) if (!INTERNAL.has(key)) names.add(key);
  const hasId = names.delete("_id");
  const listRows = rows.length > 0 && rows.every((row) => row.__isArray === true);
  let rest: string[];
  if (listRows) rest = [...names].sort((a, b) => Number(a) - Number(b));
  else {
    const hasV = names.delete("__v");
    const hasValue = names.delete("value");
    rest = [...(hasValue ? ["value"] : []), ...[...names].sort(), ...(hasV ? ["__v"] : [])];
  }
  return hasId ? ["_id", ...rest] : rest;
}

export function columnWidth(column: string, rows: Row[]): number {
  const start = column === "_id" ? 200 : 150;
  const longest = rows.reduce((max, row) => Math.max(max, markerDisplayText(row[column]).length), 0);
  const width = Math.max(start, 8 * column.length + 48, 7 * longest + 48);
  return Math.min(400, Math.max(100, width));
}

export interface TreeNode {
  key: string;
  value: string;
  type: string;
  bsonType?: string;
  path: string;
  fields: TreeNode[];
}

const BSON_NAMES = new Set(["Null", "Boolean", "Int32", "Int64", "Double", "String", "ObjectId", "Date", "Decimal128", "Binary", "UUID", "Timestamp", "Regex", "DBRef", "Code", "MinKey", "MaxKey"]);

function bsonTypeOf(value: unknown, schema: unknown): string | undefined {
  if (typeof schema === "string" && BSON_NAMES.has(schema)) return schema;
  if (Array.isArray(value) && isObject(schema)) return "Array";
  if (isObject(value) && isObject(schema)) return "Object";
  return undefined;
}

function looksLikeJsonText(value: string): boolean {
  const trimmed = value.trim();
  if (!(trimmed.startsWith("{") || trimmed.startsWith("["))) return false;
  try {
    const parsed: unknown = JSON.parse(trimmed);
    return typeof parsed === "object" && parsed !== null;
  } catch {
    return false;
  }
}

export function treeNode(key: string, value: unknown, path: string, schema: unknown): TreeNode {
  const node = (fields: TreeNode[], text: string, type: string): TreeNode => {
    const bsonType = bsonTypeOf(value, schema);
    return { key, value: text, type, path, fields, ...(bsonType ? { bsonType } : {}) };
  };
  if (Array.isArray(value)) {
    const items = isObject(schema) ? schema.$items : undefined;
    return node(value.map((item, i) => treeNode(String(i), item, `${path}.${i}`, items)), `[ ${value.length} items ]`, "Array");
  }
  if (value === null) return node([], "null", "object");
  if (isStructuredMarker(value)) return node([], markerDisplayText(value), "string");
  if (isObject(value)) {
    const members = Object.keys(value).map((k) => treeNode(k, value[k], `${path}.${k}`, isObject(schema) ? schema[k] : undefined));
    return node(members, markerDisplayText(value), "object");
  }
  if (typeof value === "string" && looksLikeJsonText(value)) return node([], JSON.stringify(value), "string");
  return node([], String(value), typeof value);
}

/** Local storage key of a collection's explored nested path. */
export function nestedPathKey(connectionId: string | undefined, database: string | undefined, collection: string | undefined): string | null {
  if (!connectionId || database === undefined || collection === undefined) return null;
  return `nested-path:${connectionId}:${database}:${collection}`;
}

export function readNestedPath(key: string | null): string[] {
  if (!key) return [];
  try {
    const saved: unknown = JSON.parse(localStorage.getItem(key) ?? "[]");
    return Array.isArray(saved) && saved.every((part) => typeof part === "string") ? saved : [];
  } catch {
    return [];
  }
}

export function writeNestedPath(key: string | null, path: readonly string[]): void {
  if (!key) return;
  try {
    if (path.length === 0) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(path));
  } catch {
    // The path still holds for this viewer.
  }
}

export function valueAtPath(value: unknown, path: readonly string[]): unknown {
  let at = value;
  for (const part of path) at = at !== null && typeof at === "object" ? (at as Row)[part] : undefined;
  return at;
}

const idText = (id: unknown) => (typeof id === "string" ? id : markerDisplayText(id));

/** Rows of the value found at the path in each document; documents without it are left out. */
export function nestedRows(rows: Row[], path: readonly string[]): Row[] {
  if (path.length === 0) return rows;
  const out: Row[] = [];
  rows.forEach((row, index) => {
    const value = valueAtPath(row, path);
    if (value === undefined) return;
    const members: Row = Array.isArray(value)
      ? Object.fromEntries(value.map((item, i) => [String(i), item]))
      : isObject(value) && !isStructuredMarker(value)
        ? { ...(value as Row) }
        : { value };
    delete members._id;
    out.push({
      _id: row._id,
      ...members,
      __nested_id: `${idText(row._id)}:${path.join(".")}`,
      __original_id: idText(row._id),
      __parent_path: path.join("."),
      __parent_doc_index: index,
      __isArray: Array.isArray(value),
    });
  });
  return out;
}

/** Whether a cell holds an object or list to explore (structured-type markers are values). */
export function explorable(value: unknown): "Object" | "Array" | null {
  if (Array.isArray(value)) return "Array";
  if (isObject(value) && !isStructuredMarker(value) && uuidText(value) === null) return "Object";
  return null;
}

export const RESIZE_MIN_PX = 100;
export const resizeMax = (column: string) => (column === "_id" ? 300 : 500);
export const clampWidth = (column: string, width: number) => Math.min(resizeMax(column), Math.max(RESIZE_MIN_PX, Math.round(width)));

/** The kind a cell's value is coloured by, so a number, a text, a date and an id read apart. */
export type ValueKind = "string" | "number" | "boolean" | "null" | "date" | "objectId" | "nested" | "other";

export function valueKind(value: unknown): ValueKind {
  if (value === null || value === undefined) return "null";
  if (typeof value === "string") return "string";
  if (typeof value === "number" || typeof value === "bigint") return "number";
  if (typeof value === "boolean") return "boolean";
  if (isStructuredMarker(value)) {
    const key = Object.keys(value)[0];
    if (key === MARKERS.date) return "date";
    if (key === MARKERS.objectId) return "objectId";
    if (key === MARKERS.number || key === MARKERS.integer) return "number";
    if (key === MARKERS.boolean) return "boolean";
    if (key === MARKERS.null) return "null";
    if (key === MARKERS.array || key === MARKERS.object) return "nested";
    return "other";
  }
  return explorable(value) ? "nested" : "other";
}
