import { EJSON, ObjectId } from "bson";
import { MongoBulkWriteError, type AnyBulkWriteOperation, type Collection, type Document } from "mongodb";
import type { TaskContext } from "../tasks.js";
import type { Row } from "./formats.js";
import { convert, describe, isForcedType } from "./values.js";

// An import writes in batches after everything that can fail on the file's side has been
// checked: every row converted to its forced types, every _id fixed (rows without one get an
// ObjectId now, so a retried batch cannot insert a row twice) and every row's write chosen
// from the ids that already exist:
// - override replaces the existing document with that _id;
// - skip keeps the existing one;
// - create_new gives a clashing row a new ObjectId;
// - merge $sets the row's fields on the existing one.
// A row the server refuses (a unique index) is left out and named in the warnings; cancelling
// stops between batches.
export const IMPORT_MODES = ["override", "skip", "create_new", "merge"] as const;
export type ImportMode = (typeof IMPORT_MODES)[number];

export const DEFAULT_BATCH_SIZE = 1000;
export const WARNED_REASONS = 5;
const ID_LOOKUP_CHUNK = 1000;
const BATCH_ATTEMPTS = 3;
const DUPLICATE_KEY = 11000;

export interface ImportJob {
  collection: Collection<Document>;
  rows: readonly Row[];
  mode: ImportMode;
  typeConversions?: Record<string, string>;
  fieldRenames?: Record<string, string>;
  batchSize?: number;
}

type Prepared = { ok: true; rows: Row[] } | { ok: false; error: string };

/** The rows in their forced types and new names; the first value a type cannot take fails them all. */
export function prepareRows(rows: readonly Row[], conversions: Record<string, string> = {}, renames: Record<string, string> = {}): Prepared {
  const forced = Object.entries(conversions).filter(([, type]) => isForcedType(type)) as [string, Parameters<typeof convert>[1]][];
  const renamed = Object.entries(renames).filter(([from, to]) => typeof to === "string" && to !== "" && to !== from);
  const out: Row[] = [];
  for (const { where, doc: source } of rows) {
    const doc: Record<string, unknown> = { ...source };
    for (const [field, type] of forced) {
      if (!(field in doc)) continue;
      const converted = convert(doc[field], type);
      if (!converted.ok) return { ok: false, error: `${where}: The value ${describe(doc[field])} of "${field}" is not a valid ${type}` };
      doc[field] = converted.value;
    }
    for (const [from, to] of renamed) {
      if (!(from in doc)) continue;
      doc[to] = doc[from];
      delete doc[from];
    }
    out.push({ where, doc });
  }
  return { ok: true, rows: out };
}

type Write = { where: string; id: unknown; kind: "insert" | "replace" | "set" | "skip"; doc: Record<string, unknown> };

const idKey = (id: unknown) => EJSON.stringify({ id }, { relaxed: false });

async function existingIds(collection: Collection<Document>, ids: unknown[]): Promise<Set<string>> {
  const found = new Set<string>();
  for (let i = 0; i < ids.length; i += ID_LOOKUP_CHUNK) {
    const chunk = ids.slice(i, i + ID_LOOKUP_CHUNK);
    const docs = await collection.find({ _id: { $in: chunk } } as Document, { projection: { _id: 1 } }).toArray();
    for (const doc of docs) found.add(idKey(doc._id));
  }
  return found;
}

/** Each row's write, decided before anything is written. */
export async function planWrites(collection: Collection<Document>, rows: readonly Row[], mode: ImportMode): Promise<Write[]> {
  const known = await existingIds(
    collection,
    rows.filter(({ doc }) => doc._id !== undefined).map(({ doc }) => doc._id),
  );
  return rows.map(({ where, doc: source }) => {
    const doc = { ...source };
    if (doc._id === undefined) {
      doc._id = new ObjectId();
      return { where, id: doc._id, kind: "insert", doc };
    }
    const key = idKey(doc._id);
    if (!known.has(key)) {
      known.add(key);
      return { where, id: doc._id, kind: "insert", doc };
    }
    switch (mode) {
      case "override":
        return { where, id: doc._id, kind: "replace", doc };
      case "skip":
        return { where, id: doc._id, kind: "skip", doc };
      case "create_new":
        doc._id = new ObjectId();
        return { where, id: doc._id, kind: "insert", doc };
      case "merge": {
        const { _id, ...fields } = doc;
        return { where, id: _id, kind: Object.keys(fields).length === 0 ? "skip" : "set", doc };
      }
    }
  });
}

function operation(write: Write): AnyBulkWriteOperation<Document> {
  const { _id, ...fields } = write.doc;
  switch (write.kind) {
    case "replace":
      return { replaceOne: { filter: { _id } as Document, replacement: fields, upsert: true } };
    case "set":
      return { updateOne: { filter: { _id } as Document, update: { $set: fields }, upsert: true } };
    default:
      return { insertOne: { document: write.doc } };
  }
}

// One bulk write never holds one _id twice, so the file's order decides between its own duplicates.
function splitByRepeatedIds(writes: Write[]): Write[][] {
  const groups: Write[][] = [];
  let current: Write[] = [];
  let ids = new Set<string>();
  for (const write of writes) {
    const key = idKey(write.id);
    if (ids.has(key)) {
      groups.push(current);
      current = [];
      ids = new Set();
    }
    ids.add(key);
    current.push(write);
  }
  if (current.length > 0) groups.push(current);
  return groups;
}

export interface BatchOutcome {
  written: number;
  failures: { where: string; reason: string }[];
}

export type BulkWriter = (collection: Collection<Document>, ops: AnyBulkWriteOperation<Document>[]) => Promise<unknown>;

const bulkWrite: BulkWriter = (collection, ops) => collection.bulkWrite(ops, { ordered: false });

/**
 * Writes one group. A failure that is not the server refusing rows (a lost connection) retries
 * the group; on a retry, an insert refused for its duplicate _id was written by the attempt
 * before (every id inserted here was absent when the import began), so it counts as written.
 */
export async function writeGroup(collection: Collection<Document>, writes: Write[], write: BulkWriter = bulkWrite): Promise<BatchOutcome> {
  const ops = writes.map(operation);
  for (let attempt = 1; ; attempt++) {
    try {
      await write(collection, ops);
      return { written: writes.length, failures: [] };
    } catch (error) {
      if (!(error instanceof MongoBulkWriteError)) {
        if (attempt < BATCH_ATTEMPTS) continue;
        throw error;
      }
      const refused = Array.isArray(error.writeErrors) ? error.writeErrors : [error.writeErrors];
      const failures: BatchOutcome["failures"] = [];
      let ownDuplicates = 0;
      for (const writeError of refused) {
        const failed = writes[writeError.index] as Write;
        if (attempt > 1 && writeError.code === DUPLICATE_KEY && failed.kind === "insert") {
          const there = await collection.findOne({ _id: failed.id } as Document, { projection: { _id: 1 } });
          if (there) {
            ownDuplicates++;
            continue;
          }
        }
        failures.push({ where: failed.where, reason: writeError.errmsg ?? `write error ${writeError.code}` });
      }
      const errors = refused.length;
      return { written: writes.length - errors + ownDuplicates, failures };
    }
  }
}

export const NOTHING_IMPORTED = "No documents were imported";

export function importWork(job: ImportJob, writer?: BulkWriter) {
  return async ({ signal, progress }: TaskContext): Promise<Record<string, unknown>> => {
    const prepared = prepareRows(job.rows, job.typeConversions, job.fieldRenames);
    if (!prepared.ok) throw new Error(prepared.error);
    const total = prepared.rows.length;
    const writes = await planWrites(job.collection, prepared.rows, job.mode);
    const batchSize = job.batchSize && job.batchSize > 0 ? Math.floor(job.batchSize) : DEFAULT_BATCH_SIZE;
    let processed = 0;
    let written = 0;
    let skipped = 0;
    let writeErrors = 0;
    const warnings: string[] = [];
    const report = () =>
      progress({
        phase: "importing",
        processed,
        total,
        processed_documents: written,
        total_documents: total,
        write_errors: writeErrors,
        skipped,
        ...(warnings.length > 0 ? { warnings: [...warnings] } : {}),
      });
    report();
    for (let start = 0; start < writes.length; start += batchSize) {
      if (signal.aborted) return { written };
      const batch = writes.slice(start, start + batchSize);
      const toWrite = batch.filter((w) => w.kind !== "skip");
      skipped += batch.length - toWrite.length;
      for (const group of splitByRepeatedIds(toWrite)) {
        const outcome = await writeGroup(job.collection, group, writer);
        written += outcome.written;
        writeErrors += outcome.failures.length;
        skipped += outcome.failures.length;
        for (const failure of outcome.failures) {
          if (warnings.length < WARNED_REASONS) warnings.push(`${failure.where}: ${failure.reason}`);
        }
      }
      processed += batch.length;
      report();
    }
    if (writeErrors > 0 && written === 0) throw new Error(`${NOTHING_IMPORTED}: ${warnings[0] ?? ""}`);
    return {
      database: job.collection.dbName,
      collection: job.collection.collectionName,
      written,
      skipped,
      write_errors: writeErrors,
    };
  };
}
