// What the AI assistant may send about a collection: its size, each field's types, optional
// statistics and trimmed samples, and for pipelines the references between the chosen
// collections (the schema analyzer's rule). Built from data only: the connection record, its
// address and its credentials never enter it.
import { EJSON } from "bson";
import type { Document, MongoClient } from "mongodb";
import { driverCall } from "./connections/catalog.js";
import { inferSchema, type SchemaField } from "./schema-inference.js";

export const SAMPLE_SIZE = 50;
const SAMPLES_SENT = 5;

export interface ContextOptions {
  excludeValues: boolean;
  includeStatistics: boolean;
  trimValues: boolean;
  maxStringLength: number;
  maxArrayItems: number;
  queryIntents: string[];
}

export interface FieldContext {
  name: string;
  types: string[];
  is_array: boolean;
  statistics?: Record<string, unknown>;
}

export interface CollectionContext {
  database_name: string;
  collection_name: string;
  total_documents_in_collection: number;
  sample_size: number;
  fields: FieldContext[];
  sample_documents?: unknown[];
}

/** Long strings cut to `maxString` characters (with "…"), arrays to `maxItems`, at any depth. */
export function trimValue(value: unknown, maxString: number, maxItems: number): unknown {
  if (typeof value === "string") return value.length > maxString ? `${value.slice(0, maxString)}…` : value;
  if (Array.isArray(value)) return value.slice(0, maxItems).map((item) => trimValue(item, maxString, maxItems));
  if (value !== null && typeof value === "object") {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, trimValue(item, maxString, maxItems)]));
  }
  return value;
}

const plain = (document: Document): unknown => EJSON.serialize(document, { relaxed: true });

// Summaries of one top-level field over the sample: how often it is present and, for numbers,
// dates and strings, the bounds and the number of distinct values.
function statisticsOf(name: string, documents: Document[], options: ContextOptions): Record<string, unknown> {
  const values = documents.map((document) => document[name]).filter((value) => value !== undefined);
  const present = values.filter((value) => value !== null);
  const stats: Record<string, unknown> = { present_count: present.length, null_count: values.length - present.length };
  const numbers = present.filter((value): value is number => typeof value === "number");
  if (numbers.length) Object.assign(stats, { min: Math.min(...numbers), max: Math.max(...numbers) });
  const dates = present.filter((value): value is Date => value instanceof Date).map((value) => value.getTime());
  if (dates.length) Object.assign(stats, { min: new Date(Math.min(...dates)).toISOString(), max: new Date(Math.max(...dates)).toISOString() });
  const strings = present.filter((value): value is string => typeof value === "string");
  if (strings.length) {
    stats.unique_count = new Set(strings).size;
    const cut = (text: string) => (options.trimValues ? (trimValue(text, options.maxStringLength, options.maxArrayItems) as string) : text);
    stats.min = cut(strings.reduce((a, b) => (b < a ? b : a)));
    stats.max = cut(strings.reduce((a, b) => (b > a ? b : a)));
  }
  return stats;
}

function fieldContext(field: SchemaField, documents: Document[], options: ContextOptions): FieldContext {
  const entry: FieldContext = { name: field.name, types: field.type.split(" | "), is_array: field.isArray };
  if (options.includeStatistics) entry.statistics = statisticsOf(field.name, documents, options);
  return entry;
}

export interface Relation {
  field: string;
  collection: string;
  foreign_field: string;
  type: string;
}

export interface SampledCollection {
  name: string;
  total: number;
  documents: Document[];
}

export function sampleCollections(client: MongoClient, database: string, collections: string[]): Promise<SampledCollection[]> {
  return driverCall(async () => {
    const db = client.db(database);
    return Promise.all(
      collections.map(async (name) => ({
        name,
        total: await db.collection(name).countDocuments(),
        documents: await db.collection(name).find({}).sort({ _id: 1 }).limit(SAMPLE_SIZE).toArray(),
      })),
    );
  });
}

/** One context per collection, and the references found between them. */
export function buildContexts(database: string, sampled: SampledCollection[], options: ContextOptions): { collections: CollectionContext[]; relations: Map<string, Relation[]> } {
  const model = inferSchema(new Map(sampled.map((entry) => [entry.name, entry.documents])));
  const relations = new Map<string, Relation[]>();
  for (const relation of model.relations) {
    const list = relations.get(relation.fromTableId) ?? [];
    list.push({ field: relation.fromFieldId.slice(relation.fromTableId.length + 1), collection: relation.toTableId, foreign_field: "_id", type: relation.type });
    relations.set(relation.fromTableId, list);
  }
  const collections = sampled.map((entry) => {
    const table = model.tables.find((candidate) => candidate.tableName === entry.name);
    const context: CollectionContext = {
      database_name: database,
      collection_name: entry.name,
      total_documents_in_collection: entry.total,
      sample_size: entry.documents.length,
      fields: (table?.fields ?? []).map((field) => fieldContext(field, entry.documents, options)),
    };
    if (!options.excludeValues) {
      const samples = entry.documents.slice(0, SAMPLES_SENT).map(plain);
      context.sample_documents = options.trimValues ? samples.map((sample) => trimValue(sample, options.maxStringLength, options.maxArrayItems)) : samples;
    }
    return context;
  });
  return { collections, relations };
}
