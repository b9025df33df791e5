// How a table cell shows its value. Cell values come from other users' data:
// they are returned as text for React to render, never as markup.
export type CellDisplay =
  | { kind: "null"; text: "null" }
  | { kind: "boolean"; text: "true" | "false" }
  | { kind: "text"; text: string }
  | { kind: "complex"; text: string; full: unknown };

const COMPLEX_TEXT_FROM = 100;

function parseComplexText(value: string): { ok: true; value: unknown } | { ok: false } {
  if (value.length <= COMPLEX_TEXT_FROM || !(value.startsWith("[") || value.startsWith("{"))) return { ok: false };
  try {
    return { ok: true, value: JSON.parse(value) as unknown };
  } catch {
    return { ok: false };
  }
}

function timeOf(record: Record<string, unknown>): number | null {
  const read = (key: string, factor: number) => (typeof record[key] === "number" ? (record[key] as number) * factor : null);
  return read("micros", 1 / 1000) ?? read("millis", 1) ?? read("seconds", 1000) ?? read("days", 86_400_000);
}

function describeObject(record: Record<string, unknown>, locale: string | undefined): string {
  const time = timeOf(record);
  if (time !== null && Number.isFinite(time)) return new Date(time).toLocaleString(locale);
  if (typeof record.year === "number" && typeof record.month === "number" && typeof record.day === "number") {
    return new Date(record.year, record.month - 1, record.day).toLocaleDateString(locale);
  }
  const keys = Object.keys(record);
  return `Object {${keys.slice(0, 2).join(", ")}${keys.length > 2 ? ", ..." : ""}}`;
}

function describeComplex(value: unknown, locale: string | undefined): CellDisplay {
  if (Array.isArray(value)) return { kind: "complex", text: value.length === 0 ? "[]" : `Array[${value.length}]`, full: value };
  return { kind: "complex", text: describeObject(value as Record<string, unknown>, locale), full: value };
}

export function formatReportCellValue(value: unknown, locale?: string): CellDisplay {
  if (value === null || value === undefined) return { kind: "null", text: "null" };
  if (typeof value === "boolean") return { kind: "boolean", text: value ? "true" : "false" };
  if (typeof value === "number") return { kind: "text", text: value.toLocaleString(locale) };
  if (typeof value === "bigint") return { kind: "text", text: value.toLocaleString(locale) };
  if (typeof value === "string") {
    const parsed = parseComplexText(value);
    if (parsed.ok && parsed.value !== null && typeof parsed.value === "object") return describeComplex(parsed.value, locale);
    return { kind: "text", text: value };
  }
  if (typeof value === "object") return describeComplex(value, locale);
  return { kind: "text", text: String(value) };
}

/** The text a filter or sort without paging compares. */
export function cellText(value: unknown): string {
  if (value === null || value === undefined) return "";
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}
