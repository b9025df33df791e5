// A JavaScript object lists integer-like names ("0", "1") first, whatever order they came in.
// For an index key the order is the index itself, so the order as decoded is kept beside such
// documents and used again when they are encoded.
import { onDemand, type Document } from "bson";

const KEY_ORDER = Symbol("key order");
const utf8 = new TextDecoder();

const isPlain = (value: unknown): value is Document =>
  value !== null && typeof value === "object" && (Object.getPrototypeOf(value) === Object.prototype || Object.getPrototypeOf(value) === null);

/** Marks `doc` (decoded from `bytes` at `start`) and its embedded documents with the order their names were sent in, where decoding changed it. */
export function keepKeyOrder(bytes: Uint8Array, doc: Document | unknown[], start = 0): void {
  const names: string[] = [];
  for (const [type, nameOffset, nameLength, offset] of onDemand.parseToElements(bytes, start)) {
    const name = utf8.decode(bytes.subarray(nameOffset, nameOffset + nameLength));
    names.push(name);
    const value = (doc as Record<string, unknown>)[name];
    if ((type === 3 && isPlain(value)) || (type === 4 && Array.isArray(value))) keepKeyOrder(bytes, value as Document, offset);
  }
  if (!Array.isArray(doc) && names.join("\0") !== Object.keys(doc).join("\0")) Object.defineProperty(doc, KEY_ORDER, { value: names });
}

/** The members of `doc` in the order they were sent in. */
export function orderedEntries(doc: Document): [string, unknown][] {
  const order = (doc as { [KEY_ORDER]?: string[] })[KEY_ORDER];
  return order ? order.map((name) => [name, doc[name]]) : Object.entries(doc);
}

/** `doc` as the encoder should write it: a Map where only a Map keeps the sent order. */
export function inSentOrder(doc: Document): Document | Map<string, unknown> {
  return (doc as { [KEY_ORDER]?: string[] })[KEY_ORDER] ? new Map(orderedEntries(doc)) : doc;
}
