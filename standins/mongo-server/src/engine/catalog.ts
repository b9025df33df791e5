// Databases, collections and views, and every write that changes them; indexes are kept on each write path.
import { ObjectId, UUID, type Document } from "bson";
import { canonicalKey, isPlainObject } from "../bson/values.js";
import { MAX_STORED_DEPTH, nestingExceeds } from "../bson/depth.js";
import { fail, MongoError } from "../errors.js";
import type { IndexSpec } from "./index_definition.js";
import { duplicateKeyError, ID_INDEX, Index, validateIndexSpec } from "./indexes.js";
import { compileFilter, runPipeline } from "./query.js";
import { compileTextSearch, takeText, textIndexOf } from "./text.js";
import { checkIdForStorage } from "./checks.js";
import { choosePlan, type Plan } from "./planner.js";
import type { GeoIndexField } from "./geo.js";

// A filter on _id alone, by a value that is no operator, is answered from the _id index.
export function isIdQuery(filter: Document | undefined): filter is Document {
  if (!filter || Object.keys(filter).length !== 1 || filter._id === undefined || filter._id === null) return false;
  const id = filter._id;
  if (Array.isArray(id) || id instanceof RegExp) return false;
  return !isPlainObject(id) || !Object.keys(id).some((k) => k.startsWith("$"));
}

function checkDepth(doc: Document): void {
  if (nestingExceeds(doc, MAX_STORED_DEPTH)) fail("Overflow", `Document exceeds maximum nesting depth of ${MAX_STORED_DEPTH}`);
}

const textOptionsOf = (spec: IndexSpec) => ({ weights: spec.weights, default_language: spec.default_language, language_override: spec.language_override });

export class Collection {
  readonly db: string;
  name: string;
  options: Document;
  uuid: UUID;
  readonly docs = new Map<string, Document>();
  readonly indexes: Index[] = [];

  constructor(db: string, name: string, options: Document = {}, uuid = new UUID()) {
    this.db = db;
    this.name = name;
    this.options = options;
    this.uuid = uuid;
  }

  get ns(): string {
    return `${this.db}.${this.name}`;
  }

  all(): Document[] {
    return [...this.docs.values()];
  }

  // The documents matching a filter, in the collection's order; with $text, each one's textScore beside.
  matching(filter: Document | undefined, variables?: Document): { docs: Document[]; scores?: Map<Document, number> } {
    const { text, rest } = takeText(filter);
    const search = text === undefined ? undefined : compileTextSearch(text, textIndexOf(this.indexSpecs()));
    const docs = this.candidates(rest).docs.filter(compileFilter(rest, variables));
    if (!search) return { docs };
    const scores = new Map<Document, number>();
    for (const doc of docs) {
      const score = search.score(doc);
      if (score !== undefined) scores.set(doc, score);
    }
    return { docs: docs.filter((d) => scores.has(d)), scores };
  }

  // The documents that can match a filter: those an index finds when one serves it, in the collection's order.
  candidates(filter: Document | undefined): { docs: Document[]; plan?: Plan | "IDHACK"; keysExamined: number } {
    if (isIdQuery(filter)) {
      const doc = this.docs.get(canonicalKey(filter._id));
      return { docs: doc ? [doc] : [], plan: "IDHACK", keysExamined: doc ? 1 : 0 };
    }
    const plan = choosePlan(this.indexes, filter);
    if (!plan) return { docs: this.all(), keysExamined: 0 };
    const { ids, keysExamined } = plan.index.lookup(plan.accepts, plan.points);
    const docs: Document[] = [];
    for (const [id, doc] of this.docs) if (ids.has(id)) docs.push(doc);
    return { docs, plan, keysExamined };
  }

  // The fields of its 2dsphere and 2d indexes.
  geoFields(): GeoIndexField[] {
    return this.indexes.flatMap((i) => Object.entries(i.spec.key)
      .filter(([, kind]) => kind === "2dsphere" || kind === "2d")
      .map(([field, kind]) => ({ field, kind: kind as "2dsphere" | "2d" })));
  }

  indexSpecs(): IndexSpec[] {
    return [ID_INDEX, ...this.indexes.map((i) => i.spec)];
  }

  // The _id goes first, as the server stores it.
  prepareInsert(doc: Document): Document {
    if (doc._id === undefined) return { _id: new ObjectId(), ...doc };
    if (Array.isArray(doc._id)) fail("BadValue", "can't use an array for _id");
    checkIdForStorage(doc._id);
    if (Object.keys(doc)[0] === "_id") return doc;
    const { _id, ...rest } = doc;
    return { _id, ...rest };
  }

  // Documents loaded from the data directory were accepted once and are kept as they are (checked = false).
  insert(doc: Document, checked = true): Document {
    if (checked) checkDepth(doc);
    const stored = this.prepareInsert(doc);
    const id = canonicalKey(stored._id);
    if (this.docs.has(id)) throw duplicateKeyError(this.ns, "_id_", { _id: 1 }, { _id: stored._id });
    for (const idx of this.indexes) idx.check(this.ns, stored, id);
    for (const idx of this.indexes) idx.add(stored, id);
    this.docs.set(id, stored);
    return stored;
  }

  replace(old: Document, next: Document): void {
    const id = canonicalKey(old._id);
    if (canonicalKey(next._id) !== id) {
      fail("ImmutableField", "Performing an update on the path '_id' would modify the immutable field '_id'");
    }
    checkDepth(next);
    for (const idx of this.indexes) idx.check(this.ns, next, id);
    for (const idx of this.indexes) idx.remove(old, id);
    for (const idx of this.indexes) idx.add(next, id);
    this.docs.set(id, next);
  }

  remove(doc: Document): void {
    const id = canonicalKey(doc._id);
    for (const idx of this.indexes) idx.remove(doc, id);
    this.docs.delete(id);
  }

  createIndex(raw: Document): "created" | "exists" {
    const spec = validateIndexSpec(raw);
    if (spec.name === "_id_" || canonicalKey(spec.key) === canonicalKey({ _id: 1 })) return "exists";
    const sameName = this.indexes.find((i) => i.spec.name === spec.name);
    const sameKey = this.indexes.find((i) => canonicalKey(i.spec.key) === canonicalKey(spec.key));
    if (sameName && canonicalKey(sameName.spec.key) !== canonicalKey(spec.key)) {
      fail("IndexKeySpecsConflict", `An existing index has the same name as the requested index. When index names are not specified, they are auto generated and can cause conflicts. Please refer to our documentation. Requested index: ${JSON.stringify(spec)}, existing index: ${JSON.stringify(sameName.spec)}`);
    }
    const text = textIndexOf([spec]) && textIndexOf(this.indexes.map((i) => i.spec));
    if (text && !sameKey) fail("CannotCreateIndex", `only one text index per collection allowed, found existing text index "${text.name}"`);
    if (sameKey) {
      const sameText = !text || canonicalKey(textOptionsOf(text)) === canonicalKey(textOptionsOf(spec));
      if (sameKey.spec.name === spec.name && !!sameKey.spec.unique === !!spec.unique && sameText) return "exists";
      fail("IndexOptionsConflict", `An equivalent index already exists with a different name and options. Requested index: ${JSON.stringify(spec)}, existing index: ${JSON.stringify(sameKey.spec)}`);
    }
    const index = new Index(spec);
    if (index.unique) {
      for (const [id, doc] of this.docs) {
        for (const { key, value } of index.keysOf(doc)) {
          if (index.entries.has(key) && index.entries.get(key) !== id) {
            const dup = index.duplicateError(this.ns, value);
            throw new MongoError(dup.code, `Index build failed: ${this.uuid.toHexString()}: Collection ${this.ns} ( ${this.uuid.toHexString()} ) :: caused by :: ${dup.message}`, dup.extra);
          }
          index.entries.set(key, id);
        }
      }
    }
    for (const [id, doc] of this.docs) index.addValues(doc, id);
    this.indexes.push(index);
    return "created";
  }

  dropIndex(nameOrKey: string | Document): void {
    const at = this.indexes.findIndex((i) =>
      typeof nameOrKey === "string" ? i.spec.name === nameOrKey : canonicalKey(i.spec.key) === canonicalKey(nameOrKey));
    if (at < 0) {
      if (nameOrKey === "_id_" || (isPlainObject(nameOrKey) && canonicalKey(nameOrKey) === canonicalKey({ _id: 1 }))) {
        fail("InvalidOptions", "cannot drop _id index");
      }
      const shown = typeof nameOrKey === "string" ? nameOrKey : JSON.stringify(nameOrKey);
      fail("IndexNotFound", `index not found with name [${shown}]`);
    }
    this.indexes.splice(at, 1);
  }
}

export interface View {
  name: string;
  viewOn: string;
  pipeline: Document[];
  options: Document;
  uuid: UUID;
}

export class Database {
  readonly name: string;
  readonly collections = new Map<string, Collection>();
  readonly views = new Map<string, View>();

  constructor(name: string) {
    this.name = name;
  }

  get empty(): boolean {
    return this.collections.size === 0 && this.views.size === 0;
  }

  // Documents of a collection or a view, views read through their pipeline.
  read(name: string, depth = 0): Document[] {
    const view = this.views.get(name);
    if (view) {
      if (depth > 20) fail("BadValue", "View depth too deep or view cycle detected");
      return runPipeline(this.read(view.viewOn, depth + 1), view.pipeline, { resolve: (n) => this.read(n, depth + 1) });
    }
    return this.collections.get(name)?.all() ?? [];
  }
}

const DB_NAME_FORBIDDEN = /[/\\. "$\0]/;

export function checkDbName(name: unknown): string {
  if (typeof name !== "string" || name.length === 0 || name.length > 63 || DB_NAME_FORBIDDEN.test(name)) {
    fail("InvalidNamespace", `Invalid database name: '${String(name)}'`);
  }
  return name;
}

export function checkCollectionName(db: string, name: unknown): string {
  if (typeof name !== "string" || name.length === 0 || name.includes("$") || name.includes("\0") || name.startsWith(".")) {
    fail("InvalidNamespace", `Invalid namespace specified '${db}.${String(name)}'`);
  }
  return name;
}

export class Catalog {
  readonly dbs = new Map<string, Database>();
  // Called with a database's name whenever it changes, so that storage can save it.
  onChange: (db: string) => void = () => {};

  changed(db: string): void {
    this.onChange(db);
  }

  database(name: string): Database | undefined {
    return this.dbs.get(name);
  }

  ensureDatabase(name: string): Database {
    checkDbName(name);
    let db = this.dbs.get(name);
    if (!db) {
      db = new Database(name);
      this.dbs.set(name, db);
    }
    return db;
  }

  collection(db: string, name: string): Collection | undefined {
    return this.dbs.get(db)?.collections.get(name);
  }

  view(db: string, name: string): View | undefined {
    return this.dbs.get(db)?.views.get(name);
  }

  // A writable collection, created on first use as the server does; views refuse writes.
  writable(db: string, name: string): Collection {
    checkCollectionName(db, name);
    if (this.view(db, name)) fail("CommandNotSupportedOnView", `Namespace ${db}.${name} is a view, not a collection`);
    const existing = this.collection(db, name);
    if (existing) return existing;
    const coll = new Collection(db, name);
    this.ensureDatabase(db).collections.set(name, coll);
    return coll;
  }

  createCollection(db: string, name: string, options: Document): void {
    checkCollectionName(db, name);
    if (this.collection(db, name) || this.view(db, name)) fail("NamespaceExists", `Collection ${db}.${name} already exists.`);
    if (options.viewOn !== undefined) {
      if (typeof options.viewOn !== "string") fail("TypeMismatch", "'viewOn' option must be a string");
      const pipeline = (options.pipeline ?? []) as Document[];
      if (!Array.isArray(pipeline)) fail("TypeMismatch", "'pipeline' option must be an array");
      const { viewOn: _v, pipeline: _p, ...rest } = options;
      this.ensureDatabase(db).views.set(name, { name, viewOn: options.viewOn, pipeline, options: rest, uuid: new UUID() });
    } else {
      this.ensureDatabase(db).collections.set(name, new Collection(db, name, options));
    }
    this.changed(db);
  }

  dropCollection(db: string, name: string): "dropped" | "missing" {
    const d = this.dbs.get(db);
    if (!d || (!d.collections.delete(name) && !d.views.delete(name))) return "missing";
    if (d.empty) this.dbs.delete(db);
    this.changed(db);
    return "dropped";
  }

  dropDatabase(db: string): void {
    if (this.dbs.delete(db)) this.changed(db);
  }

  rename(fromDb: string, from: string, toDb: string, to: string, dropTarget: boolean): void {
    const source = this.collection(fromDb, from);
    if (this.view(fromDb, from)) fail("CommandNotSupportedOnView", `Namespace ${fromDb}.${from} is a view, not a collection`);
    if (!source) fail("NamespaceNotFound", "Source collection does not exist");
    checkCollectionName(toDb, to);
    if (this.collection(toDb, to) || this.view(toDb, to)) {
      if (!dropTarget) fail("NamespaceExists", "target namespace exists");
      this.dropCollection(toDb, to);
    }
    this.dbs.get(fromDb)!.collections.delete(from);
    const moved = fromDb === toDb ? source : Object.assign(new Collection(toDb, to, source.options, source.uuid), {});
    if (moved !== source) {
      for (const doc of source.docs.values()) moved.insert(doc, false);
      for (const idx of source.indexes) moved.createIndex(idx.spec);
    }
    moved.name = to;
    this.ensureDatabase(toDb).collections.set(to, moved);
    const left = this.dbs.get(fromDb);
    if (left?.empty) this.dbs.delete(fromDb);
    this.changed(fromDb);
    this.changed(toDb);
  }
}
