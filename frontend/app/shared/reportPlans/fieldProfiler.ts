// A quick look at the rows on screen before the backend's analysis: every member's dotted path
// (nested objects walked further and kept under their own path) with its value types and counts.
export type ValueType = "null" | "boolean" | "int" | "double" | "objectid" | "datetime" | "date" | "string" | "array" | "binary" | "long" | "object";

export interface FieldProfile {
  path: string;
  types: Set<ValueType>;
  nullCount: number;
  totalCount: number;
}

// Engines differ in what Date.parse takes: only an ISO-like text counts as a date.
const ISO_LIKE = /^\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?$/;
const OBJECT_ID = /^[0-9a-fA-F]{24}$/;
const TIME = /\d{2}:\d{2}|T/;

export function getValueType(value: unknown): ValueType {
  if (value === null || value === undefined) return "null";
  if (typeof value === "boolean") return "boolean";
  if (typeof value === "number") return Number.isInteger(value) ? "int" : "double";
  if (typeof value === "string") {
    if (OBJECT_ID.test(value)) return "objectid";
    if (value.length > 8 && ISO_LIKE.test(value) && !Number.isNaN(Date.parse(value))) return TIME.test(value) ? "datetime" : "date";
    return "string";
  }
  if (value instanceof Date) return "datetime";
  if (Array.isArray(value)) return "array";
  if (typeof value === "object") {
    if ("$oid" in value) return "objectid";
    if ("$date" in value) return "datetime";
    if ("$numberLong" in value) return "long";
    if ("$numberDecimal" in value) return "double";
    if ("$binary" in value) return "binary";
  }
  return "object";
}

const PREFERENCE = ["date", "timestamp", "boolean", "int", "long", "double", "object", "string"] as const;
const AS_FIELD_TYPE: Partial<Record<ValueType, (typeof PREFERENCE)[number]>> = {
  date: "date",
  datetime: "timestamp",
  boolean: "boolean",
  int: "int",
  long: "long",
  double: "double",
  object: "object",
  string: "string",
};

/** A path's type: its only non-null type; with several, the first present in the preference order. */
export function determineDataType(types: ReadonlySet<ValueType>): string {
  const present = [...types].filter((t) => t !== "null");
  if (present.length === 0) return "string";
  if (present.length === 1) return present[0]!;
  const mapped = new Set(present.map((t) => AS_FIELD_TYPE[t]));
  return PREFERENCE.find((t) => mapped.has(t)) ?? "string";
}

const isPlain = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date);
const isMarker = (value: Record<string, unknown>) => getValueType(value) !== "object";

export const FieldProfiler = {
  analyzeFields(documents: readonly unknown[]): Map<string, FieldProfile> {
    const profiles = new Map<string, FieldProfile>();
    const visit = (document: Record<string, unknown>, prefix: string) => {
      for (const [key, value] of Object.entries(document)) {
        const path = prefix ? `${prefix}.${key}` : key;
        let profile = profiles.get(path);
        if (!profile) profiles.set(path, (profile = { path, types: new Set(), nullCount: 0, totalCount: 0 }));
        const type = getValueType(value);
        profile.types.add(type);
        profile.totalCount += 1;
        if (type === "null") profile.nullCount += 1;
        if (isPlain(value) && !isMarker(value)) visit(value, path);
      }
    };
    for (const document of documents) if (isPlain(document)) visit(document, "");
    return profiles;
  },
  getValueType,
  determineDataType,
};
