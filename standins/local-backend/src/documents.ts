// Single documents and batches of them, through the driver. A document id arrives as text, so it
// is looked up as every typed value it can stand for; an id that names two documents is refused
// before anything is written, so no write ever lands on a document the user did not mean.
import { MongoServerError, ObjectId, type Collection, type Document, type MongoClient } from "mongodb";
import { decodeWriteValue, toEditingValue, toResultValue, type Json } from "./document-format.js";
import { HttpError, badRequest, notFound } from "./errors.js";

export const DOCUMENT_NOT_FOUND = "Document not found";
export const AMBIGUOUS_ID = (id: string) => `Document id "${id}" matches more than one document; nothing was changed`;

const readOptions = { promoteValues: false } as const;

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The values a document id given as text may stand for: an ObjectId, the text, a number, Extended JSON. */
export function idCandidates(id: unknown): unknown[] {
  if (typeof id !== "string") return [decodeWriteValue(id)];
  const candidates: unknown[] = [id];
  if (/^[0-9a-fA-F]{24}$/.test(id)) candidates.unshift(new ObjectId(id));
  if (/^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/.test(id.trim()) && Number.isFinite(Number(id))) candidates.push(Number(id));
  if (id.trim().startsWith("{")) {
    try {
      candidates.push(decodeWriteValue(JSON.parse(id)));
    } catch {
      // Not JSON: the text itself still counts.
    }
  }
  return candidates;
}

function collectionOf(client: MongoClient, database: string, collection: string): Collection {
  return client.db(database).collection(collection);
}

const idText = (id: unknown) => (typeof id === "string" ? id : JSON.stringify(id));

/** The `_id` of the one document the id stands for; null when none, refused when several. */
async function resolveId(collection: Collection, id: unknown): Promise<unknown | null> {
  const found = await collection.find({ _id: { $in: idCandidates(id) } } as Document, { ...readOptions, projection: { _id: 1 }, limit: 2 }).toArray();
  if (found.length > 1) throw new HttpError(409, AMBIGUOUS_ID(idText(id)), "AMBIGUOUS_DOCUMENT_ID");
  return found.length === 1 ? found[0]!._id : null;
}

async function existing(collection: Collection, id: unknown): Promise<unknown> {
  const resolved = await resolveId(collection, id);
  if (resolved === null) throw notFound(DOCUMENT_NOT_FOUND);
  return resolved;
}

async function reread(collection: Collection, id: unknown): Promise<Document> {
  const document = await collection.findOne({ _id: id } as Document, readOptions);
  if (!document) throw notFound(DOCUMENT_NOT_FOUND);
  return document;
}

function writableDocument(body: unknown): Document {
  if (!isPlainObject(body)) throw badRequest("The document must be an object");
  const decoded = decodeWriteValue(body);
  if (!isPlainObject(decoded)) throw badRequest("The document must be an object");
  return decoded as Document;
}

// Refusals of the server (a duplicate key, a failed validation) reach the user as its own text.
async function refusedAsBadRequest<T>(work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (error) {
    if (error instanceof MongoServerError) throw badRequest(error.errmsg ?? error.message, String(error.codeName ?? error.code ?? "MONGO_ERROR"));
    throw error;
  }
}

export interface Target {
  client: MongoClient;
  database: string;
  collection: string;
}

export async function getDocument({ client, database, collection }: Target, id: string, forEditing: boolean): Promise<{ document: Json; editing_document?: Json }> {
  const coll = collectionOf(client, database, collection);
  const document = await reread(coll, await existing(coll, id));
  return forEditing ? { document: toResultValue(document), editing_document: toEditingValue(document) } : { document: toResultValue(document) };
}

export async function addDocument({ client, database, collection }: Target, body: unknown): Promise<{ document: Json }> {
  const coll = collectionOf(client, database, collection);
  const document = writableDocument(body);
  const { insertedId } = await refusedAsBadRequest(() => coll.insertOne(document));
  return { document: toResultValue(await reread(coll, insertedId)) };
}

export async function replaceDocument({ client, database, collection }: Target, id: string, body: unknown): Promise<{ document: Json }> {
  const coll = collectionOf(client, database, collection);
  const document = writableDocument(body);
  delete document._id;
  const resolved = await existing(coll, id);
  await refusedAsBadRequest(() => coll.replaceOne({ _id: resolved } as Document, document));
  return { document: toResultValue(await reread(coll, resolved)) };
}

export async function deleteDocument({ client, database, collection }: Target, id: string): Promise<{ deleted_count: number }> {
  const coll = collectionOf(client, database, collection);
  const resolved = await existing(coll, id);
  const { deletedCount } = await coll.deleteOne({ _id: resolved } as Document);
  return { deleted_count: deletedCount };
}

export async function updateField({ client, database, collection }: Target, id: string, body: unknown): Promise<{ document: Json; updated_field: string }> {
  const change = isPlainObject(body) ? body : {};
  const field = change.field;
  if (typeof field !== "string" || field === "" || field.startsWith("$") || field.split(".").some((part) => part === "")) throw badRequest("field must be a field path");
  if (field === "_id" || field.startsWith("_id.")) throw badRequest("The _id field cannot be changed");
  if (!("value" in change)) throw badRequest("value is required");
  const coll = collectionOf(client, database, collection);
  const resolved = await existing(coll, id);
  await refusedAsBadRequest(() => coll.updateOne({ _id: resolved } as Document, { $set: { [field]: decodeWriteValue(change.value) } }));
  return { document: toResultValue(await reread(coll, resolved)), updated_field: field };
}

export async function deleteDocuments({ client, database, collection }: Target, body: unknown): Promise<{ deleted_count: number }> {
  const ids = isPlainObject(body) ? body.document_ids : undefined;
  if (!Array.isArray(ids) || ids.length === 0) throw badRequest("document_ids must be a non-empty list");
  const coll = collectionOf(client, database, collection);
  // Every id is resolved before anything is deleted: one ambiguous id refuses the whole batch.
  const resolved: unknown[] = [];
  for (const id of ids) {
    const found = await resolveId(coll, id);
    if (found !== null) resolved.push(found);
  }
  if (resolved.length === 0) return { deleted_count: 0 };
  const { deletedCount } = await coll.deleteMany({ _id: { $in: resolved } } as Document);
  return { deleted_count: deletedCount };
}

interface UpdateEntry {
  document_id?: unknown;
  update?: unknown;
  upsert?: unknown;
}

export interface BatchUpdateReply {
  matched_count: number;
  modified_count: number;
  upserted_count: number;
  upserted_ids: Json[];
  errors: Array<{ document_id: Json; error: string }>;
}

function updateDocumentOf(update: unknown): Document {
  if (!isPlainObject(update) || Object.keys(update).length === 0 || !Object.keys(update).every((key) => key.startsWith("$"))) {
    throw badRequest("update must be an update document of operators such as $set");
  }
  return decodeWriteValue(update) as Document;
}

export async function updateDocuments({ client, database, collection }: Target, body: unknown): Promise<BatchUpdateReply> {
  const updates = isPlainObject(body) ? body.updates : undefined;
  if (!Array.isArray(updates) || updates.length === 0) throw badRequest("updates must be a non-empty list");
  const coll = collectionOf(client, database, collection);
  const reply: BatchUpdateReply = { matched_count: 0, modified_count: 0, upserted_count: 0, upserted_ids: [], errors: [] };
  for (const entry of updates as UpdateEntry[]) {
    const documentId = (entry?.document_id ?? null) as Json;
    try {
      const update = updateDocumentOf(entry?.update);
      const resolved = await resolveId(coll, entry?.document_id);
      if (resolved === null && entry?.upsert !== true) continue;
      const filter = { _id: resolved ?? idCandidates(entry.document_id)[0] } as Document;
      const result = await refusedAsBadRequest(() => coll.updateOne(filter, update, { upsert: entry.upsert === true }));
      reply.matched_count += result.matchedCount;
      reply.modified_count += result.modifiedCount;
      reply.upserted_count += result.upsertedCount;
      if (result.upsertedId !== null && result.upsertedId !== undefined) reply.upserted_ids.push(toResultValue(result.upsertedId));
    } catch (error) {
      if (!(error instanceof HttpError)) throw error;
      reply.errors.push({ document_id: documentId, error: error.message });
    }
  }
  return reply;
}
