// Database and collection administration through the driver: create, drop,
// copy, rename, clear, bulk drop and bulk copy. Routes only translate HTTP.
import { MongoServerError, type Db, type Document, type MongoClient } from "mongodb";
import { decodeWriteValue } from "./document-format.js";
import { badRequest } from "./errors.js";
import type { TaskContext } from "./tasks.js";

// An empty database does not exist on the server: a placeholder collection keeps it.
export const PLACEHOLDER_COLLECTION = "__tarnwick_placeholder__";
const COPY_BATCH = 500;

export interface SchemaField {
  type?: string;
  required?: boolean;
  description?: string;
  properties?: Record<string, SchemaField>;
  items?: SchemaField;
}

const BSON_TYPES: Record<string, string | string[]> = {
  string: "string",
  number: ["double", "int", "long", "decimal"],
  integer: ["int", "long"],
  boolean: "bool",
  object: "object",
  array: "array",
  objectId: "objectId",
  date: "date",
};

function fieldSchema(field: SchemaField): Record<string, unknown> {
  const schema: Record<string, unknown> = {};
  const bsonType = BSON_TYPES[field.type ?? "string"];
  if (bsonType) schema.bsonType = bsonType;
  if (field.description) schema.description = field.description;
  if (field.type === "object" && field.properties) Object.assign(schema, objectSchema(field.properties));
  if (field.type === "array" && field.items) schema.items = fieldSchema(field.items);
  return schema;
}

function objectSchema(fields: Record<string, SchemaField>): Record<string, unknown> {
  const properties: Record<string, unknown> = {};
  const required: string[] = [];
  for (const [name, field] of Object.entries(fields)) {
    properties[name] = fieldSchema(field);
    if (field.required) required.push(name);
  }
  return { bsonType: "object", properties, ...(required.length > 0 ? { required } : {}) };
}

/** The `$jsonSchema` validator for a map of field name to field, or null for no fields. */
export function jsonSchemaValidator(fields: Record<string, SchemaField> | undefined): Record<string, unknown> | null {
  if (!fields || Object.keys(fields).length === 0) return null;
  return { $jsonSchema: objectSchema(fields) };
}

export async function collectionNames(db: Db): Promise<string[]> {
  const list = await db.listCollections({}, { nameOnly: true }).toArray();
  return list.map((entry) => entry.name);
}

export async function databaseExists(client: MongoClient, name: string): Promise<boolean> {
  const { databases } = await client.db("admin").admin().listDatabases({ nameOnly: true });
  return databases.some((db) => db.name === name);
}

export async function createDatabase(client: MongoClient, name: string, withPlaceholder: boolean): Promise<void> {
  if (withPlaceholder) await client.db(name).createCollection(PLACEHOLDER_COLLECTION);
}

export async function dropDatabase(client: MongoClient, name: string): Promise<void> {
  await client.db(name).dropDatabase();
}

export async function createCollection(
  client: MongoClient,
  database: string,
  collection: string,
  fields: Record<string, SchemaField> | undefined,
): Promise<void> {
  const validator = jsonSchemaValidator(fields);
  const db = client.db(database);
  await db.createCollection(collection, validator ? { validator } : {});
  // The first real collection makes the placeholder unnecessary.
  if ((await collectionNames(db)).includes(PLACEHOLDER_COLLECTION) && collection !== PLACEHOLDER_COLLECTION) {
    await db.dropCollection(PLACEHOLDER_COLLECTION).catch(() => false);
  }
}

export interface ViewRequest {
  database?: unknown;
  collection?: unknown;
  view_name?: unknown;
  pipeline?: unknown;
}

const isDocument = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

// A view over the source collection; the server's refusal (a taken name, a bad stage) is the reply's text.
export async function createView(client: MongoClient, request: ViewRequest): Promise<{ success: true; message: string }> {
  const { database, collection, view_name: name, pipeline } = request;
  if (typeof database !== "string" || database === "") throw badRequest("database is required");
  if (typeof collection !== "string" || collection === "") throw badRequest("collection is required");
  if (typeof name !== "string" || name.trim() === "") throw badRequest("view_name is required");
  if (!Array.isArray(pipeline) || !pipeline.every(isDocument)) throw badRequest("pipeline must be a list of stage documents");
  try {
    await client.db(database).createCollection(name, { viewOn: collection, pipeline: pipeline.map((stage) => decodeWriteValue(stage) as Document) });
  } catch (error) {
    if (error instanceof MongoServerError) throw badRequest(error.errmsg ?? error.message, String(error.codeName ?? error.code ?? "MONGO_ERROR"));
    throw error;
  }
  return { success: true, message: `View ${name} created` };
}

export async function renameCollection(client: MongoClient, database: string, from: string, to: string): Promise<void> {
  await client.db(database).renameCollection(from, to);
}

export async function dropCollection(client: MongoClient, database: string, collection: string): Promise<void> {
  await client.db(database).dropCollection(collection);
}

export async function clearCollection(client: MongoClient, database: string, collection: string): Promise<number> {
  const result = await client.db(database).collection(collection).deleteMany({});
  return result.deletedCount;
}

async function copyCollection(
  source: MongoClient,
  sourceDb: string,
  name: string,
  dest: MongoClient,
  destDb: string,
  destName: string,
  signal: AbortSignal,
): Promise<void> {
  const from = source.db(sourceDb);
  const info = (await from.listCollections({ name }).toArray())[0] as
    | { type?: string; options?: { validator?: Record<string, unknown>; viewOn?: string; pipeline?: Record<string, unknown>[] } }
    | undefined;
  const to = dest.db(destDb);
  // A view is copied as a view over the same source name, not as its documents.
  if (info?.type === "view" && info.options?.viewOn) {
    await to.createCollection(destName, { viewOn: info.options.viewOn, pipeline: info.options.pipeline ?? [] });
    return;
  }
  await to.createCollection(destName, info?.options?.validator ? { validator: info.options.validator } : {});
  const target = to.collection(destName);
  let batch: Record<string, unknown>[] = [];
  for await (const document of from.collection(name).find({}, { promoteValues: false })) {
    if (signal.aborted) throw new Error("aborted");
    batch.push(document);
    if (batch.length >= COPY_BATCH) {
      await target.insertMany(batch, { bypassDocumentValidation: true });
      batch = [];
    }
  }
  if (batch.length > 0) await target.insertMany(batch, { bypassDocumentValidation: true });
  for (const index of await from.collection(name).indexes()) {
    if (index.name === "_id_") continue;
    const { key, name: indexName, unique } = index;
    await target.createIndex(key, { name: indexName, ...(unique ? { unique } : {}) });
  }
}

export interface CopyPlan {
  source: MongoClient;
  sourceDb: string;
  names: string[];
  dest: MongoClient;
  destDb: string;
  destNames: string[];
}

/** Copies collections one after another, reporting each. */
export function copyWork(plan: CopyPlan) {
  return async ({ signal, progress }: TaskContext) => {
    for (let i = 0; i < plan.names.length; i++) {
      const name = plan.names[i] as string;
      progress({ phase: "copying", current_collection: name, processed: i });
      await copyCollection(plan.source, plan.sourceDb, name, plan.dest, plan.destDb, plan.destNames[i] ?? name, signal);
    }
    progress({ processed: plan.names.length, phase: "completed" });
    return { database: plan.destDb, collections: plan.destNames };
  };
}

export function dropManyWork(client: MongoClient, database: string, names: string[]) {
  return async ({ signal, progress }: TaskContext) => {
    for (let i = 0; i < names.length; i++) {
      if (signal.aborted) throw new Error("aborted");
      await client.db(database).dropCollection(names[i] as string).catch((error: unknown) => {
        // a collection that is already gone is what was asked for
        if (!String((error as Error).message).includes("ns not found")) throw error;
      });
      progress({ processed: i + 1, current_collection: names[i] });
    }
    return { database, dropped: names };
  };
}

/** The destination names that already exist. */
export async function conflicts(dest: MongoClient, destDb: string, destNames: string[]): Promise<string[]> {
  const existing = new Set(await collectionNames(dest.db(destDb)));
  return destNames.filter((name) => existing.has(name));
}
