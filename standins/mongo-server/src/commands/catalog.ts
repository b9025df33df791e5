// Databases, collections, views and indexes, and their statistics.
import { calculateObjectSize, type Document } from "bson";
import { checkCollectionName, checkDbName, type Collection } from "../engine/catalog.js";
import { compileFilter } from "../engine/query.js";
import { fail } from "../errors.js";
import { encodableIndexSpec, ID_INDEX } from "../engine/indexes.js";
import { authenticated, collectionName, define, onCollection, onDatabase, type CommandContext } from "./registry.js";

function dataSize(docs: Iterable<Document>): number {
  let n = 0;
  for (const d of docs) n += calculateObjectSize(d);
  return n;
}

// Index sizes are an estimate: the stand-in keeps no index pages.
function indexSizes(coll: Collection | undefined): Document {
  const count = coll?.docs.size ?? 0;
  const out: Document = {};
  for (const spec of coll?.indexSpecs() ?? [ID_INDEX]) out[spec.name] = 4096 + count * 16;
  return out;
}

function sum(values: Document): number {
  return Object.values(values).reduce((a: number, b) => a + Number(b), 0);
}

// A server's database files hold whole 4 KiB blocks, and each collection and index is a file of at least one.
const BLOCK = 4096;
const blocks = (bytes: number) => Math.max(1, Math.ceil(bytes / BLOCK)) * BLOCK;

// The system collections a standalone server keeps, as files: admin's system.version and its _id index,
// config's system.sessions with two indexes, local's startup_log and its _id index.
const SYSTEM_DATABASE_FILES: Record<string, number> = { admin: 2, config: 3, local: 2 };

function databaseSize(ctx: CommandContext, name: string): number {
  const db = ctx.state.catalog.database(name);
  let size = (SYSTEM_DATABASE_FILES[name] ?? 0) * BLOCK;
  for (const c of db?.collections.values() ?? []) {
    size += blocks(dataSize(c.docs.values()));
    for (const bytes of Object.values(indexSizes(c))) size += blocks(Number(bytes));
  }
  if (name === "admin") {
    // system.users and system.roles, each with its _id index and its name index, once they hold anything
    for (const records of [ctx.state.auth.users, ctx.state.auth.roles]) {
      if (records.size > 0) size += blocks(dataSize(records.values() as Iterable<Document>)) + 2 * BLOCK;
    }
  }
  return size;
}

define("listDatabases", {
  access: authenticated,
  handler: (ctx) => {
    const visible = ctx.state.auth.enforcing ? ctx.state.auth.databasesVisible(ctx.session.users) : undefined;
    const names = new Set([...Object.keys(SYSTEM_DATABASE_FILES), ...[...ctx.state.catalog.dbs.values()].filter((db) => !db.empty).map((db) => db.name)]);
    let databases: Document[] = [...names]
      .filter((name) => !visible || visible.has(name))
      .sort((a, b) => (a < b ? -1 : 1))
      .map((name) => (ctx.cmd.nameOnly ? { name } : { name, sizeOnDisk: databaseSize(ctx, name), empty: false }));
    if (ctx.cmd.filter) databases = databases.filter(compileFilter(ctx.cmd.filter));
    if (ctx.cmd.nameOnly) return { databases, ok: 1 };
    const totalSize = databases.reduce((n, d) => n + Number(d.sizeOnDisk), 0);
    return { databases, totalSize, totalSizeMb: Math.floor(totalSize / 1048576), ok: 1 };
  },
});

define("listCollections", {
  access: onDatabase("listCollections"),
  handler: (ctx) => {
    const db = ctx.state.catalog.database(ctx.db);
    let entries: Document[] = [];
    if (db) {
      for (const c of db.collections.values()) {
        entries.push({ name: c.name, type: "collection", options: c.options, info: { readOnly: false, uuid: c.uuid }, idIndex: ID_INDEX });
      }
      for (const v of db.views.values()) {
        entries.push({ name: v.name, type: "view", options: { ...v.options, viewOn: v.viewOn, pipeline: v.pipeline }, info: { readOnly: true } });
      }
    }
    entries.sort((a, b) => (a.name < b.name ? -1 : 1));
    if (ctx.cmd.filter) entries = entries.filter(compileFilter(ctx.cmd.filter));
    if (ctx.cmd.nameOnly) entries = entries.map((e) => ({ name: e.name, type: e.type }));
    return ctx.state.cursors.first(`${ctx.db}.$cmd.listCollections`, entries, (ctx.cmd.cursor as Document | undefined)?.batchSize);
  },
});

define("create", {
  access: onCollection("createCollection"),
  handler: (ctx) => {
    const name = collectionName(ctx);
    const { create: _c, $db: _d, lsid: _l, writeConcern: _w, ...options } = ctx.cmd;
    for (const k of Object.keys(options)) if (k.startsWith("$")) delete options[k];
    ctx.state.catalog.createCollection(ctx.db, name, options);
    return { ok: 1 };
  },
});

define("drop", {
  access: onCollection("dropCollection"),
  handler: (ctx) => {
    const name = collectionName(ctx);
    const coll = ctx.state.catalog.collection(ctx.db, name);
    const nIndexesWas = coll ? coll.indexSpecs().length : undefined;
    ctx.state.catalog.dropCollection(ctx.db, name);
    return nIndexesWas === undefined ? { ok: 1 } : { nIndexesWas, ns: `${ctx.db}.${name}`, ok: 1 };
  },
});

define("dropDatabase", {
  access: onDatabase("dropDatabase"),
  handler: (ctx) => {
    ctx.state.catalog.dropDatabase(ctx.db);
    return { dropped: ctx.db, ok: 1 };
  },
});

function splitNamespace(ns: unknown): [string, string] {
  const s = String(ns);
  const dot = s.indexOf(".");
  if (typeof ns !== "string" || dot <= 0) fail("InvalidNamespace", `Invalid namespace specified '${s}'`);
  return [checkDbName(s.slice(0, dot)), checkCollectionName(s.slice(0, dot), s.slice(dot + 1))];
}

define("renameCollection", {
  access: {
    kind: "privileges",
    of: (ctx) => {
      const [fromDb] = splitNamespace(ctx.cmd.renameCollection);
      const [toDb] = splitNamespace(ctx.cmd.to);
      return fromDb === toDb ? [{ db: fromDb, action: "renameCollectionSameDB" }] : [{ db: fromDb, action: "find" }, { db: fromDb, action: "dropCollection" }, { db: toDb, action: "insert" }, { db: toDb, action: "createIndex" }];
    },
  },
  handler: (ctx) => {
    if (ctx.db !== "admin") fail("Unauthorized", "renameCollection may only be run against the admin database.");
    const [fromDb, from] = splitNamespace(ctx.cmd.renameCollection);
    const [toDb, to] = splitNamespace(ctx.cmd.to);
    ctx.state.catalog.rename(fromDb, from, toDb, to, ctx.cmd.dropTarget === true);
    return { ok: 1 };
  },
});

function existingCollection(ctx: CommandContext, name: string): Collection {
  if (ctx.state.catalog.view(ctx.db, name)) fail("CommandNotSupportedOnView", `Namespace ${ctx.db}.${name} is a view, not a collection`);
  const coll = ctx.state.catalog.collection(ctx.db, name);
  if (!coll) fail("NamespaceNotFound", `ns does not exist: ${ctx.db}.${name}`);
  return coll;
}

define("createIndexes", {
  access: onCollection("createIndex"),
  handler: (ctx) => {
    const name = collectionName(ctx);
    const specs = ctx.cmd.indexes;
    if (!Array.isArray(specs) || specs.length === 0) fail("BadValue", "Must specify at least one index to create");
    const existed = ctx.state.catalog.collection(ctx.db, name) !== undefined;
    const coll = ctx.state.catalog.writable(ctx.db, name);
    const before = coll.indexSpecs().length;
    try {
      let created = 0;
      for (const spec of specs as Document[]) if (coll.createIndex(spec) === "created") created++;
      const reply: Document = { numIndexesBefore: before, numIndexesAfter: coll.indexSpecs().length, createdCollectionAutomatically: !existed };
      if (created === 0) reply.note = "all indexes already exist";
      reply.ok = 1;
      return reply;
    } finally {
      ctx.state.catalog.changed(ctx.db);
    }
  },
});

define("listIndexes", {
  access: onCollection("listIndexes"),
  handler: (ctx) => {
    const name = collectionName(ctx);
    const coll = existingCollection(ctx, name);
    return ctx.state.cursors.first(`${ctx.db}.${name}`, coll.indexSpecs().map(encodableIndexSpec), (ctx.cmd.cursor as Document | undefined)?.batchSize);
  },
});

define(["dropIndexes", "deleteIndexes"], {
  access: onCollection("dropIndex"),
  handler: (ctx) => {
    const coll = existingCollection(ctx, collectionName(ctx));
    const nIndexesWas = coll.indexSpecs().length;
    const which = ctx.cmd.index;
    if (which === "*") coll.indexes.splice(0);
    else if (Array.isArray(which)) which.forEach((w) => coll.dropIndex(w as string));
    else coll.dropIndex(which as string | Document);
    ctx.state.catalog.changed(ctx.db);
    return { nIndexesWas, ok: 1 };
  },
});

export function collectionStats(ctx: CommandContext, name: string, scale = 1): Document {
  const coll = ctx.state.catalog.collection(ctx.db, name);
  const count = coll?.docs.size ?? 0;
  const size = dataSize(coll?.docs.values() ?? []);
  const sizes = indexSizes(coll);
  const scaled = (n: number) => Math.floor(n / scale);
  const scaledSizes: Document = {};
  for (const [k, v] of Object.entries(sizes)) scaledSizes[k] = scaled(Number(v));
  return {
    ns: `${ctx.db}.${name}`,
    size: scaled(size),
    count,
    ...(count ? { avgObjSize: Math.floor(size / count) } : {}),
    numOrphanDocs: 0,
    storageSize: scaled(size),
    freeStorageSize: 0,
    capped: coll?.options.capped === true,
    nindexes: coll ? coll.indexSpecs().length : 0,
    indexBuilds: [],
    totalIndexSize: scaled(sum(sizes)),
    totalSize: scaled(size + sum(sizes)),
    indexSizes: scaledSizes,
    scaleFactor: scale,
  };
}

define("collStats", {
  access: onCollection("collStats"),
  handler: (ctx) => {
    const name = collectionName(ctx);
    if (ctx.state.catalog.view(ctx.db, name)) fail("CommandNotSupportedOnView", `Namespace ${ctx.db}.${name} is a view, not a collection`);
    return { ...collectionStats(ctx, name, Number(ctx.cmd.scale ?? 1)), ok: 1 };
  },
});

define("dbStats", {
  access: onDatabase("dbStats"),
  handler: (ctx) => {
    const scale = Number(ctx.cmd.scale ?? 1);
    const db = ctx.state.catalog.database(ctx.db);
    const colls = [...(db?.collections.values() ?? [])];
    const objects = colls.reduce((n, c) => n + c.docs.size, 0);
    const size = colls.reduce((n, c) => n + dataSize(c.docs.values()), 0);
    const indexSize = colls.reduce((n, c) => n + sum(indexSizes(c)), 0);
    const s = (n: number) => Math.floor(n / scale);
    return {
      db: ctx.db,
      collections: colls.length,
      views: db?.views.size ?? 0,
      objects,
      avgObjSize: objects ? size / objects : 0,
      dataSize: s(size),
      storageSize: s(size),
      indexes: colls.reduce((n, c) => n + c.indexSpecs().length, 0),
      indexSize: s(indexSize),
      totalSize: s(size + indexSize),
      scaleFactor: scale,
      fsUsedSize: 0,
      fsTotalSize: 0,
      ok: 1,
    };
  },
});

// Validators and the like are kept and listed; the README says they are not enforced.
define("collMod", {
  access: onCollection("collMod"),
  handler: (ctx) => {
    const name = collectionName(ctx);
    const view = ctx.state.catalog.view(ctx.db, name);
    const { collMod: _c, $db: _d, lsid: _l, writeConcern: _w, ...changes } = ctx.cmd;
    for (const k of Object.keys(changes)) if (k.startsWith("$")) delete changes[k];
    if (view) {
      if (typeof changes.viewOn === "string") view.viewOn = changes.viewOn;
      if (Array.isArray(changes.pipeline)) view.pipeline = changes.pipeline as Document[];
    } else {
      const coll = existingCollection(ctx, name);
      coll.options = { ...coll.options, ...changes };
    }
    ctx.state.catalog.changed(ctx.db);
    return { ok: 1 };
  },
});
