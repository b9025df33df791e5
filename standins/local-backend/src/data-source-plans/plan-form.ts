// The plan form the validate and generate requests carry, checked once for both.
import { SERVICE_TYPES, columnTypeOf, serviceTypeOf } from "./field-types.js";

export const PLAN_TEXTS = {
  noFields: "The plan has no fields",
  noDatabase: "The plan names no database",
  noCollection: "The plan names no collection",
  fieldPath: "A field has no field_path",
  duplicateColumn: (name: string) => `Several fields export as the column ${name}`,
  unknownType: (path: string, type: string) => `Field ${path}: unknown type ${type}, exported as string`,
  mostlyNull: (path: string, percent: string) => `Field ${path} is empty in ${percent}% of the sampled documents`,
  noRows: "The query matches no documents",
} as const;

export interface PlanColumn {
  path: string;
  name: string;
  type: string;
  columnType: string;
}

export interface CheckedPlan {
  errors: string[];
  warnings: string[];
  columns: PlanColumn[];
  database: string;
  collection: string;
  queryType: unknown;
  query: unknown;
  pipeline: unknown;
}

type Json = Record<string, unknown>;
const object = (value: unknown): Json => (typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : {});
const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

/** A field path as its dataset column: lower case, a–z and 0–9 kept, other runs one "_", no "_" at either end. */
export function exportFieldName(path: string): string {
  return path
    .toLowerCase()
    .replace(/[^a-z0-9]/g, "_")
    .replace(/_{2,}/g, "_")
    .replace(/^_|_$/g, "");
}

export function checkPlan(value: unknown): CheckedPlan {
  const plan = object(value);
  const meta = object(plan.query_metadata);
  const errors: string[] = [];
  const warnings: string[] = [];
  const database = text(meta.database);
  const collection = text(meta.collection);
  if (!database) errors.push(PLAN_TEXTS.noDatabase);
  if (!collection) errors.push(PLAN_TEXTS.noCollection);
  const fields = (Array.isArray(plan.fields) ? plan.fields : []).map(object).filter((f) => f.included !== false);
  if (fields.length === 0) errors.push(PLAN_TEXTS.noFields);
  const columns: PlanColumn[] = [];
  const seen = new Set<string>();
  const rows = Number(plan.estimated_documents);
  for (const field of fields) {
    const path = text(field.field_path);
    if (!path) {
      errors.push(PLAN_TEXTS.fieldPath);
      continue;
    }
    const given = text(field.user_type).toLowerCase() || text(field.detected_type).toLowerCase();
    if (given && !(SERVICE_TYPES as readonly string[]).includes(given)) warnings.push(PLAN_TEXTS.unknownType(path, given));
    const name = exportFieldName(path) || "field";
    if (seen.has(name)) errors.push(PLAN_TEXTS.duplicateColumn(name));
    seen.add(name);
    const ratio = Number(field.null_percentage);
    if (Number.isFinite(ratio) && ratio > 0.5) warnings.push(PLAN_TEXTS.mostlyNull(path, (ratio * 100).toFixed(1)));
    const type = serviceTypeOf(given);
    columns.push({ path, name, type, columnType: columnTypeOf(type) });
  }
  if (Number.isFinite(rows) && rows === 0) warnings.push(PLAN_TEXTS.noRows);
  return { errors, warnings, columns, database, collection, queryType: meta.query_type, query: meta.query, pipeline: meta.pipeline };
}
