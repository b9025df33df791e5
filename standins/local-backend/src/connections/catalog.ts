// What the explorer reads of an open connection: database and collection names, a collection's
// statistics and its indexes, through the driver.
import { BSON, type Document, type MongoClient } from "mongodb";
import { HttpError } from "../errors.js";

export async function driverCall<T>(work: () => Promise<T>): Promise<T> {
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

/** An index key, field by field in the index's order. */
export type IndexKey = [field: string, kind: number | string][];

export interface IndexInfo {
  name: string;
  key_pattern: IndexKey;
  unique: boolean;
  sparse: boolean;
  background: boolean;
  expireAfterSeconds: number | null;
}

const utf8 = new TextDecoder();

// The key's names in the order the server holds them: the decoded object would list
// integer-like names ("0", "1") first, so they are read from the raw definition.
function keyOrderOf(raw: Uint8Array): string[] {
  const nameOf = ([, offset, length]: readonly number[]) => utf8.decode(raw.subarray(offset!, offset! + length!));
  const key = [...BSON.onDemand.parseToElements(raw)].find((element) => nameOf(element) === "key" && element[0] === 3);
  return key ? [...BSON.onDemand.parseToElements(raw, key[3])].map(nameOf) : [];
}

export function listIndexInfo(client: MongoClient, database: string, collection: string): Promise<IndexInfo[]> {
  return driverCall(async () => {
    const raw = (await client.db(database).collection(collection).listIndexes({ raw: true }).toArray()) as unknown as Uint8Array[];
    return raw.map((bytes) => {
      const index = BSON.deserialize(bytes) as Document;
      const key = (index.key ?? {}) as Document;
      return {
        name: String(index.name),
        key_pattern: keyOrderOf(bytes).map((field): [string, number | string] => [field, typeof key[field] === "string" ? key[field] : numberOf(key[field])]),
        unique: index.unique === true,
        sparse: index.sparse === true,
        background: index.background === true,
        expireAfterSeconds: index.expireAfterSeconds === undefined ? null : numberOf(index.expireAfterSeconds),
      };
    });
  });
}

export interface IndexStatsRow {
  name: string;
  type: string;
  properties: string;
  size: string;
  usage: string;
}

// The kind of an index by its key: the special kinds by their value, else one or more fields.
export function indexType(key: Record<string, unknown>): string {
  const values = Object.values(key);
  if (values.includes("text")) return "text";
  if (values.includes("2dsphere")) return "2dsphere";
  if (values.includes("hashed")) return "hashed";
  return values.length > 1 ? "compound" : "single field";
}

export function indexProperties(index: Document): string {
  const properties: string[] = [];
  if (index.unique === true) properties.push("unique");
  if (index.sparse === true) properties.push("sparse");
  if (index.expireAfterSeconds !== undefined) properties.push(`TTL ${numberOf(index.expireAfterSeconds)}s`);
  if (index.partialFilterExpression) properties.push("partial");
  if (index.hidden === true) properties.push("hidden");
  return properties.join(", ");
}

// $indexStats is not answered by every server (or every user); usage is then unknown.
async function indexUsage(client: MongoClient, database: string, collection: string): Promise<Map<string, string> | null> {
  try {
    const rows = await client.db(database).collection(collection).aggregate([{ $indexStats: {} }]).toArray();
    return new Map(
      rows.map((row) => {
        const ops = numberOf(row.accesses?.ops);
        const since = row.accesses?.since instanceof Date ? row.accesses.since.toISOString().slice(0, 10) : null;
        return [String(row.name), `${ops} ops${since ? ` since ${since}` : ""}`];
      }),
    );
  } catch {
    return null;
  }
}

export const UNKNOWN_USAGE = "N/A";

export function listIndexStats(client: MongoClient, database: string, collection: string, includeUsage: boolean): Promise<IndexStatsRow[]> {
  return driverCall(async () => {
    const db = client.db(database);
    const indexes = await db.collection(collection).listIndexes().toArray();
    const stats: Document = await db.command({ collStats: collection });
    const sizes: Document = stats.indexSizes ?? {};
    const usage = includeUsage ? await indexUsage(client, database, collection) : null;
    return indexes.map((index) => {
      const name = String(index.name);
      return {
        name,
        type: indexType(index.key ?? {}),
        properties: indexProperties(index),
        size: formatBytes(numberOf(sizes[name])),
        usage: usage?.get(name) ?? UNKNOWN_USAGE,
      };
    });
  });
}

export interface IndexRequest {
  keys?: unknown;
  name?: unknown;
  unique?: unknown;
  sparse?: unknown;
  background?: unknown;
  expireAfterSeconds?: unknown;
}

const KEY_KINDS = new Set<unknown>([1, -1, "text", "2dsphere", "hashed"]);

// Keys come as a list of [field, kind] pairs, which keeps their order through JSON; an
// object is taken too, in the order JSON.parse gives it.
function keyPairs(keys: unknown): [string, unknown][] | null {
  if (Array.isArray(keys)) {
    const pairs = keys.filter((pair): pair is [string, unknown] => Array.isArray(pair) && pair.length === 2 && typeof pair[0] === "string");
    return pairs.length === keys.length ? pairs : null;
  }
  return keys && typeof keys === "object" ? Object.entries(keys) : null;
}

/** The driver's index description of a create request, keys in the order sent. */
export function indexDescription(body: IndexRequest): { key: Map<string, 1 | -1 | "text" | "2dsphere" | "hashed">; options: Document } {
  const pairs = keyPairs(body.keys);
  if (!pairs || pairs.length === 0) throw new HttpError(400, "keys must name at least one field");
  for (const [field, kind] of pairs) {
    if (field.trim() === "") throw new HttpError(400, "Index fields must have a name");
    if (!KEY_KINDS.has(kind)) throw new HttpError(400, `Unsupported index type for ${field}: ${JSON.stringify(kind)}`);
  }
  const options: Document = {};
  if (typeof body.name === "string" && body.name !== "") options.name = body.name;
  for (const flag of ["unique", "sparse", "background"] as const) if (body[flag] === true) options[flag] = true;
  if (body.expireAfterSeconds !== undefined && body.expireAfterSeconds !== null) {
    const ttl = body.expireAfterSeconds;
    if (typeof ttl !== "number" || !Number.isInteger(ttl) || ttl < 0) throw new HttpError(400, "expireAfterSeconds must be a whole number of seconds");
    options.expireAfterSeconds = ttl;
  }
  return { key: new Map(pairs as [string, 1 | -1 | "text" | "2dsphere" | "hashed"][]), options };
}

export function createIndex(client: MongoClient, database: string, collection: string, body: IndexRequest): Promise<{ status: string; name: string }> {
  const { key, options } = indexDescription(body);
  return driverCall(async () => {
    const name = await client.db(database).collection(collection).createIndex(key, options);
    return { status: "success", name };
  });
}

export function dropIndex(client: MongoClient, database: string, collection: string, name: string): Promise<{ status: string; name: string }> {
  return driverCall(async () => {
    if (name === "_id_") throw new HttpError(400, "The _id_ index cannot be dropped");
    await client.db(database).collection(collection).dropIndex(name);
    return { status: "success", name };
  });
}
