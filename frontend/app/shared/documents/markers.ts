// The typed-value markers of query results and how each is shown and copied.
export const MARKERS = {
  date: "_ZAD_TWCK_DATE_FIELD",
  objectId: "_ZAD_TWCK_OBJECTID_FIELD",
  number: "_ZAD_TWCK_NUMBER_FIELD",
  integer: "_ZAD_TWCK_INTEGER_FIELD",
  boolean: "_ZAD_TWCK_BOOLEAN_FIELD",
  array: "_ZAD_TWCK_ARRAY_FIELD",
  object: "_ZAD_TWCK_OBJECT_FIELD",
  null: "_ZAD_TWCK_NULL_FIELD",
} as const;

export const CANNOT_COPY_AS_TEXT = "This value cannot be copied as text.";

const MARKER_KEYS: ReadonlySet<string> = new Set(Object.values(MARKERS));
type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);

export function isStructuredMarker(value: unknown): value is Json {
  if (!isObject(value)) return false;
  const keys = Object.keys(value);
  return keys.length === 1 && MARKER_KEYS.has(keys[0]!);
}

export function markerDisplayText(value: unknown): string {
  if (value === null || value === undefined) return "-";
  if (isStructuredMarker(value)) {
    const [key, inner] = Object.entries(value)[0]!;
    switch (key) {
      case MARKERS.date:
        return `ISODate(${JSON.stringify(String(inner))})`;
      case MARKERS.objectId:
        return `ObjectId(${JSON.stringify(String(inner))})`;
      case MARKERS.number:
      case MARKERS.integer:
        return String(inner);
      case MARKERS.boolean:
        return String(inner) === "true" ? "true" : "false";
      case MARKERS.null:
        return "null";
      case MARKERS.array:
        return `[ ${Array.isArray(inner) ? inner.length : 0} items ]`;
      default:
        return `{ ${isObject(inner) ? Object.keys(inner).length : 0} fields }`;
    }
  }
  if (Array.isArray(value)) return value.length === 0 ? "[]" : `[${value.length}]`;
  const uuid = uuidText(value);
  if (uuid !== null) return uuid;
  if (isObject(value)) {
    const n = Object.keys(value).length;
    return n === 0 ? "{}" : `{${n}}`;
  }
  return String(value);
}

// The JSON text of documents with dates and ids as bare shell constructors.
export function writeDocumentsText(documents: unknown[]): string {
  const value = documents.length === 1 ? documents[0] : documents;
  if (!isObject(value) && !Array.isArray(value)) return JSON.stringify(value) ?? "";
  const constructors: string[] = [];
  const replace = (v: unknown): unknown => {
    if (v instanceof Date) return hold(`ISODate(${JSON.stringify(v.toISOString())})`);
    if (Array.isArray(v)) return v.map(replace);
    if (!isObject(v)) return v;
    const keys = Object.keys(v);
    if (keys.length === 1) {
      const inner = v[keys[0]!];
      if (keys[0] === "$oid" || keys[0] === MARKERS.objectId) return hold(`ObjectId(${JSON.stringify(String(inner))})`);
      if (keys[0] === MARKERS.date) return hold(`ISODate(${JSON.stringify(String(inner))})`);
      if (keys[0] === "$date" && typeof inner === "string") return hold(`ISODate(${JSON.stringify(inner)})`);
      if (keys[0] === MARKERS.number || keys[0] === MARKERS.integer) {
        const number = Number(inner);
        return Number.isSafeInteger(number) || (keys[0] === MARKERS.number && Number.isFinite(number) && String(number) === String(inner)) ? number : hold(String(inner));
      }
      if (keys[0] === MARKERS.boolean) return String(inner) === "true";
      if (keys[0] === MARKERS.null) return null;
      if (keys[0] === MARKERS.array || keys[0] === MARKERS.object) return replace(inner);
    }
    return Object.fromEntries(keys.map((key) => [key, replace(v[key])]));
  };
  // Each constructor stands in the text as a quoted placeholder, swapped for it after. The
  // placeholders carry a tag drawn for this call, which a document's own strings cannot know.
  const tag = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
  const hold = (text: string) => {
    constructors.push(text);
    return `\u0000${tag}:${constructors.length - 1}\u0000`;
  };
  const text = JSON.stringify(replace(value), null, 2);
  return text.replace(new RegExp(`"\\\\u0000${tag}:(\\d+)\\\\u0000"`, "g"), (_m, i: string) => constructors[Number(i)] ?? "");
}

/** The 8-4-4-4-12 text of a binary UUID (subtype "04", 16 bytes); null for any other value. */
export function uuidText(value: unknown): string | null {
  if (!isObject(value)) return null;
  const keys = Object.keys(value);
  if (keys.length !== 1) return null;
  if (keys[0] === "$uuid" && typeof value.$uuid === "string") return value.$uuid;
  if (keys[0] !== "$binary" || !isObject(value.$binary) || String(value.$binary.subType) !== "04") return null;
  const bytes = base64Bytes(String(value.$binary.base64 ?? ""));
  if (!bytes || bytes.length !== 16) return null;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function base64Bytes(base64: string): Uint8Array | null {
  try {
    return Uint8Array.from(atob(base64), (ch) => ch.charCodeAt(0));
  } catch {
    return null;
  }
}

function resolveMarkers(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(resolveMarkers);
  if (!isObject(value)) return value;
  if (isStructuredMarker(value)) {
    const [key, inner] = Object.entries(value)[0]!;
    if (key === MARKERS.date) return { $date: inner };
    if (key === MARKERS.objectId) return { $oid: inner };
    if (key === MARKERS.array || key === MARKERS.object) return resolveMarkers(inner);
    if (key === MARKERS.null) return null;
    if (key === MARKERS.boolean) return String(inner) === "true";
    return Number.isSafeInteger(Number(inner)) ? Number(inner) : inner;
  }
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, resolveMarkers(v)]));
}

/** The exact text a cell copies: typed values by their inner text, never a rounded number. */
export function exactCopyText(value: unknown): string {
  if (typeof value === "string") return value;
  if (value === undefined || value === null) return "";
  if (isStructuredMarker(value) && !(MARKERS.array in value) && !(MARKERS.object in value)) return markerDisplayText(value);
  if (isObject(value)) {
    const keys = Object.keys(value);
    if (keys.length === 1 && ["$oid", "$numberLong", "$numberDecimal", "$numberInt", "$numberDouble"].includes(keys[0]!)) return String(value[keys[0]!]);
    if (typeof value.$code === "string" && keys.every((k) => k === "$code" || k === "$scope")) return value.$code;
    if (keys.length === 1 && keys[0] === "$date") {
      const inner = value.$date;
      const ms = isObject(inner) ? Number(inner.$numberLong) : inner;
      const date = new Date(ms as string | number);
      if (!Number.isNaN(date.getTime())) return `ISODate(${JSON.stringify(date.toISOString())})`;
    }
    if (keys.length === 1 && keys[0] === "$binary" && isObject(value.$binary)) {
      const bytes = base64Bytes(String(value.$binary.base64 ?? ""));
      if (!bytes) throw new Error(CANNOT_COPY_AS_TEXT);
      const uuid = uuidText(value);
      if (uuid !== null) return uuid;
      try {
        return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
      } catch {
        return "";
      }
    }
  }
  const text = JSON.stringify(resolveMarkers(value), null, 2);
  if (text === undefined) throw new Error(CANNOT_COPY_AS_TEXT);
  return text;
}
