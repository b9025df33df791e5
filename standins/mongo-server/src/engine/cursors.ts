// Open cursors: their remaining documents, handed out batch by batch.
import { Long, type Document, calculateObjectSize } from "bson";
import { fail } from "../errors.js";

export const DEFAULT_FIRST_BATCH = 101;
export const MAX_BATCH_BYTES = 16 * 1024 * 1024;
export const CURSOR_IDLE_MS = 10 * 60 * 1000;

interface OpenCursor {
  ns: string;
  docs: Document[];
  pos: number;
  lastUsed: number;
}

export interface CursorReply extends Document {
  cursor: { id: Long; ns: string; firstBatch?: Document[]; nextBatch?: Document[] };
  ok: number;
}

export class Cursors {
  private readonly open = new Map<string, OpenCursor>();
  private nextId = BigInt(Date.now()) * 1000n;
  private readonly now: () => number;

  constructor(now: () => number = Date.now) {
    this.now = now;
  }

  // Takes up to `limit` documents and no more than the reply size allows.
  private take(cursor: OpenCursor, limit: number | undefined): Document[] {
    const out: Document[] = [];
    let bytes = 0;
    while (cursor.pos < cursor.docs.length && (limit === undefined || out.length < limit)) {
      const doc = cursor.docs[cursor.pos];
      const size = calculateObjectSize(doc);
      if (out.length > 0 && bytes + size > MAX_BATCH_BYTES) break;
      out.push(doc);
      bytes += size;
      cursor.pos++;
    }
    return out;
  }

  // The first batch of a result, registering a cursor for the rest unless there is none or one batch was asked.
  first(ns: string, docs: Document[], batchSize: number | undefined, singleBatch = false): CursorReply {
    const cursor: OpenCursor = { ns, docs, pos: 0, lastUsed: this.now() };
    const batch = this.take(cursor, batchSize ?? DEFAULT_FIRST_BATCH);
    let id = Long.ZERO;
    if (!singleBatch && cursor.pos < docs.length) {
      this.nextId += 1n;
      id = Long.fromBigInt(this.nextId);
      this.open.set(id.toString(), cursor);
    }
    return { cursor: { firstBatch: batch, id, ns }, ok: 1 };
  }

  more(id: Long | number, batchSize: number | undefined): CursorReply {
    const key = id.toString();
    const cursor = this.open.get(key);
    if (!cursor) fail("CursorNotFound", `cursor id ${key} not found`);
    cursor.lastUsed = this.now();
    const batch = this.take(cursor, batchSize && batchSize > 0 ? batchSize : undefined);
    const done = cursor.pos >= cursor.docs.length;
    if (done) this.open.delete(key);
    return { cursor: { nextBatch: batch, id: done ? Long.ZERO : Long.fromString(key), ns: cursor.ns }, ok: 1 };
  }

  kill(ids: (Long | number)[]): { killed: Long[]; notFound: Long[] } {
    const killed: Long[] = [];
    const notFound: Long[] = [];
    for (const id of ids) {
      const asLong = typeof id === "number" ? Long.fromNumber(id) : id;
      (this.open.delete(asLong.toString()) ? killed : notFound).push(asLong);
    }
    return { killed, notFound };
  }

  sweep(): void {
    const limit = this.now() - CURSOR_IDLE_MS;
    for (const [id, c] of this.open) if (c.lastUsed < limit) this.open.delete(id);
  }

  get size(): number {
    return this.open.size;
  }
}
