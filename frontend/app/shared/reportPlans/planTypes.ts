// The field types of a data source plan: the service's names for them (both ways), their
// Parquet types and the labels of the type menu; and the export column name of a field path.
export const FIELD_TYPES = ["string", "int", "long", "double", "boolean", "date", "timestamp", "object"] as const;
export type FieldType = (typeof FIELD_TYPES)[number];
export type FieldRole = "metric" | "filter" | "dimension";

const TYPE_TABLE: Record<FieldType, { service: string; parquet: string; label: string }> = {
  string: { service: "string", parquet: "STRING", label: "VARCHAR (String)" },
  int: { service: "integer", parquet: "INT32", label: "INTEGER (32-bit)" },
  long: { service: "bigint", parquet: "INT64", label: "BIGINT (64-bit)" },
  double: { service: "float", parquet: "DOUBLE", label: "DOUBLE (Float)" },
  boolean: { service: "boolean", parquet: "BOOLEAN", label: "BOOLEAN" },
  date: { service: "date", parquet: "DATE", label: "DATE" },
  timestamp: { service: "datetime", parquet: "TIMESTAMP", label: "TIMESTAMP" },
  object: { service: "json", parquet: "STRING", label: "JSON (as VARCHAR)" },
};

const FROM_SERVICE: Record<string, FieldType> = {
  ...Object.fromEntries(FIELD_TYPES.map((type) => [TYPE_TABLE[type].service, type])),
  double: "double",
};

export const typeLabel = (type: FieldType) => TYPE_TABLE[type].label;
export const parquetType = (type: FieldType) => TYPE_TABLE[type].parquet;
export const serviceType = (type: FieldType) => TYPE_TABLE[type].service;

/** A service type as a field type; every unknown one is a string. */
export function fieldTypeOf(service: unknown): FieldType {
  return FROM_SERVICE[String(service ?? "").toLowerCase()] ?? "string";
}

export function roleOf(type: FieldType): FieldRole {
  if (type === "double" || type === "int" || type === "long") return "metric";
  return type === "boolean" ? "filter" : "dimension";
}

export const aggregationTypeOf = (type: FieldType): "sum" | "none" => (type === "int" || type === "long" || type === "double" ? "sum" : "none");

export function formatExportFieldName(path: string): string {
  return path
    .toLowerCase()
    .replace(/[^a-z0-9]/g, "_")
    .replace(/_{2,}/g, "_")
    .replace(/^_|_$/g, "");
}
