// How deeply documents nest, measured without recursion so that no depth can exhaust the stack.
import { isPlainObject } from "./values.js";

// The server stores documents nested at most this deep and parses messages nested at most MAX_PARSE_DEPTH deep.
export const MAX_STORED_DEPTH = 100;
export const MAX_PARSE_DEPTH = 200;

const FIXED_SIZES: Record<number, number> = {
  0x01: 8, 0x06: 0, 0x07: 12, 0x08: 1, 0x09: 8, 0x0a: 0, 0x10: 4, 0x11: 8, 0x12: 8, 0x13: 16, 0xff: 0, 0x7f: 0,
};

// True when a BSON document in raw bytes holds sub-documents or arrays more than `limit` levels below its top.
// Bytes that are not well-formed BSON answer false: the decoder then reports them.
export function rawNestingExceeds(buf: Uint8Array, limit: number): boolean {
  const view = new DataView(buf.buffer, buf.byteOffset, buf.byteLength);
  if (buf.byteLength < 5) return false;
  const ends: number[] = [view.getInt32(0, true)];
  let at = 4;
  const int32 = () => (at + 4 <= buf.byteLength ? view.getInt32(at, true) : -1);
  while (ends.length > 0) {
    const end = ends[ends.length - 1];
    if (end > buf.byteLength || at > end) return false;
    if (at >= end - 1) {
      at = end;
      ends.pop();
      continue;
    }
    const type = buf[at++];
    const nameEnd = buf.indexOf(0, at);
    if (nameEnd < 0) return false;
    at = nameEnd + 1;
    const fixed = FIXED_SIZES[type];
    if (fixed !== undefined) {
      at += fixed;
      continue;
    }
    const size = int32();
    switch (type) {
      case 0x03:
      case 0x04:
        if (size < 5) return false;
        if (ends.length > limit) return true;
        ends.push(at + size);
        at += 4;
        break;
      case 0x02: case 0x0d: case 0x0e:
        if (size < 1) return false;
        at += 4 + size;
        break;
      case 0x05:
        if (size < 0) return false;
        at += 5 + size;
        break;
      case 0x0c:
        if (size < 1) return false;
        at += 4 + size + 12;
        break;
      case 0x0f:
        if (size < 14) return false;
        at += size;
        break;
      case 0x0b: {
        const patternEnd = buf.indexOf(0, at);
        const flagsEnd = patternEnd < 0 ? -1 : buf.indexOf(0, patternEnd + 1);
        if (flagsEnd < 0) return false;
        at = flagsEnd + 1;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

// The same measure over a decoded value: the levels of documents and arrays below it.
export function nestingExceeds(value: unknown, limit: number): boolean {
  const stack: [unknown, number][] = [[value, 0]];
  while (stack.length > 0) {
    const [v, depth] = stack.pop()!;
    const children = Array.isArray(v) ? v : isPlainObject(v) ? Object.values(v) : undefined;
    if (!children) continue;
    for (const child of children) {
      if (Array.isArray(child) || isPlainObject(child)) {
        if (depth + 1 > limit) return true;
        stack.push([child, depth + 1]);
      }
    }
  }
  return false;
}
