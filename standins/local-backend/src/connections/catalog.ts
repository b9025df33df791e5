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

const UNITS = ["B", "KB", "MB", "GB", "TB"];

/** Bytes as the statistics card shows them: "0 B", "1.5 KB", "12.3 MB". */
export function formatBytes(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${value} B` : `${value.toFixed(value >= 100 ? 0 : 1)} ${UNITS[unit]}`;
}

/** A collection's statistics under the card's own field names; sizes as text, `Indexes` the index count. */
export function collectionDetails(
  client: MongoClient,
  database: string,
  collection: string,
  now: () => Date = () => new Date(),
): Promise<Record<string, unknown>> {
  return driverCall(async () => {
    const stats: Document = await client.db(database).command({ collStats: collection });
    return {
      Collection: collection,
      Count: numberOf(stats.count),
      Size: formatBytes(numberOf(stats.size)),
      "Storage Size": formatBytes(numberOf(stats.storageSize)),
      Indexes: numberOf(stats.nindexes),
      "Total Index Size": formatBytes(numberOf(stats.totalIndexSize)),
      "Stats Fetched": now().toISOString(),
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
