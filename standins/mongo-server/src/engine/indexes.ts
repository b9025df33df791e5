// Index definitions and the unique constraint they enforce.
import type { Document } from "bson";
import { inSentOrder, orderedEntries } from "../bson/key_order.js";
import { canonicalKey } from "../bson/values.js";
import { fail, ErrorCodes, MongoError } from "../errors.js";
import { formatValue } from "./format_value.js";
import type { IndexSpec } from "./index_definition.js";
import { pathValues } from "./paths.js";
import { compileFilter, type Matcher } from "./query.js";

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
  // Every index: each value of its first field → the canonical _ids of the documents holding it, for lookups.
  private readonly firstValues = new Map<string, { value: unknown; ids: Set<string> }>();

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
    if (this.unique) for (const { key } of this.keysOf(doc)) this.entries.set(key, id);
    this.addValues(doc, id);
  }

  addValues(doc: Document, id: string): void {
    for (const value of this.firstFieldValues(doc)) {
      const key = canonicalKey(value);
      let entry = this.firstValues.get(key);
      if (!entry) this.firstValues.set(key, (entry = { value, ids: new Set() }));
      entry.ids.add(id);
    }
  }

  remove(doc: Document, id: string): void {
    if (this.unique) for (const { key } of this.keysOf(doc)) if (this.entries.get(key) === id) this.entries.delete(key);
    for (const value of this.firstFieldValues(doc)) {
      const key = canonicalKey(value);
      const entry = this.firstValues.get(key);
      entry?.ids.delete(id);
      if (entry && entry.ids.size === 0) this.firstValues.delete(key);
    }
  }

  private firstFieldValues(doc: Document): unknown[] {
    const seen = new Map<string, unknown>();
    for (const { value } of this.keysOf(doc)) seen.set(canonicalKey(value[this.fields[0]]), value[this.fields[0]]);
    return [...seen.values()];
  }

  // The documents whose first field holds a value the scan takes; with points, found by key alone.
  lookup(accepts: (value: unknown) => boolean, points?: unknown[]): { ids: Set<string>; keysExamined: number } {
    const ids = new Set<string>();
    let keysExamined = 0;
    const entries = points ? points.map((p) => this.firstValues.get(canonicalKey(p))) : [...this.firstValues.values()];
    for (const entry of entries) {
      if (!entry || !accepts(entry.value)) continue;
      keysExamined += entry.ids.size;
      for (const id of entry.ids) ids.add(id);
    }
    return { ids, keysExamined };
  }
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
  return Object.values(spec.key).includes("text") ? asTextIndex(out) : out;
}

// A text index as the server keeps it: its text fields become _fts and _ftsx, their weights listed beside.
function asTextIndex(spec: IndexSpec): IndexSpec {
  const key: Document = {};
  const weights: Document = {};
  let placed = false;
  for (const [field, kind] of Object.entries(spec.key)) {
    if (kind === "text") {
      if (field !== "_fts") weights[field] = 1;
      if (!placed) Object.assign(key, { _fts: "text", _ftsx: 1 });
      placed = true;
    } else if (field !== "_fts" && field !== "_ftsx") key[field] = kind;
  }
  if (spec.weights !== undefined && (typeof spec.weights !== "object" || spec.weights === null)) fail("TypeMismatch", "text index option 'weights' must be an object");
  Object.assign(weights, spec.weights ?? {});
  return {
    ...spec, key, weights, default_language: spec.default_language ?? "english",
    language_override: spec.language_override ?? "language", textIndexVersion: 3,
  };
}
