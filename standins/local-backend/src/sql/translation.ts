// What a SQL statement becomes: query data for the driver, never text that is run.
import type { Document } from "mongodb";

export type SqlOperation =
  | { operation: "FIND"; collection: string; filter: Document; projection: Document; sort: Document; skip: number; limit: number }
  | { operation: "AGGREGATE"; collection: string; pipeline: Document[] }
  | { operation: "COUNT_DOCUMENTS"; collection: string; filter: Document }
  | { operation: "INSERT"; collection: string; documents: Document[] }
  | { operation: "UPDATE"; collection: string; filter: Document; update: Document }
  | { operation: "DELETE"; collection: string; filter: Document };

export interface Translation {
  database: string;
  query: SqlOperation;
  description: string;
}

/** A statement this translator cannot turn into a query; the message names what was refused. */
export class SqlTranslationError extends Error {}

export const unsupported = (what: string) => new SqlTranslationError(`Unsupported SQL: ${what}`);
