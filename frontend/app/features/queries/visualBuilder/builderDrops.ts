// What a field dragged from the result viewer becomes in each section of the builder.
import { MARKERS } from "../../../shared/documents/markers.ts";
import {
  detectValueType,
  guessTypeFromFieldName,
  newItemId,
  type Condition,
  type FieldType,
  type ProjectionEntry,
  type SortEntry,
} from "../../../queryKit/visualQueryCodec/visualQueryCodec.ts";

export const DRAG_DATA_TYPE = "application/json";

export interface DraggedField {
  field: string;
  value: unknown;
  type: string;
}

/** The drag data of a result value, or null when the drop carries none. */
export function readDraggedField(data: DataTransfer | null): DraggedField | null {
  const text = data?.getData(DRAG_DATA_TYPE);
  if (!text) return null;
  try {
    const parsed = JSON.parse(text) as Partial<DraggedField>;
    return typeof parsed.field === "string" && parsed.field !== "" ? { field: parsed.field, value: parsed.value, type: String(parsed.type ?? "") } : null;
  } catch {
    return null;
  }
}

// Result values carry the page's typed markers; the builder reads them as Extended JSON.
function fromMarker(value: unknown, bsonType: string): unknown {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return value;
  const entries = Object.entries(value);
  if (entries.length !== 1) return value;
  const [key, inner] = entries[0]!;
  switch (key) {
    case MARKERS.objectId:
      return { $oid: String(inner) };
    case MARKERS.date:
      return { $date: String(inner) };
    case MARKERS.integer:
      return { $numberLong: String(inner) };
    case MARKERS.number:
      return bsonType === "Decimal128" ? { $numberDecimal: String(inner) } : Number(inner);
    case MARKERS.boolean:
      return String(inner) === "true";
    case MARKERS.null:
      return null;
    default:
      return value;
  }
}

const HEX_ID = /^[0-9a-fA-F]{24}$/;

function objectIdHex(value: unknown): string {
  if (typeof value === "object" && value !== null && typeof (value as { $oid?: unknown }).$oid === "string") return (value as { $oid: string }).$oid;
  const text = typeof value === "string" ? value.trim() : "";
  const wrapped = /^ObjectId\(\s*["']([0-9a-fA-F]{24})["']\s*\)$/.exec(text);
  if (wrapped) return wrapped[1]!;
  return HEX_ID.test(text) ? text : "";
}

/** A value in the text form of its type: dates as ISO text, ids as hex, patterns bare, numbers as digits. */
function valueText(value: unknown, type: FieldType): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") {
    if (type === "objectId") return objectIdHex(value) || value;
    if (type === "date") {
      const inner = /^(?:ISODate|Date)\(\s*["']?(.*?)["']?\s*\)$/.exec(value.trim())?.[1] ?? value;
      const date = new Date(inner);
      return Number.isNaN(date.getTime()) ? value : date.toISOString();
    }
    if (type === "regex") return /^\/(.*)\/[a-z]*$/s.exec(value)?.[1] ?? value;
    return value;
  }
  if (typeof value !== "object") return String(value);
  const object = value as Record<string, unknown>;
  if (type === "objectId") return objectIdHex(object);
  if (type === "date" && object.$date !== undefined) {
    const date = new Date(object.$date as string);
    return Number.isNaN(date.getTime()) ? "" : date.toISOString();
  }
  if (type === "regex") return String((object.$regularExpression as { pattern?: unknown } | undefined)?.pattern ?? "");
  if (type === "integer") return String(object.$numberLong ?? object.$numberInt ?? "");
  if (type === "decimal128") return String(object.$numberDecimal ?? "");
  if (type === "binary") return String((object.$binary as { base64?: unknown } | undefined)?.base64 ?? object.$binary ?? "");
  if (type === "timestamp") return String((object.$timestamp as { t?: unknown } | undefined)?.t ?? "");
  return JSON.stringify(value);
}

/** A new "eq" condition for a dropped field. */
export function conditionFromDrop(dropped: DraggedField): Condition {
  const value = fromMarker(dropped.value, dropped.type);
  if (dropped.field === "_id") return { id: newItemId(), field: "_id", operator: "eq", fieldType: "objectId", value: objectIdHex(value) };
  const detected = detectValueType(value);
  const fieldType: FieldType = detected === "string" && typeof value !== "string" ? guessTypeFromFieldName(dropped.field) : detected;
  return { id: newItemId(), field: dropped.field, operator: "eq", fieldType, value: valueText(value, fieldType) };
}

export function sortFromDrop(dropped: DraggedField): SortEntry {
  const name = dropped.field.toLowerCase();
  const descending = name === "_id" || name.endsWith("_id") || name.includes("date") || name.includes("time") || name.endsWith("at");
  return { id: newItemId(), field: dropped.field, direction: descending ? "descending" : "ascending" };
}

export function projectionFromDrop(dropped: DraggedField): ProjectionEntry {
  const name = dropped.field;
  const hidden = name.startsWith("_") && name !== "_id" && !name.endsWith("_id");
  return { id: newItemId(), field: name, include: !hidden };
}
