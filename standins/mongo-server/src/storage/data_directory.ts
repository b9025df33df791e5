// The data directory: one BSON file per database, written atomically after a short debounce, and a lock file.
//
// A database file is a run of BSON documents: a header describing collections, views and indexes (and, for admin,
// users and roles), then each collection's documents in order.
import fs from "node:fs";
import fsp from "node:fs/promises";
import path from "node:path";
import { calculateObjectSize, UUID, type Document } from "bson";
import type { ServerState } from "../commands/registry.js";
import { Collection } from "../engine/catalog.js";
import { keepKeyOrder } from "../bson/key_order.js";
import { decodeDocument, encodeDocument } from "../bson/values.js";
import { encodableIndexSpec } from "../engine/indexes.js";
import type { RoleRecord, UserRecord } from "../auth/users.js";

export const SAVE_DEBOUNCE_MS = 50;
const LOCK_FILE = "mongod.lock";
const SUFFIX = ".bson";
const AUTH_DB = "admin";
// Set by the storage tests to die between writing the new file and renaming it over the old one.
const FAULT_ENV = "TARNWICK_MONGO_STANDIN_FAULT";

function processAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return (err as NodeJS.ErrnoException).code === "EPERM";
  }
}

function acquireLock(dir: string): string {
  const file = path.join(dir, LOCK_FILE);
  for (let attempt = 0; attempt < 2; attempt++) {
    try {
      fs.writeFileSync(file, `${process.pid}\n`, { flag: "wx" });
      return file;
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code !== "EEXIST") throw err;
      const owner = Number.parseInt(fs.readFileSync(file, "utf8"), 10);
      if (Number.isInteger(owner) && processAlive(owner)) {
        throw new Error(`data directory ${dir} is in use by another server (process ${owner})`);
      }
      fs.rmSync(file, { force: true }); // left by a server that died
    }
  }
  throw new Error(`could not lock data directory ${dir}`);
}

function readDocuments(buf: Buffer): Document[] {
  const docs: Document[] = [];
  let at = 0;
  while (at + 4 <= buf.length) {
    const size = buf.readInt32LE(at);
    if (size < 5 || at + size > buf.length) throw new Error("truncated database file");
    const bytes = buf.subarray(at, at + size);
    const doc = decodeDocument(bytes);
    // The header holds the index definitions, whose key order matters.
    if (docs.length === 0) keepKeyOrder(bytes, doc);
    docs.push(doc);
    at += size;
  }
  return docs;
}

/** One database's file as it is to be written: its documents, or null when the file goes. */
interface Snapshot {
  file: string;
  parts: Buffer[] | null;
}

export class DataDirectory {
  private readonly dirty = new Set<string>();
  private timer: NodeJS.Timeout | undefined;
  private saving: Promise<void> = Promise.resolve();

  private constructor(private readonly dir: string, private readonly lock: string, private readonly state: ServerState) {}

  static async open(dir: string, state: ServerState): Promise<DataDirectory> {
    fs.mkdirSync(dir, { recursive: true });
    const lock = acquireLock(dir);
    const store = new DataDirectory(dir, lock, state);
    try {
      store.load();
    } catch (err) {
      fs.rmSync(lock, { force: true });
      throw err;
    }
    return store;
  }

  private load(): void {
    for (const name of fs.readdirSync(this.dir)) {
      if (!name.endsWith(SUFFIX)) continue; // half-written ".tmp" files of a crashed save are ignored
      const [header, ...docs] = readDocuments(fs.readFileSync(path.join(this.dir, name)));
      const dbName = String(header.db);
      let at = 0;
      for (const c of (header.collections ?? []) as Document[]) {
        const coll = new Collection(dbName, c.name, c.options ?? {}, c.uuid instanceof UUID ? c.uuid : new UUID());
        for (const doc of docs.slice(at, at + Number(c.count))) coll.insert(doc, false);
        at += Number(c.count);
        for (const spec of (c.indexes ?? []) as Document[]) coll.createIndex(spec);
        this.state.catalog.ensureDatabase(dbName).collections.set(coll.name, coll);
      }
      for (const v of (header.views ?? []) as Document[]) {
        this.state.catalog.ensureDatabase(dbName).views.set(v.name, { name: v.name, viewOn: v.viewOn, pipeline: v.pipeline, options: v.options ?? {}, uuid: new UUID() });
      }
      if (this.state.catalog.database(dbName)?.empty) this.state.catalog.dbs.delete(dbName);
      for (const u of (header.users ?? []) as UserRecord[]) this.state.auth.users.set(u._id, u);
      for (const r of (header.roles ?? []) as RoleRecord[]) this.state.auth.roles.set(r._id, r);
    }
  }

  // From here on every change is saved within the debounce.
  watch(): void {
    this.state.catalog.onChange = (db) => this.markDirty(db);
    this.state.auth.onChange = () => this.markDirty(AUTH_DB);
  }

  private markDirty(db: string): void {
    this.dirty.add(db);
    this.timer ??= setTimeout(() => this.flush(), SAVE_DEBOUNCE_MS);
  }

  saveAll(): void {
    for (const db of this.state.catalog.dbs.keys()) this.dirty.add(db);
    this.dirty.add(AUTH_DB);
    this.flush();
  }

  flush(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = undefined;
    const dbs = [...this.dirty];
    this.dirty.clear();
    // The documents are read now, as the change left them; the disk work (writes, fsync) runs on
    // libuv's threads, one save after another. An fsync on a disk that a build keeps busy can take
    // seconds: on the event loop it held every client's reply, heartbeats included, that long.
    for (const db of dbs) {
      const snapshot = this.snapshot(db);
      this.saving = this.saving.then(() => this.write(snapshot));
    }
    // A save that fails ends the server, as it did when saves ran on the event loop.
    this.saving.catch((err: unknown) => process.nextTick(() => { throw err; }));
  }

  private snapshot(dbName: string): Snapshot {
    const file = path.join(this.dir, `${dbName}${SUFFIX}`);
    const db = this.state.catalog.database(dbName);
    const header: Document = { db: dbName, collections: [], views: [] };
    const parts: Buffer[] = [];
    for (const c of db?.collections.values() ?? []) {
      (header.collections as Document[]).push({ name: c.name, options: c.options, uuid: c.uuid, count: c.docs.size, indexes: c.indexes.map((i) => encodableIndexSpec(i.spec)) });
      for (const doc of c.docs.values()) parts.push(encodeDocument(doc));
    }
    for (const v of db?.views.values() ?? []) (header.views as Document[]).push({ name: v.name, viewOn: v.viewOn, pipeline: v.pipeline, options: v.options });
    if (dbName === AUTH_DB) {
      header.users = [...this.state.auth.users.values()];
      header.roles = [...this.state.auth.roles.values()];
    }
    const empty = !db || db.empty;
    if (empty && (dbName !== AUTH_DB || (this.state.auth.users.size === 0 && this.state.auth.roles.size === 0))) {
      return { file, parts: null };
    }
    if (calculateObjectSize(header) > 16 * 1024 * 1024) throw new Error(`catalog of ${dbName} is too large to save`);
    return { file, parts: [encodeDocument(header), ...parts] };
  }

  private async write({ file, parts }: Snapshot): Promise<void> {
    if (parts === null) {
      await fsp.rm(file, { force: true });
      await this.syncDirectory();
      return;
    }
    const tmp = `${file}.tmp`;
    const handle = await fsp.open(tmp, "w");
    try {
      await handle.writev(parts);
      await handle.sync();
    } finally {
      await handle.close();
    }
    if (process.env[FAULT_ENV] === "crash-before-rename") process.kill(process.pid, "SIGKILL");
    await fsp.rename(tmp, file);
    await this.syncDirectory();
  }

  private async syncDirectory(): Promise<void> {
    const handle = await fsp.open(this.dir, "r");
    try {
      await handle.sync();
    } finally {
      await handle.close();
    }
  }

  async close(): Promise<void> {
    this.flush();
    await this.saving;
    this.state.catalog.onChange = () => {};
    this.state.auth.onChange = () => {};
    fs.rmSync(this.lock, { force: true });
  }
}
