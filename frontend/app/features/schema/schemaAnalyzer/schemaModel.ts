// The backend's schema of a database and what the views derive from it.

export interface SchemaField {
  id: string;
  name: string;
  type?: string;
  isArray?: boolean;
  NN?: boolean;
  PK?: boolean;
  FK?: boolean;
  children?: SchemaField[];
}

export interface SchemaTable {
  id: string;
  tableName: string;
  fields: SchemaField[];
}

export interface SchemaRelation {
  id: string;
  fromTableId: string;
  fromFieldId: string;
  toTableId: string;
  toFieldId: string;
  type: string;
}

export interface SchemaModel {
  tables: SchemaTable[];
  relations: SchemaRelation[];
}

export const UNKNOWN_TYPE = "unknown";
export const UNKNOWN_FIELD = "unknown field";

/** The type a field shows: arrays marked once, whatever the backend already wrote. */
export function displayedType(field: Pick<SchemaField, "type" | "isArray">): string {
  const type = field.type || UNKNOWN_TYPE;
  if (!field.isArray) return type;
  const listsArray = type.split(" | ").some((part) => part.trim().toLowerCase() === "array");
  return listsArray ? type : `${type} | array`;
}

/** The model as the views use it: relations naming a table that is not there are dropped here, once. */
export function intakeSchema(reply: unknown): SchemaModel {
  const raw = (reply ?? {}) as Partial<SchemaModel>;
  const tables = Array.isArray(raw.tables) ? raw.tables.map((t) => ({ ...t, fields: Array.isArray(t.fields) ? t.fields : [] })) : [];
  const known = new Set(tables.map((table) => table.id));
  const relations = Array.isArray(raw.relations)
    ? raw.relations.filter((relation) => known.has(relation.fromTableId) && known.has(relation.toTableId))
    : [];
  return { tables, relations };
}

export const byName = (a: SchemaTable, b: SchemaTable) => a.tableName.localeCompare(b.tableName);

/** Relations per table, each relation counted once per distinct table at its ends. */
export function relationCounts(model: SchemaModel): Map<string, number> {
  const counts = new Map<string, number>();
  for (const relation of model.relations) {
    for (const id of new Set([relation.fromTableId, relation.toTableId])) counts.set(id, (counts.get(id) ?? 0) + 1);
  }
  return counts;
}

export function relatedTableIds(model: SchemaModel): Set<string> {
  return new Set(model.relations.flatMap((relation) => [relation.fromTableId, relation.toTableId]));
}

/** The dotted path of a field found by id, or null. */
export function fieldPath(fields: readonly SchemaField[], id: string, prefix = ""): string | null {
  for (const field of fields) {
    const path = prefix ? `${prefix}.${field.name}` : field.name;
    if (field.id === id) return path;
    const inner = fieldPath(field.children ?? [], id, path);
    if (inner) return inner;
  }
  return null;
}

export function topLevelFieldCount(model: SchemaModel): number {
  return model.tables.reduce((n, table) => n + table.fields.length, 0);
}
