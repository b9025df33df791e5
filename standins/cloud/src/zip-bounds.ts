import { inflateRawSync } from "node:zlib";

// What a zip archive (an .xlsx is one) expands to, measured by inflating it against a budget:
// the sizes its headers declare are the uploader's word, so only the inflated bytes count.
const END_OF_DIRECTORY = 0x06054b50;
const DIRECTORY_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const STORED = 0;
const DEFLATED = 8;

export class ZipBoundError extends Error {}

function endOfDirectory(bytes: Buffer): number {
  // the record is 22 bytes plus a comment of at most 65535
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 65535); at -= 1) {
    if (bytes.readUInt32LE(at) === END_OF_DIRECTORY) return at;
  }
  throw new ZipBoundError("not a zip archive");
}

/** The archive's total inflated size; throws once it passes `budget` bytes or the archive is malformed. */
export function inflatedSize(bytes: Buffer, budget: number): number {
  if (bytes.length < 22) throw new ZipBoundError("not a zip archive");
  const end = endOfDirectory(bytes);
  const count = bytes.readUInt16LE(end + 10);
  let entry = bytes.readUInt32LE(end + 16);
  let total = 0;
  for (let i = 0; i < count; i += 1) {
    if (entry + 46 > bytes.length || bytes.readUInt32LE(entry) !== DIRECTORY_ENTRY) throw new ZipBoundError("a damaged directory");
    const method = bytes.readUInt16LE(entry + 10);
    const compressedSize = bytes.readUInt32LE(entry + 20);
    const nameLength = bytes.readUInt16LE(entry + 28);
    const extraLength = bytes.readUInt16LE(entry + 30);
    const commentLength = bytes.readUInt16LE(entry + 32);
    const local = bytes.readUInt32LE(entry + 42);
    if (local + 30 > bytes.length || bytes.readUInt32LE(local) !== LOCAL_HEADER) throw new ZipBoundError("a damaged entry");
    const start = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
    const data = bytes.subarray(start, start + compressedSize);
    if (data.length !== compressedSize) throw new ZipBoundError("a truncated entry");
    const left = budget - total;
    if (method === STORED) {
      total += data.length;
    } else if (method === DEFLATED) {
      try {
        total += inflateRawSync(data, { maxOutputLength: Math.max(1, left + 1) }).length;
      } catch (error) {
        if (error instanceof RangeError) throw new ZipBoundError("expands past its bound");
        throw new ZipBoundError("an entry that does not inflate");
      }
    } else {
      throw new ZipBoundError("an unsupported compression method");
    }
    if (total > budget) throw new ZipBoundError("expands past its bound");
    entry += 46 + nameLength + extraLength + commentLength;
  }
  return total;
}
