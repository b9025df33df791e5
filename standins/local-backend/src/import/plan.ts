import type { Json } from "../document-format.js";
import type { Row } from "./formats.js";
import { fieldType, previewValue, typeOf } from "./values.js";

// What the analysis answers: every field with its type and first values, the first documents,
// and how many documents the whole file holds.
export interface ImportPlan {
  count: number;
  detected_fields: Record<string, { type: string; sample_values: Json[] }>;
  sample_docs: Json[];
  file_stats: { total_documents: number; file_size_bytes: number };
}

export const SAMPLE_DOCS = 5;
export const SAMPLE_VALUES = 5;

export function buildPlan(rows: readonly Row[], fields: readonly string[], fileSize: number): ImportPlan {
  const types = new Map<string, Set<string>>();
  const samples = new Map<string, Json[]>();
  for (const name of fields) {
    types.set(name, new Set());
    samples.set(name, []);
  }
  for (const { doc } of rows) {
    for (const [name, value] of Object.entries(doc)) {
      if (!types.has(name)) {
        types.set(name, new Set());
        samples.set(name, []);
      }
      types.get(name)!.add(typeOf(value));
      const list = samples.get(name)!;
      if (list.length < SAMPLE_VALUES) list.push(previewValue(value));
    }
  }
  const detected: ImportPlan["detected_fields"] = {};
  for (const [name, seen] of types) detected[name] = { type: fieldType(seen), sample_values: samples.get(name)! };
  return {
    count: rows.length,
    detected_fields: detected,
    sample_docs: rows.slice(0, SAMPLE_DOCS).map(({ doc }) => previewValue(doc)),
    file_stats: { total_documents: rows.length, file_size_bytes: fileSize },
  };
}
