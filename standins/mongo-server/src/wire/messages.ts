// Framing of the wire protocol: OP_MSG both ways, the legacy OP_QUERY handshake in and OP_REPLY out.
import type { Document } from "bson";
import { keepKeyOrder } from "../bson/key_order.js";
import { decodeDocument, encodeDocument } from "../bson/values.js";
import { MAX_PARSE_DEPTH, rawNestingExceeds } from "../bson/depth.js";
import { ErrorCodes, MongoError } from "../errors.js";

export const OP_REPLY = 1;
export const OP_QUERY = 2004;
export const OP_MSG = 2013;

export const FLAG_CHECKSUM_PRESENT = 1;
export const FLAG_MORE_TO_COME = 2;

export interface Header {
  length: number;
  requestId: number;
  responseTo: number;
  opCode: number;
}

export interface MsgRequest {
  kind: "msg";
  header: Header;
  flags: number;
  // The body with each document sequence attached under its identifier, as the command would carry it inline.
  command: Document;
}

export interface QueryRequest {
  kind: "query";
  header: Header;
  collection: string;
  query: Document;
}

export type Request = MsgRequest | QueryRequest | { kind: "other"; header: Header };

export function readHeader(buf: Buffer): Header {
  return {
    length: buf.readInt32LE(0),
    requestId: buf.readInt32LE(4),
    responseTo: buf.readInt32LE(8),
    opCode: buf.readInt32LE(12),
  };
}

// Nesting is measured on the bytes first: the decoder recurses, and a hostile depth would exhaust its stack.
function decodeSection(buf: Buffer): Document {
  if (rawNestingExceeds(buf, MAX_PARSE_DEPTH)) {
    throw new MongoError(ErrorCodes.Overflow, `BSONObj exceeded maximum nested object depth: ${MAX_PARSE_DEPTH}`);
  }
  return decodeDocument(buf);
}

function readCString(buf: Buffer, at: number): [string, number] {
  const end = buf.indexOf(0, at);
  if (end < 0) throw new Error("unterminated string in message");
  return [buf.toString("utf8", at, end), end + 1];
}

export function parseMessage(buf: Buffer): Request {
  const header = readHeader(buf);
  if (header.opCode === OP_MSG) {
    const flags = buf.readUInt32LE(16);
    const end = flags & FLAG_CHECKSUM_PRESENT ? header.length - 4 : header.length;
    let at = 20;
    let body: Document | undefined;
    const sequences: [string, Document[]][] = [];
    while (at < end) {
      const kind = buf[at++];
      if (kind === 0) {
        const size = buf.readInt32LE(at);
        const bytes = buf.subarray(at, at + size);
        body = decodeSection(bytes);
        // Index keys are ordered; other commands do without the extra walk.
        if (Object.keys(body)[0] === "createIndexes") keepKeyOrder(bytes, body);
        at += size;
      } else if (kind === 1) {
        const size = buf.readInt32LE(at);
        const sectionEnd = at + size;
        const [id, next] = readCString(buf, at + 4);
        const docs: Document[] = [];
        let p = next;
        while (p < sectionEnd) {
          const n = buf.readInt32LE(p);
          docs.push(decodeSection(buf.subarray(p, p + n)));
          p += n;
        }
        sequences.push([id, docs]);
        at = sectionEnd;
      } else {
        throw new Error(`unknown OP_MSG section kind ${kind}`);
      }
    }
    if (!body) throw new Error("OP_MSG without a body section");
    for (const [id, docs] of sequences) body[id] = docs;
    return { kind: "msg", header, flags, command: body };
  }
  if (header.opCode === OP_QUERY) {
    const [collection, next] = readCString(buf, 20);
    const at = next + 8; // numberToSkip, numberToReturn
    const size = buf.readInt32LE(at);
    const query = decodeSection(buf.subarray(at, at + size));
    return { kind: "query", header, collection, query };
  }
  return { kind: "other", header };
}

function headerBytes(length: number, requestId: number, responseTo: number, opCode: number): Buffer {
  const h = Buffer.alloc(16);
  h.writeInt32LE(length, 0);
  h.writeInt32LE(requestId, 4);
  h.writeInt32LE(responseTo, 8);
  h.writeInt32LE(opCode, 12);
  return h;
}

export function encodeMsgReply(requestId: number, responseTo: number, reply: Document): Buffer {
  const body = encodeDocument(reply);
  const prefix = Buffer.alloc(5);
  prefix.writeUInt32LE(0, 0);
  prefix[4] = 0;
  return Buffer.concat([headerBytes(16 + 5 + body.length, requestId, responseTo, OP_MSG), prefix, body]);
}

export function encodeOpReply(requestId: number, responseTo: number, reply: Document): Buffer {
  const body = encodeDocument(reply);
  const fields = Buffer.alloc(20);
  fields.writeInt32LE(8, 0); // AwaitCapable
  fields.writeBigInt64LE(0n, 4);
  fields.writeInt32LE(0, 12);
  fields.writeInt32LE(1, 16);
  return Buffer.concat([headerBytes(16 + 20 + body.length, requestId, responseTo, OP_REPLY), fields, body]);
}
