// The query a data source is made from, as the planning requests carry it: the analyse request
// sends its find query and pipeline as Base64 of percent-encoded JSON, the plan forms send them
// as plain JSON inside `query_metadata`.
import { badRequest } from "../errors.js";
import type { ExportOperation } from "../exports/export-source.js";

export const BAD_ENCODED_QUERY = "query and pipeline must be Base64 of URI-encoded JSON";

type Json = Record<string, unknown>;
const object = (value: unknown): Json | undefined => (typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : undefined);

/** An encoded parameter's JSON value; a missing or empty one is undefined. */
export function decodeQueryParam(value: unknown): unknown {
  if (value === undefined || value === null || value === "") return undefined;
  if (typeof value !== "string") throw badRequest(BAD_ENCODED_QUERY);
  try {
    return JSON.parse(decodeURIComponent(Buffer.from(value, "base64").toString("utf8")));
  } catch {
    throw badRequest(BAD_ENCODED_QUERY);
  }
}

const count = (value: unknown) => (typeof value === "number" && Number.isInteger(value) && value > 0 ? value : 0);

/** A find query {filter, projection, sort, limit, skip} or a pipeline as the export reader takes them. */
export function planOperation(database: unknown, collection: unknown, queryType: unknown, query: unknown, pipeline: unknown): ExportOperation {
  if (queryType === "aggregate") return { operation: "AGGREGATE", database, collection, pipeline: Array.isArray(pipeline) ? pipeline : [] };
  if (queryType !== undefined && queryType !== "find") throw badRequest(`Unsupported query_type: ${String(queryType)}`);
  const find = object(query) ?? {};
  return {
    operation: "FIND",
    database,
    collection,
    query: object(find.filter) ?? {},
    project: object(find.projection) ?? undefined,
    sort: object(find.sort) ?? undefined,
    limit: count(find.limit),
    skip: count(find.skip),
  };
}
