// Runs a translated statement through the driver. Results page like the find and aggregate runs
// (a trailing _metadata item); a refused statement or server error is a value, {success: false}.
import { MongoServerError, type Document, type MongoClient } from "mongodb";
import { toResultValue } from "../document-format.js";
import { runQuery } from "../queries.js";
import { SqlTranslationError, type Translation } from "./translation.js";
import { shellCommand } from "./shell-command.js";
import { translateSql } from "./translate.js";

export interface SqlRequest {
  sql_query?: unknown;
  database?: unknown;
  page?: unknown;
  pageLimit?: unknown;
}

export const NO_SQL = "sql_query is required";
export const NO_DATABASE = "database is required";
export const COUNT_ONLY_SELECT = "Only SELECT statements can be counted";

export function readRequest(body: SqlRequest | undefined): { sql: string; database: string } {
  const sql = typeof body?.sql_query === "string" ? body.sql_query : "";
  const database = typeof body?.database === "string" ? body.database : "";
  if (sql.trim() === "") throw new SqlTranslationError(NO_SQL);
  if (database === "") throw new SqlTranslationError(NO_DATABASE);
  return { sql, database };
}

export function translationReply(sql: string, translation: Translation) {
  const { query } = translation;
  const paging = query.operation === "FIND" ? { skip: query.skip || null, limit: query.limit || null } : { skip: null, limit: null };
  return {
    original_sql: sql,
    mongodb_shell_command: shellCommand(query),
    translated_mongodb: { ...query, database: translation.database, ...paging },
    explanation: { description: translation.description },
  };
}

const failure = (message: string, operation?: string) => ({ success: false, ...(operation ? { operation } : {}), error: { message }, message });

const messageOf = (error: unknown) =>
  error instanceof MongoServerError ? (error.errmsg ?? error.message) : error instanceof SqlTranslationError ? error.message : null;

export async function executeSql(client: MongoClient, body: SqlRequest) {
  const started = performance.now();
  const seconds = () => (performance.now() - started) / 1000;
  let translation: Translation;
  try {
    const { sql, database } = readRequest(body);
    translation = translateSql(sql, database);
  } catch (error) {
    const message = messageOf(error);
    if (message === null) throw error;
    return failure(message);
  }
  const { query, database } = translation;
  const collection = client.db(database).collection(query.collection);
  const paging = { page: body.page, pageLimit: body.pageLimit };
  try {
    switch (query.operation) {
      case "FIND":
      case "AGGREGATE": {
        const request =
          query.operation === "FIND"
            ? { database, collection: query.collection, operation: "FIND", filter: query.filter, projection: query.projection, sort: query.sort, skip: query.skip, limit: query.limit, ...paging }
            : { database, collection: query.collection, operation: "AGGREGATE", pipeline: query.pipeline, ...paging };
        const reply = await runQuery(client, request, false);
        if (reply.error) return failure(reply.error.message, query.operation);
        return { success: true, operation: query.operation, ...reply, execution_time: seconds() };
      }
      case "COUNT_DOCUMENTS":
        return { success: true, operation: query.operation, result: { count: await collection.countDocuments(query.filter) }, execution_time: seconds() };
      case "INSERT": {
        const written = await collection.insertMany(query.documents as Document[]);
        return writeSummary(query.operation, { acknowledged: written.acknowledged, insertedCount: written.insertedCount, insertedIds: Object.values(written.insertedIds) }, seconds);
      }
      case "UPDATE": {
        const written = await collection.updateMany(query.filter, query.update);
        return writeSummary(query.operation, { acknowledged: written.acknowledged, matchedCount: written.matchedCount, modifiedCount: written.modifiedCount }, seconds);
      }
      case "DELETE": {
        const written = await collection.deleteMany(query.filter);
        return writeSummary(query.operation, { acknowledged: written.acknowledged, deletedCount: written.deletedCount }, seconds);
      }
    }
  } catch (error) {
    const message = messageOf(error);
    if (message === null) throw error;
    return failure(message, query.operation);
  }
}

function writeSummary(operation: string, summary: Document, seconds: () => number) {
  return { success: true, operation, result: [toResultValue(summary)], execution_time: seconds() };
}

/** How many rows the statement gives in all, for the result viewer's count. */
export async function countSql(client: MongoClient, body: SqlRequest): Promise<{ count: number }> {
  const { sql, database } = readRequest(body);
  const { query } = translateSql(sql, database);
  const collection = client.db(database).collection(query.collection);
  switch (query.operation) {
    case "FIND": {
      const options = { ...(query.skip > 0 ? { skip: query.skip } : {}), ...(query.limit > 0 ? { limit: query.limit } : {}) };
      return { count: await collection.countDocuments(query.filter, options) };
    }
    case "AGGREGATE": {
      const [row] = await collection.aggregate([...query.pipeline, { $count: "n" }]).toArray();
      return { count: Number(row?.n ?? 0) };
    }
    case "COUNT_DOCUMENTS":
      return { count: 1 };
    default:
      throw new SqlTranslationError(COUNT_ONLY_SELECT);
  }
}
