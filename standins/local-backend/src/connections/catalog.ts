// What the explorer reads of an open connection: database and collection names, a collection's
// statistics and its indexes, through the driver.
import type { Document, MongoClient } from "mongodb";
import { HttpError } from "../errors.js";

async function driverCall<T>(work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (error) {
    if (error instanceof HttpError) throw error;
    const message = error instanceof Error ? error.message : String(error);
    throw new HttpError(500, message || "The database call failed");
  }
}

export function listDatabaseNames(client: MongoClient): Promise<string[]> {
  return driverCall(async () => {
    const reply = await client.db("admin").admin().listDatabases({ nameOnly: true });
    return reply.databases.map((entry) => entry.name);
  });
}

export function listCollectionNames(client: MongoClient, database: string): Promise<string[]> {
  return driverCall(async () => {
    const list = await client.db(database).listCollections({}, { nameOnly: true }).toArray();
    return list.map((entry) => entry.name).sort((a, b) => a.localeCompare(b));
  });
}

const numberOf = (value: unknown): number => {
  if (typeof value === "number") return value;
  if (value && typeof value === "object" && "toNumber" in value && typeof value.toNumber === "function") return value.toNumber();
  return Number(value ?? 0);
};

/** The collection's statistics as the details view shows them; `Indexes` is the index count. */
export function collectionDetails(client: MongoClient, database: string, collection: string): Promise<Record<string, unknown>> {
  return driverCall(async () => {
    const stats: Document = await client.db(database).command({ collStats: collection });
    return {
      Namespace: stats.ns ?? `${database}.${collection}`,
      Documents: numberOf(stats.count),
      "Average Document Size": numberOf(stats.avgObjSize),
      "Total Size": numberOf(stats.size),
      "Storage Size": numberOf(stats.storageSize),
      Indexes: numberOf(stats.nindexes),
      "Total Index Size": numberOf(stats.totalIndexSize),
      Capped: stats.capped === true,
    };
  });
}

export interface IndexInfo {
  name: string;
  key_pattern: Record<string, unknown>;
  unique: boolean;
  sparse: boolean;
  background: boolean;
  expireAfterSeconds: number | null;
}

export function listIndexInfo(client: MongoClient, database: string, collection: string): Promise<IndexInfo[]> {
  return driverCall(async () => {
    const indexes = await client.db(database).collection(collection).listIndexes().toArray();
    return indexes.map((index) => ({
      name: String(index.name),
      key_pattern: Object.fromEntries(Object.entries(index.key ?? {}).map(([field, kind]) => [field, typeof kind === "string" ? kind : numberOf(kind)])),
      unique: index.unique === true,
      sparse: index.sparse === true,
      background: index.background === true,
      expireAfterSeconds: index.expireAfterSeconds === undefined ? null : numberOf(index.expireAfterSeconds),
    }));
  });
}
