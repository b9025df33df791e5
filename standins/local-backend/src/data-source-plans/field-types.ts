// The service's field types, how a stored value is recognised as one, and how a value is written
// into a dataset column of the type the user chose.
import { cellValue, relaxedValue } from "../exports/export-files.js";
import { isNested } from "../exports/export-source.js";

export const SERVICE_TYPES = ["string", "integer", "bigint", "float", "boolean", "date", "datetime", "json"] as const;
export type ServiceType = (typeof SERVICE_TYPES)[number];

/** The column types the cloud's report queries read. */
const COLUMN_TYPE: Record<ServiceType, string> = {
  string: "VARCHAR",
  integer: "BIGINT",
  bigint: "BIGINT",
  float: "DOUBLE",
  boolean: "BOOLEAN",
  date: "TIMESTAMP",
  datetime: "TIMESTAMP",
  json: "VARCHAR",
};

const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;
const ISO_TIME = /^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?$/;

export const serviceTypeOf = (value: unknown): string => (SERVICE_TYPES as readonly string[]).includes(String(value).toLowerCase()) ? String(value).toLowerCase() : "string";
export const columnTypeOf = (type: string) => COLUMN_TYPE[serviceTypeOf(type) as ServiceType];

/** A value's service type; null or missing is null. */
export function valueType(value: unknown): ServiceType | null {
  if (value === null || value === undefined) return null;
  if (typeof value === "boolean") return "boolean";
  if (typeof value === "number") return Number.isInteger(value) ? "integer" : "float";
  if (typeof value === "string") return ISO_DAY.test(value) ? "date" : ISO_TIME.test(value) ? "datetime" : "string";
  if (value instanceof Date) return "datetime";
  if (Array.isArray(value) || isNested(value)) return "json";
  switch ((value as { _bsontype?: string })._bsontype) {
    case "Int32":
      return "integer";
    case "Long":
      return "bigint";
    case "Double":
    case "Decimal128":
      return "float";
    case "Timestamp":
      return "datetime";
    default:
      return "string";
  }
}

/** One type for all the values a field holds: numbers widen, anything else mixed is text. */
export function commonType(types: ReadonlySet<ServiceType>): ServiceType {
  if (types.size === 0) return "string";
  if (types.size === 1) return [...types][0];
  const all = [...types];
  if (all.every((t) => t === "integer" || t === "bigint")) return "bigint";
  if (all.every((t) => t === "integer" || t === "bigint" || t === "float")) return "float";
  if (all.every((t) => t === "date" || t === "datetime")) return "datetime";
  return "string";
}

function numberOf(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "boolean") return value ? 1 : 0;
  const tag = typeof value === "object" && value !== null ? (value as { _bsontype?: string })._bsontype : undefined;
  const text = tag || typeof value === "string" ? String(tag === "Int32" || tag === "Double" ? (value as { value: number }).value : value).trim() : "";
  if (text === "") return null;
  const parsed = Number(text);
  return Number.isFinite(parsed) ? parsed : null;
}

function dateOf(value: unknown): Date | null {
  const date = value instanceof Date ? value : typeof value === "string" || typeof value === "number" ? new Date(value) : null;
  return date && Number.isFinite(date.getTime()) ? date : null;
}

/** A value as a dataset cell of the chosen type; one that cannot be read as it is null. */
export function cellOf(value: unknown, type: string): string | number | boolean | null {
  if (value === null || value === undefined) return null;
  switch (serviceTypeOf(type)) {
    case "integer":
    case "bigint": {
      const tag = (value as { _bsontype?: string })._bsontype;
      if (tag === "Long") return String(value);
      const number = numberOf(value);
      return number === null ? null : Math.trunc(number);
    }
    case "float":
      return numberOf(value);
    case "boolean":
      if (typeof value === "boolean") return value;
      if (typeof value === "string" && /^(true|false)$/i.test(value.trim())) return value.trim().toLowerCase() === "true";
      return numberOf(value) === null ? null : numberOf(value) !== 0;
    case "date":
      return dateOf(value)?.toISOString().slice(0, 10) ?? null;
    case "datetime":
      return dateOf(value)?.toISOString() ?? null;
    case "json":
      return JSON.stringify(relaxedValue(value));
    default: {
      const cell = cellValue(value);
      return cell instanceof Date ? cell.toISOString() : cell === null ? null : String(cell);
    }
  }
}
