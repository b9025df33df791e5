// Copies exported documents into another collection, by one of seven ways of treating an _id
// that the destination already holds. abort_on_conflict reads every source _id before the
// first write, so a conflict leaves the destination untouched.
import { ObjectId, type AnyBulkWriteOperation, type Document, type MongoClient } from "mongodb";
import { badRequest } from "../errors.js";
import { pickFields, type DocumentSource } from "./export-source.js";
import type { ExportProgress } from "./export-files.js";

export const INSERTION_METHODS = [
  "insert_new_id_if_exists",
  "upsert",
  "skip_existing",
  "always_new_id",
  "drop_first",
  "clear_first",
  "abort_on_conflict",
] as const;
export type InsertionMethod = (typeof INSERTION_METHODS)[number];

export const ID_CONFLICT = (count: number, first: string) =>
  `Export aborted: ${count} document${count === 1 ? "" : "s"} with an existing _id in the destination (first: ${first}); nothing was written`;
export const INVALID_DESTINATION_NAME = "Invalid collection name. Avoid $, system. prefix, and keep under 120 characters.";

const BATCH = 1000;

export function insertionMethodOf(value: unknown): InsertionMethod {
  const method = value ?? "always_new_id";
  if (!INSERTION_METHODS.includes(method as InsertionMethod)) throw badRequest(`Unknown insertion method: ${String(method)}`);
  return method as InsertionMethod;
}

/** The rule the dialog applies, kept here too: a request from elsewhere gets the same answer. */
export function checkDestinationName(name: unknown): string {
  if (typeof name !== "string" || name.trim() === "" || name.includes("$") || name.startsWith("system.") || name.length > 120) {
    throw badRequest(INVALID_DESTINATION_NAME);
  }
  return name;
}

export interface CollectionTarget {
  client: MongoClient;
  database: string;
  collection: string;
  method: InsertionMethod;
  fields: string[] | null;
}

const idText = (id: unknown) => (typeof id === "object" && id !== null && "toHexString" in id ? (id as ObjectId).toHexString() : JSON.stringify(id));

async function existingIds(target: CollectionTarget, ids: unknown[]): Promise<unknown[]> {
  if (ids.length === 0) return [];
  const found = await target.client.db(target.database).collection(target.collection).find({ _id: { $in: ids } } as Document, { projection: { _id: 1 } }).toArray();
  return found.map((document) => document._id);
}

// Ids compare as the server compares them: by BSON value, read back through the driver.
const sameId = (found: unknown[]) => {
  const keys = new Set(found.map((id) => idText(id)));
  return (id: unknown) => keys.has(idText(id));
};

async function writeBatch(target: CollectionTarget, batch: Document[]): Promise<number> {
  const collection = target.client.db(target.database).collection(target.collection);
  if (batch.length === 0) return 0;
  switch (target.method) {
    case "always_new_id":
      await collection.insertMany(batch.map(({ _id, ...rest }) => rest));
      return batch.length;
    case "upsert": {
      const operations: AnyBulkWriteOperation[] = batch.map((document) =>
        document._id === undefined
          ? { insertOne: { document } }
          : { replaceOne: { filter: { _id: document._id }, replacement: document, upsert: true } },
      );
      await collection.bulkWrite(operations, { ordered: true });
      return batch.length;
    }
    case "skip_existing": {
      const taken = sameId(await existingIds(target, batch.map((d) => d._id).filter((id) => id !== undefined)));
      const fresh = batch.filter((document) => document._id === undefined || !taken(document._id));
      if (fresh.length > 0) await collection.insertMany(fresh);
      return fresh.length;
    }
    case "insert_new_id_if_exists": {
      const taken = sameId(await existingIds(target, batch.map((d) => d._id).filter((id) => id !== undefined)));
      await collection.insertMany(batch.map((document) => (document._id !== undefined && taken(document._id) ? { ...document, _id: new ObjectId() } : document)));
      return batch.length;
    }
    default:
      await collection.insertMany(batch);
      return batch.length;
  }
}

async function prepare(target: CollectionTarget, source: DocumentSource, signal: AbortSignal): Promise<void> {
  const db = target.client.db(target.database);
  if (target.method === "abort_on_conflict") {
    const ids: unknown[] = [];
    for await (const document of source.documents(signal)) {
      const id = pickFields(document, target.fields)._id;
      if (id !== undefined) ids.push(id);
    }
    let conflicts: unknown[] = [];
    for (let i = 0; i < ids.length; i += BATCH) conflicts = conflicts.concat(await existingIds(target, ids.slice(i, i + BATCH)));
    if (conflicts.length > 0) throw new Error(ID_CONFLICT(conflicts.length, idText(conflicts[0])));
  }
  if (target.method === "drop_first") {
    await db.dropCollection(target.collection).catch((error: unknown) => {
      // a destination that does not exist yet is already "dropped"
      if (!String((error as Error).message).includes("ns not found")) throw error;
    });
  }
  if (target.method === "clear_first") await db.collection(target.collection).deleteMany({});
}

/** Copies the source's documents into the destination; returns how many were written. */
export async function exportToCollection(source: DocumentSource, target: CollectionTarget, context: ExportProgress) {
  const total = await source.count();
  context.progress({ processed: 0, total, phase: "preparing" });
  await prepare(target, source, context.signal);
  context.progress({ processed: 0, phase: "writing" });
  let read = 0;
  let written = 0;
  let batch: Document[] = [];
  for await (const document of source.documents(context.signal)) {
    batch.push(pickFields(document, target.fields));
    read += 1;
    if (batch.length >= BATCH) {
      written += await writeBatch(target, batch);
      batch = [];
      context.progress({ processed: read });
    }
  }
  if (context.signal.aborted) throw new Error("aborted");
  written += await writeBatch(target, batch);
  context.progress({ processed: read, total: read, phase: "completed" });
  return {
    database: target.database,
    collection: target.collection,
    insertion_method: target.method,
    documents: read,
    written,
    skipped: read - written,
  };
}
