// The index dialog's fields and the index definition they make.
import type { IndexInfo, IndexKeyKind, IndexSpec } from "../stores/indexManagementStore.ts";

export interface IndexFieldRow {
  field: string;
  kind: IndexKeyKind;
}

export interface IndexForm {
  rows: IndexFieldRow[];
  name: string;
  unique: boolean;
  sparse: boolean;
  background: boolean;
  ttl: string;
}

export const ALL_FIELDS_NEED_A_NAME = "All fields must have a name";

export const KEY_KINDS: readonly { value: IndexKeyKind; label: string }[] = [
  { value: 1, label: "Ascending" },
  { value: -1, label: "Descending" },
  { value: "text", label: "Text" },
  { value: "2dsphere", label: "2dsphere" },
];

/** The choices of a row: the dialog's kinds, and the row's own kind when it is another (an edited "hashed" index). */
export function kindChoices(kind: IndexKeyKind): readonly { value: IndexKeyKind; label: string }[] {
  return KEY_KINDS.some((choice) => choice.value === kind) ? KEY_KINDS : [...KEY_KINDS, { value: kind, label: String(kind) }];
}

export const emptyIndexForm = (): IndexForm => ({
  rows: [{ field: "", kind: 1 }],
  name: "",
  unique: false,
  sparse: false,
  background: true,
  ttl: "",
});

export function formOfIndex(index: IndexInfo): IndexForm {
  const rows = index.key_pattern.map(([field, kind]) => ({ field, kind }));
  return {
    rows: rows.length > 0 ? rows : [{ field: "", kind: 1 }],
    name: index.name,
    unique: index.unique,
    sparse: index.sparse,
    background: index.background,
    ttl: index.expireAfterSeconds === null || index.expireAfterSeconds === undefined ? "" : String(index.expireAfterSeconds),
  };
}

/** The index definition of the form, or the message when a row has no field name. */
export function buildIndexSpec(form: IndexForm): { spec: IndexSpec } | { error: string } {
  if (form.rows.some((row) => row.field.trim() === "")) return { error: ALL_FIELDS_NEED_A_NAME };
  const chosen = new Map<string, IndexKeyKind>();
  // A repeated field keeps its place and takes the later row's choice.
  for (const row of form.rows) chosen.set(row.field.trim(), row.kind);
  const keys = [...chosen];
  const spec: IndexSpec = { keys, unique: form.unique, sparse: form.sparse, background: form.background };
  const name = form.name.trim();
  if (name) spec.name = name;
  const ttl = form.ttl.trim();
  const seconds = Number.parseInt(ttl, 10);
  if (ttl !== "" && Number.isFinite(seconds)) spec.expireAfterSeconds = seconds;
  return { spec };
}

/** The definition that re-creates an index as it was listed. */
export function specOfIndex(index: IndexInfo): IndexSpec {
  const spec: IndexSpec = {
    keys: index.key_pattern.map(([field, kind]) => [field, kind]),
    name: index.name,
    unique: index.unique,
    sparse: index.sparse,
    background: index.background,
  };
  if (typeof index.expireAfterSeconds === "number") spec.expireAfterSeconds = index.expireAfterSeconds;
  return spec;
}
