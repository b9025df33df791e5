// Where exported documents come from: a find or an aggregation run through the driver, or the
// documents a shell tab's last run captured. Documents are read with promoteValues off, so
// Int32, Int64 and doubles stay apart all the way into the file.
import type { Document, MongoClient } from "mongodb";
import { decodeWriteValue, toResultValue, type Json } from "../document-format.js";
import { badRequest } from "../errors.js";
import { countQuery, fieldNamesOf } from "../queries.js";

export const WRITING_PIPELINE = "Pipelines with $out or $merge write to a collection and cannot be exported";
const SAMPLE_COUNT = 5;
const FIELD_SAMPLE = 100;

/** A find or an aggregation as the export requests carry it. */
export interface ExportOperation {
  operation?: unknown;
  type?: unknown;
  database?: unknown;
  collection?: unknown;
  query?: unknown;
  sort?: unknown;
  skip?: unknown;
  limit?: unknown;
  project?: unknown;
  pipeline?: unknown;
}

export interface DocumentSource {
  /** How many documents the export will write. */
  count(): Promise<number>;
  /** The documents, in order; stops early when the signal fires. */
  documents(signal?: AbortSignal): AsyncIterable<Document>;
}

export interface ExportPlan {
  schema: { fields: string[] };
  counts: { estimated: number; filtered: number };
  samples: Json[];
}

const text = (value: unknown, what: string) => {
  if (typeof value !== "string" || value === "") throw badRequest(`${what} is required`);
  return value;
};

const whole = (value: unknown) => (typeof value === "number" && Number.isInteger(value) && value > 0 ? value : 0);

function asDocument(value: unknown, what: string): Document {
  if (value === undefined || value === null) return {};
  if (typeof value !== "object" || Array.isArray(value)) throw badRequest(`${what} must be an object`);
  return decodeWriteValue(value) as Document;
}

// No pipeline is the empty one (the client leaves an empty list out), which matches every document.
function pipelineOf(value: unknown): Document[] {
  if (value === undefined) return [];
  if (!Array.isArray(value)) throw badRequest("pipeline must be a list");
  const pipeline = value.map((stage) => asDocument(stage, "a pipeline stage"));
  if (pipeline.some((stage) => "$out" in stage || "$merge" in stage)) throw badRequest(WRITING_PIPELINE);
  return pipeline;
}

const readOptions = { promoteValues: false } as const;

/** The documents of a find or an aggregation on one of the caller's connections. */
export function querySource(client: MongoClient, request: ExportOperation, fallback: { database?: unknown; collection?: unknown } = {}): DocumentSource {
  const database = text(request.database ?? fallback.database, "database");
  const collectionName = text(request.collection ?? fallback.collection, "collection");
  const collection = client.db(database).collection(collectionName);
  const operation = request.operation ?? "FIND";
  if (operation === "AGGREGATE") {
    const pipeline = pipelineOf(request.pipeline);
    return {
      count: async () => (await countQuery(client, { operation, database, collection: collectionName, pipeline: request.pipeline ?? [] })).count,
      documents: (signal) => stopping(collection.aggregate(pipeline, readOptions), signal),
    };
  }
  if (operation !== "FIND" && operation !== "FIND_ONE") throw badRequest(`Unsupported operation: ${String(operation)}`);
  const filter = asDocument(request.query, "query");
  const sort = asDocument(request.sort, "sort");
  const projection = asDocument(request.project, "project");
  const skip = whole(request.skip);
  const limit = operation === "FIND_ONE" ? 1 : whole(request.limit);
  return {
    count: async () => (await countQuery(client, { operation: "FIND", database, collection: collectionName, filter: request.query, skip, limit })).count,
    documents: (signal) =>
      stopping(
        collection.find(filter, {
          ...readOptions,
          ...(Object.keys(sort).length > 0 ? { sort } : {}),
          ...(Object.keys(projection).length > 0 ? { projection } : {}),
          ...(skip > 0 ? { skip } : {}),
          ...(limit > 0 ? { limit } : {}),
        }),
        signal,
      ),
  };
}

/** Documents already in memory (a shell tab's captured result). */
export function listSource(documents: readonly Document[]): DocumentSource {
  return {
    count: async () => documents.length,
    documents: (signal) => stopping(documents, signal),
  };
}

async function* stopping(documents: AsyncIterable<Document> | Iterable<Document>, signal?: AbortSignal): AsyncIterable<Document> {
  for await (const document of documents) {
    if (signal?.aborted) return;
    yield document;
  }
}

/** The plan the export dialogs show: field names of the first documents, counts and a few samples. */
export async function planOf(source: DocumentSource, estimated: number): Promise<ExportPlan> {
  const firstDocuments: Document[] = [];
  for await (const document of source.documents()) {
    firstDocuments.push(document);
    if (firstDocuments.length >= FIELD_SAMPLE) break;
  }
  return {
    schema: { fields: fieldNamesOf(firstDocuments) },
    counts: { estimated, filtered: await source.count() },
    samples: firstDocuments.slice(0, SAMPLE_COUNT).map((document) => toResultValue(document)),
  };
}

/** The document with only the chosen fields; a chosen field takes its whole value, nested ones included. */
export function pickFields(document: Document, fields: readonly string[] | null): Document {
  if (fields === null) return document;
  const chosen = new Set(fields);
  const picked: Document = {};
  for (const path of fields) {
    const parts = path.split(".");
    if (parts.slice(1).some((_, i) => chosen.has(parts.slice(0, i + 1).join(".")))) continue;
    const value = valueAt(document, path);
    if (value === undefined) continue;
    let into = picked;
    for (const part of parts.slice(0, -1)) {
      if (!isNested(into[part])) into[part] = {};
      into = into[part] as Document;
    }
    into[parts.at(-1) as string] = value;
  }
  return picked;
}

/** The value at a dotted path, or undefined. */
export function valueAt(document: Document, path: string): unknown {
  let value: unknown = document;
  for (const part of path.split(".")) value = isNested(value) ? value[part] : undefined;
  return value;
}

export function isNested(value: unknown): value is Document {
  return (
    typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date) &&
    (value as { _bsontype?: unknown })._bsontype === undefined
  );
}

/** The chosen fields of a request; none chosen means every field. */
export function fieldsOf(value: unknown): string[] | null {
  if (value === undefined || value === null) return null;
  if (!Array.isArray(value) || !value.every((field) => typeof field === "string" && field !== "")) {
    throw badRequest("fields must be a list of field names");
  }
  return value.length === 0 ? null : (value as string[]);
}
