// The field schema of the Create Collection Schema dialog, as plain data and functions.
export const FIELD_TYPES = ["string", "number", "integer", "boolean", "object", "array", "objectId", "date"] as const;
export type FieldType = (typeof FIELD_TYPES)[number];

/** The types the type menu offers, with their labels. */
export const FIELD_TYPE_CHOICES: readonly { value: FieldType; label: string }[] = [
  { value: "string", label: "String" },
  { value: "number", label: "Number" },
  { value: "boolean", label: "Boolean" },
  { value: "date", label: "Date" },
  { value: "object", label: "Object" },
  { value: "array", label: "Array" },
  { value: "objectId", label: "ObjectId" },
];

export const MAX_TOP_LEVEL_FIELDS = 20;
export const FIELD_NAME_REQUIRED = "Field name is required";

export interface SchemaField {
  id: string;
  name: string;
  type: FieldType;
  required: boolean;
  description: string;
  properties?: Record<string, SchemaField>;
  items?: SchemaField;
}

/** The request's schema: field name -> {type, required, description?, properties?, items?}. */
export interface SchemaEntry {
  type: FieldType;
  required: boolean;
  description?: string;
  properties?: Record<string, SchemaEntry>;
  items?: SchemaEntry;
}

export function newField(name = ""): SchemaField {
  return { id: crypto.randomUUID(), name, type: "string", required: false, description: "" };
}

/** "field_" + n, n from the number of existing properties up until the name is free. */
export function nextPropertyName(properties: Record<string, SchemaField> | undefined): string {
  const names = new Set(Object.values(properties ?? {}).map((field) => field.name));
  let n = names.size;
  while (names.has(`field_${n}`)) n += 1;
  return `field_${n}`;
}

export function duplicateFieldMessage(name: string, nested: boolean): string {
  return nested ? `Field '${name}' already exists in this object` : `Field '${name}' already exists`;
}

/** True when some field, at any depth, has no name. */
export function hasUnnamedField(fields: readonly SchemaField[]): boolean {
  return fields.some(
    (field) =>
      field.name.trim() === "" ||
      hasUnnamedField(Object.values(field.properties ?? {})) ||
      (field.items ? hasUnnamedField([field.items]) : false),
  );
}

function entryOf(field: SchemaField): SchemaEntry {
  const entry: SchemaEntry = { type: field.type, required: field.required };
  if (field.description) entry.description = field.description;
  if (field.type === "object") entry.properties = schemaOf(Object.values(field.properties ?? {}));
  if (field.type === "array" && field.items) entry.items = entryOf(field.items);
  return entry;
}

export function schemaOf(fields: readonly SchemaField[]): Record<string, SchemaEntry> {
  const schema: Record<string, SchemaEntry> = {};
  for (const field of fields) if (field.name) schema[field.name] = entryOf(field);
  return schema;
}

/** Fields from a given schema, each with a new id. */
export function fieldsOf(schema: Record<string, Partial<SchemaEntry>> | undefined): SchemaField[] {
  return Object.entries(schema ?? {}).map(([name, entry]) => fieldFromEntry(name, entry));
}

function fieldFromEntry(name: string, entry: Partial<SchemaEntry>): SchemaField {
  const field: SchemaField = {
    ...newField(name),
    type: FIELD_TYPES.includes(entry.type as FieldType) ? (entry.type as FieldType) : "string",
    required: entry.required === true,
    description: entry.description ?? "",
  };
  if (entry.properties) {
    field.properties = Object.fromEntries(fieldsOf(entry.properties).map((child) => [child.id, child]));
  }
  if (entry.items) field.items = fieldFromEntry("", entry.items);
  return field;
}
