// Index definitions and the unique constraint they enforce.
import type { Document } from "bson";
import { inSentOrder, orderedEntries } from "../bson/key_order.js";
import { canonicalKey } from "../bson/values.js";
import { fail, ErrorCodes, MongoError } from "../errors.js";
import { compileFilter, pathValues, type Matcher } from "./query.js";

export interface IndexSpec extends Document {
  v: number;
  key: Document;
  name: string;
  unique?: boolean;
  sparse?: boolean;
  partialFilterExpression?: Document;
}

export const ID_INDEX: IndexSpec = { v: 2, key: { _id: 1 }, name: "_id_" };

/** The definition as it goes out on the wire or to disk, its key in the order it was created with. */
export function encodableIndexSpec(spec: IndexSpec): Document {
  return { ...spec, key: inSentOrder(spec.key) };
}

export function defaultIndexName(key: Document): string {
  return orderedEntries(key).map(([k, v]) => `${k}_${v}`).join("_");
}

interface KeyEntry {
  key: string;
  value: Document;
}

export class Index {
  readonly spec: IndexSpec;
  private readonly fields: string[];
  private readonly partial: Matcher | undefined;
  // Unique indexes only: index key → the canonical _id of the document holding it.
  readonly entries = new Map<string, string>();

  constructor(spec: IndexSpec) {
    this.spec = spec;
    this.fields = orderedEntries(spec.key).map(([field]) => field);
    this.partial = spec.partialFilterExpression ? compileFilter(spec.partialFilterExpression) : undefined;
  }

  get unique(): boolean {
    return this.spec.unique === true;
  }

  // The keys a document contributes; none when sparse or partial leave it out.
  keysOf(doc: Document): KeyEntry[] {
    if (this.partial && !this.partial(doc)) return [];
    const perField = this.fields.map((f) => {
      const vals = pathValues(doc, f.split(".")).flatMap((v) => (Array.isArray(v) ? (v.length ? v : [undefined]) : [v]));
      return vals.length ? vals : [undefined];
    });
    if (this.spec.sparse && perField.every((vals) => vals.length === 1 && vals[0] === undefined)) return [];
    let combos: unknown[][] = [[]];
    for (const vals of perField) combos = combos.flatMap((c) => vals.map((v) => [...c, v]));
    const seen = new Set<string>();
    const out: KeyEntry[] = [];
    for (const combo of combos) {
      const key = combo.map(canonicalKey).join("|");
      if (seen.has(key)) continue;
      seen.add(key);
      const value: Document = {};
      this.fields.forEach((f, i) => (value[f] = combo[i] === undefined ? null : combo[i]));
      out.push({ key, value });
    }
    return out;
  }

  duplicateError(ns: string, value: Document): MongoError {
    return duplicateKeyError(ns, this.spec.name, this.spec.key, value);
  }

  // Throws 11000 if the document would collide with another one.
  check(ns: string, doc: Document, selfId: string): void {
    if (!this.unique) return;
    for (const { key, value } of this.keysOf(doc)) {
      const holder = this.entries.get(key);
      if (holder !== undefined && holder !== selfId) throw this.duplicateError(ns, value);
    }
  }

  add(doc: Document, id: string): void {
    if (!this.unique) return;
    for (const { key } of this.keysOf(doc)) this.entries.set(key, id);
  }

  remove(doc: Document, id: string): void {
    if (!this.unique) return;
    for (const { key } of this.keysOf(doc)) if (this.entries.get(key) === id) this.entries.delete(key);
  }
}

export function formatValue(v: unknown): string {
  if (typeof v === "string") return JSON.stringify(v);
  if (v === null || v === undefined) return "null";
  if (v instanceof Date) return `new Date(${v.getTime()})`;
  if (Array.isArray(v)) return `[ ${v.map(formatValue).join(", ")} ]`;
  const name = (v as object).constructor?.name;
  if (name === "ObjectId") return `ObjectId('${String(v)}')`;
  if (name === "Object") {
    return `{ ${Object.entries(v as object).map(([k, x]) => `${k}: ${formatValue(x)}`).join(", ")} }`;
  }
  return String(v);
}

export function duplicateKeyError(ns: string, indexName: string, keyPattern: Document, keyValue: Document): MongoError {
  const shown = Object.entries(keyValue).map(([k, v]) => `${k}: ${formatValue(v)}`).join(", ");
  return new MongoError(
    ErrorCodes.DuplicateKey,
    `E11000 duplicate key error collection: ${ns} index: ${indexName} dup key: { ${shown} }`,
    { keyPattern, keyValue },
  );
}

export function validateIndexSpec(spec: Document): IndexSpec {
  if (!spec.key || typeof spec.key !== "object" || Object.keys(spec.key).length === 0) {
    fail("BadValue", "Index key pattern must be a non-empty object");
  }
  const name = typeof spec.name === "string" ? spec.name : defaultIndexName(spec.key);
  const out: IndexSpec = { v: 2, key: spec.key, name };
  for (const [k, v] of Object.entries(spec)) if (k !== "key" && k !== "name" && k !== "v" && k !== "ns") out[k] = v;
  return out;
}
