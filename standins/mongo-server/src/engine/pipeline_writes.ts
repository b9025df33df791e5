// The writes at the end of a pipeline: $out replaces a collection, $merge folds results into one.
import type { Document } from "bson";
import { canonicalKey, isPlainObject } from "../bson/values.js";
import { fail } from "../errors.js";
import { duplicateKeyError } from "./indexes.js";
import { Collection, type Catalog } from "./catalog.js";
import { pathValues } from "./paths.js";
import { applyUpdate } from "./writes.js";

function target(into: unknown, db: string): { db: string; coll: string } {
  if (typeof into === "string") return { db, coll: into };
  if (isPlainObject(into) && typeof into.coll === "string") return { db: typeof into.db === "string" ? into.db : db, coll: into.coll };
  fail("FailedToParse", "$merge 'into' field must be either a string or an object");
}

export function runOut(catalog: Catalog, db: string, spec: unknown, docs: Document[]): void {
  const t = target(spec, db);
  if (catalog.view(t.db, t.coll)) fail("CommandNotSupportedOnView", `Namespace ${t.db}.${t.coll} is a view, not a collection`);
  const existing = catalog.collection(t.db, t.coll);
  // Built aside and swapped in, so that a failure leaves the old collection as it was.
  const fresh = new Collection(t.db, t.coll, existing?.options ?? {});
  for (const idx of existing?.indexes ?? []) fresh.createIndex(idx.spec);
  for (const doc of docs) fresh.insert(doc);
  catalog.ensureDatabase(t.db).collections.set(t.coll, fresh);
  catalog.changed(t.db);
}

export function runMerge(catalog: Catalog, db: string, spec: Document, docs: Document[]): void {
  const t = target(isPlainObject(spec) ? spec.into : spec, db);
  const on = spec.on === undefined ? ["_id"] : Array.isArray(spec.on) ? spec.on.map(String) : [String(spec.on)];
  const whenMatched = spec.whenMatched ?? "merge";
  const whenNotMatched = spec.whenNotMatched ?? "insert";
  const coll = catalog.writable(t.db, t.coll);
  const keyOf = (doc: Document) => on.map((f) => canonicalKey(pathValues(doc, f.split("."))[0] ?? null)).join("|");
  // The target's documents by their key, looked up once rather than scanned for every result.
  const byKey = new Map<string, Document>();
  for (const d of coll.all()) if (!byKey.has(keyOf(d))) byKey.set(keyOf(d), d);
  const replace = (old: Document, next: Document) => {
    coll.replace(old, next);
    byKey.set(keyOf(old), coll.docs.get(canonicalKey(old._id)) ?? next);
  };
  try {
    for (const doc of docs) {
      const key = keyOf(doc);
      const match = byKey.get(key);
      if (!match) {
        if (whenNotMatched === "insert") byKey.set(key, coll.insert(doc));
        else if (whenNotMatched === "fail") fail("MergeStageNoMatchingDocument", "$merge could not find a matching document in the target collection for at least one document in the source collection");
        continue;
      }
      if (whenMatched === "keepExisting") continue;
      if (whenMatched === "fail") throw duplicateKeyError(coll.ns, "_id_", { _id: 1 }, { _id: match._id });
      if (whenMatched === "replace") replace(match, { ...doc, _id: match._id });
      else if (whenMatched === "merge") replace(match, { ...match, ...doc, _id: match._id });
      else if (Array.isArray(whenMatched)) replace(match, applyUpdate(match, { q: {}, u: whenMatched }, false));
      else fail("BadValue", `Enumeration value '${String(whenMatched)}' for field 'whenMatched' is not a valid value.`);
    }
  } finally {
    catalog.changed(t.db);
  }
}
