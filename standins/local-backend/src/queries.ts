// Find and aggregate runs page by page, counts and sampled field names, through the driver.
// Paging: a page starts at skip + (page - 1) x pageLimit and never passes the user's limit
// (0 = none); "end" is page max(1, ceil(total / pageLimit)); a pipeline that writes ($out,
// $merge) runs once, unpaged.
import { MongoServerError, type Document, type MongoClient } from "mongodb";
import { decodeWriteValue, queryReply, type QueryReply } from "./document-format.js";
import { badRequest } from "./errors.js";

export const DEFAULT_PAGE_LIMIT = 50;
/** The most documents one page may ask for: a page is held whole in memory, twice (read and encoded). */
export const MAX_PAGE_LIMIT = 1000;
export const PAGE_LIMIT_TOO_LARGE = `pageLimit must be at most ${MAX_PAGE_LIMIT}`;

export interface RunRequest {
  database?: unknown;
  collection?: unknown;
  operation?: unknown;
  filter?: unknown;
  projection?: unknown;
  sort?: unknown;
  skip?: unknown;
  limit?: unknown;
  pipeline?: unknown;
  pageLimit?: unknown;
  page?: unknown;
  position?: unknown;
}

export interface RunReply extends Partial<QueryReply> {
  result: QueryReply["result"];
  execution_time: number;
  error?: { message: string; code: string | number | null };
}

const wholeNumber = (value: unknown, fallback: number, min = 0): number => {
  const number = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof number === "number" && Number.isInteger(number) && number >= min ? number : fallback;
};

const asDocument = (value: unknown, what: string): Document => {
  if (value === undefined || value === null) return {};
  if (typeof value !== "object" || Array.isArray(value)) throw badRequest(`${what} must be an object`);
  return decodeWriteValue(value) as Document;
};

const isEmpty = (document: Document) => Object.keys(document).length === 0;

function target(client: MongoClient, request: RunRequest) {
  if (typeof request.database !== "string" || request.database === "") throw badRequest("database is required");
  if (typeof request.collection !== "string" || request.collection === "") throw badRequest("collection is required");
  return client.db(request.database).collection(request.collection);
}

function pipelineOf(request: RunRequest): Document[] {
  if (!Array.isArray(request.pipeline)) throw badRequest("pipeline must be a list");
  return request.pipeline.map((stage) => asDocument(stage, "a pipeline stage"));
}

const WRITING_STAGES = ["$out", "$merge"];
const writesOut = (pipeline: Document[]) => {
  const last = pipeline.at(-1);
  return last !== undefined && WRITING_STAGES.some((stage) => stage in last);
};

interface Paging {
  skip: number;
  limit: number;
  pageLimit: number;
  page: number;
}

function pageStart({ skip, pageLimit, page }: Paging): number {
  return skip + (page - 1) * pageLimit;
}

// How many documents this page may hold without passing the user's limit.
function pageSize(paging: Paging): number {
  if (paging.limit === 0) return paging.pageLimit;
  return Math.max(0, Math.min(paging.pageLimit, paging.skip + paging.limit - pageStart(paging)));
}

const readOptions = { promoteValues: false } as const;

async function countMatching(client: MongoClient, request: RunRequest, paging: Pick<Paging, "skip" | "limit">): Promise<number> {
  const collection = target(client, request);
  if (request.operation === "AGGREGATE") {
    const [row] = await collection.aggregate([...pipelineOf(request), { $count: "n" }]).toArray();
    const total = Math.max(0, Number(row?.n ?? 0) - paging.skip);
    return paging.limit > 0 ? Math.min(total, paging.limit) : total;
  }
  const options = { ...(paging.skip > 0 ? { skip: paging.skip } : {}), ...(paging.limit > 0 ? { limit: paging.limit } : {}) };
  return collection.countDocuments(asDocument(request.filter, "filter"), options);
}

// The product's backend hands on the driver's text, which ends with the server's whole reply
// after ", full error: "; the front-end shows the part before it and keeps the rest under Details.
function errorOf(error: unknown): RunReply["error"] | null {
  if (!(error instanceof MongoServerError)) return null;
  const summary = error.errmsg ?? error.message;
  return { message: `${summary}, full error: ${JSON.stringify(error.errorResponse)}`, code: error.codeName ?? error.code ?? null };
}

export async function runQuery(client: MongoClient, request: RunRequest, includeTotal: boolean): Promise<RunReply> {
  const started = performance.now();
  const seconds = () => (performance.now() - started) / 1000;
  const operation = request.operation ?? "FIND";
  if (operation !== "FIND" && operation !== "AGGREGATE") throw badRequest(`Unsupported operation: ${String(operation)}`);
  const collection = target(client, request);
  const isAggregate = operation === "AGGREGATE";
  const paging: Paging = {
    skip: isAggregate ? 0 : wholeNumber(request.skip, 0),
    limit: isAggregate ? 0 : wholeNumber(request.limit, 0),
    pageLimit: wholeNumber(request.pageLimit, DEFAULT_PAGE_LIMIT, 1),
    page: wholeNumber(request.page, 1, 1),
  };
  if (paging.pageLimit > MAX_PAGE_LIMIT) {
    return { result: [], execution_time: seconds(), error: { message: PAGE_LIMIT_TOO_LARGE, code: "PAGE_LIMIT_TOO_LARGE" } };
  }
  const position = request.position === "start" || request.position === "end" ? request.position : null;
  try {
    const pipeline = isAggregate ? pipelineOf(request) : [];
    if (isAggregate && writesOut(pipeline)) {
      const written = await collection.aggregate(pipeline, readOptions).toArray();
      return { ...queryReply(written, 0, false), execution_time: seconds() };
    }
    let totalCount: number | undefined;
    if (position === "end" || includeTotal) totalCount = await countMatching(client, { ...request, operation }, paging);
    if (position === "start") paging.page = 1;
    if (position === "end") paging.page = Math.max(1, Math.ceil((totalCount ?? 0) / paging.pageLimit));

    const start = pageStart(paging);
    const size = pageSize(paging);
    let documents: Document[] = [];
    if (size > 0) {
      // One document more than the page tells whether another page follows, unless the
      // user's limit ends at this page.
      const limitEndsHere = paging.limit > 0 && start + size >= paging.skip + paging.limit;
      const ask = limitEndsHere ? size : size + 1;
      documents = isAggregate
        ? await collection.aggregate([...pipeline, { $skip: start }, { $limit: ask }], readOptions).toArray()
        : await collection
            .find(asDocument(request.filter, "filter"), {
              ...readOptions,
              ...(isEmpty(asDocument(request.projection, "projection")) ? {} : { projection: asDocument(request.projection, "projection") }),
              ...(isEmpty(asDocument(request.sort, "sort")) ? {} : { sort: asDocument(request.sort, "sort") }),
              skip: start,
              limit: ask,
            })
            .toArray();
    }
    const hasNext = documents.length > size;
    const page = documents.slice(0, size);
    const reply = queryReply(page, start, hasNext);
    const marker = reply.result.at(-1) as { _metadata: Record<string, unknown> };
    if (position) marker._metadata.position = position;
    if (totalCount !== undefined) marker._metadata.totalCount = totalCount;
    return { ...reply, execution_time: seconds() };
  } catch (error) {
    const refused = errorOf(error);
    if (!refused) throw error;
    return { result: [], execution_time: seconds(), error: refused };
  }
}

export interface CountRequest extends RunRequest {}

export async function countQuery(client: MongoClient, request: CountRequest): Promise<{ count: number }> {
  const operation = request.operation ?? "FIND";
  if (operation !== "FIND" && operation !== "AGGREGATE") throw badRequest(`Unsupported operation: ${String(operation)}`);
  const paging = { skip: wholeNumber(request.skip, 0), limit: wholeNumber(request.limit, 0) };
  return { count: await countMatching(client, { ...request, operation }, paging) };
}

// Field names of a sample, nested documents as dotted names, in first-seen order.
export async function sampleFieldNames(client: MongoClient, database: string, collectionName: string, sampleSize: number): Promise<string[]> {
  const sample = await client.db(database).collection(collectionName).aggregate([{ $sample: { size: sampleSize } }]).toArray();
  return fieldNamesOf(sample);
}

/** Field names of documents, nested documents as dotted names, in first-seen order. */
export function fieldNamesOf(documents: readonly Document[]): string[] {
  const names = new Set<string>();
  const visit = (document: Document, prefix: string) => {
    for (const [key, value] of Object.entries(document)) {
      const name = prefix + key;
      names.add(name);
      const isNested = typeof value === "object" && value !== null && !Array.isArray(value) && !("_bsontype" in value) && !(value instanceof Date);
      if (isNested) visit(value as Document, `${name}.`);
    }
  };
  documents.forEach((document) => visit(document, ""));
  return [...names];
}
