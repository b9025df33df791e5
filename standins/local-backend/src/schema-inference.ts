// A database's schema from a sample of each collection: merged field trees and the references
// between collections. Deterministic for a given sample: ids are derived from names, fields keep
// first-seen order, tables and relations are sorted by name.
import type { Document, MongoClient, ObjectId } from "mongodb";
import { driverCall } from "./connections/catalog.js";

export interface SchemaField {
  id: string;
  name: string;
  type: string;
  isArray: boolean;
  NN: boolean;
  PK: boolean;
  FK: boolean;
  children: SchemaField[];
}

export interface SchemaTable {
  id: string;
  tableName: string;
  fields: SchemaField[];
}

export interface SchemaRelation {
  id: string;
  fromTableId: string;
  fromFieldId: string;
  toTableId: string;
  toFieldId: string;
  type: string;
}

export interface SchemaModel {
  tables: SchemaTable[];
  relations: SchemaRelation[];
}

export const MANY_TO_ONE = "many-to-one";

// What the sample showed of one field path.
interface FieldTally {
  name: string;
  types: string[];
  isArray: boolean;
  presentNonNull: number;
  children: Map<string, FieldTally>;
  objectIds: Set<string>;
}

function bsonTypeOf(value: unknown): string {
  if (value === null || value === undefined) return "null";
  if (value instanceof Date) return "date";
  if (typeof value === "string") return "string";
  if (typeof value === "boolean") return "bool";
  if (typeof value === "number") return Number.isInteger(value) ? "int" : "double";
  if (typeof value === "bigint") return "long";
  if (typeof value === "object" && "_bsontype" in value) {
    const kind = String((value as { _bsontype: unknown })._bsontype);
    const names: Record<string, string> = {
      ObjectId: "objectId",
      Int32: "int",
      Double: "double",
      Long: "long",
      Decimal128: "decimal",
      Binary: "binData",
      Timestamp: "timestamp",
      BSONRegExp: "regex",
      Code: "javascript",
      MinKey: "minKey",
      MaxKey: "maxKey",
      BSONSymbol: "symbol",
    };
    return names[kind] ?? kind.toLowerCase();
  }
  if (value instanceof RegExp) return "regex";
  if (Array.isArray(value)) return "array";
  return "object";
}

const isPlainObject = (value: unknown): value is Document => bsonTypeOf(value) === "object";

function newTally(name: string): FieldTally {
  return { name, types: [], isArray: false, presentNonNull: 0, children: new Map(), objectIds: new Set() };
}

function addType(tally: FieldTally, type: string) {
  if (!tally.types.includes(type)) tally.types.push(type);
}

// One value of a field: arrays count by their elements' types, objects by their members.
function tallyValue(tally: FieldTally, value: unknown, inArray: boolean): void {
  const type = bsonTypeOf(value);
  if (type === "array") {
    tally.isArray = true;
    const items = value as unknown[];
    if (items.length === 0) addType(tally, "array");
    for (const item of items) tallyValue(tally, item, true);
    return;
  }
  if (type === "null" && inArray) return;
  addType(tally, type);
  if (type === "objectId") tally.objectIds.add((value as ObjectId).toHexString());
  if (isPlainObject(value)) tallyDocument(tally.children, value);
}

function tallyDocument(fields: Map<string, FieldTally>, document: Document): void {
  for (const [name, value] of Object.entries(document)) {
    let tally = fields.get(name);
    if (!tally) {
      tally = newTally(name);
      fields.set(name, tally);
    }
    if (value !== null && value !== undefined) tally.presentNonNull += 1;
    tallyValue(tally, value, false);
  }
}

interface BuiltTable {
  table: SchemaTable;
  ids: Set<string>;
  // path -> the tally and its field, for reference detection
  topLevel: Map<string, { tally: FieldTally; field: SchemaField }>;
}

function buildFields(tableId: string, fields: Map<string, FieldTally>, parentPath: string, seen: number): SchemaField[] {
  return [...fields.values()].map((tally) => {
    const path = parentPath ? `${parentPath}.${tally.name}` : tally.name;
    const nonNullTypes = tally.types.filter((type) => type !== "null" || tally.types.length === 1);
    return {
      id: `${tableId}.${path}`,
      name: tally.name,
      type: nonNullTypes.join(" | ") || "unknown",
      isArray: tally.isArray,
      NN: seen > 0 && tally.presentNonNull === seen,
      PK: parentPath === "" && tally.name === "_id",
      FK: false,
      children: buildFields(tableId, tally.children, path, tally.presentNonNull),
    };
  });
}

/** The collection names a field such as `customer_id` or `customerId` may point at. */
export function referencedNames(field: string): string[] {
  const match = /^(.+?)(?:_id|Id)$/.exec(field);
  if (!match || field === "_id") return [];
  const base = match[1];
  return [base, `${base}s`];
}

export function inferSchema(samples: ReadonlyMap<string, Document[]>): SchemaModel {
  const built = new Map<string, BuiltTable>();
  for (const name of [...samples.keys()].sort()) {
    const documents = samples.get(name) ?? [];
    const fields = new Map<string, FieldTally>();
    for (const document of documents) tallyDocument(fields, document);
    const table: SchemaTable = { id: name, tableName: name, fields: buildFields(name, fields, "", documents.length) };
    const ids = fields.get("_id")?.objectIds ?? new Set<string>();
    const topLevel = new Map(table.fields.map((field) => [field.name, { tally: fields.get(field.name)!, field }]));
    built.set(name, { table, ids, topLevel });
  }

  const relations: SchemaRelation[] = [];
  for (const [name, from] of built) {
    for (const [fieldName, { tally, field }] of from.topLevel) {
      if (tally.objectIds.size === 0) continue;
      const target = referencedNames(fieldName)
        .map((candidate) => built.get(candidate))
        .find((to) => to !== undefined && to.ids.size > 0 && [...tally.objectIds].every((id) => to.ids.has(id)));
      if (!target || target.table.id === name) continue;
      field.FK = true;
      relations.push({
        id: `${from.table.id}.${fieldName}->${target.table.id}._id`,
        fromTableId: from.table.id,
        fromFieldId: field.id,
        toTableId: target.table.id,
        toFieldId: `${target.table.id}._id`,
        type: MANY_TO_ONE,
      });
    }
  }
  relations.sort((a, b) => a.id.localeCompare(b.id));
  return { tables: [...built.values()].map((entry) => entry.table), relations };
}

const readOptions = { promoteValues: false } as const;

/** Samples `size` documents of every collection (views left out) and infers the model. */
export function sampleDatabase(client: MongoClient, database: string, size: number): Promise<SchemaModel> {
  return driverCall(async () => {
    const db = client.db(database);
    const collections = await db.listCollections({}, { nameOnly: false }).toArray();
    const samples = new Map<string, Document[]>();
    for (const entry of collections) {
      if (entry.type === "view" || entry.name.startsWith("system.")) continue;
      samples.set(entry.name, await db.collection(entry.name).aggregate([{ $sample: { size } }, { $sort: { _id: 1 } }], readOptions).toArray());
    }
    return inferSchema(samples);
  });
}

/** The last model per connection, database and sample size, until a forced refresh. */
export class SchemaCache {
  private readonly models = new Map<string, SchemaModel>();

  async get(key: string, force: boolean, compute: () => Promise<SchemaModel>): Promise<SchemaModel> {
    const cached = this.models.get(key);
    if (cached && !force) return cached;
    const model = await compute();
    this.models.set(key, model);
    return model;
  }
}
