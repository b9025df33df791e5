// Hand-written packets, for what the driver does not show.
import net from "node:net";
import { deserialize, serialize } from "bson";
import { WAIT_LIMIT_MS } from "./helpers.js";

function packet(opCode: number, body: Buffer): Buffer {
  const header = Buffer.alloc(16);
  header.writeInt32LE(16 + body.length, 0);
  header.writeInt32LE(7, 4);
  header.writeInt32LE(0, 8);
  header.writeInt32LE(opCode, 12);
  return Buffer.concat([header, body]);
}

function opQuery(collection: string, query: object): Buffer {
  const counts = Buffer.alloc(8);
  counts.writeInt32LE(-1, 4);
  return packet(2004, Buffer.concat([Buffer.alloc(4), Buffer.from(`${collection}\0`), counts, Buffer.from(serialize(query))]));
}

// An OP_MSG whose body names the command and whose documents travel in a kind-1 section.
export function opMsgWithSequence(body: object, id: string, docs: object[]): Buffer {
  const seq = Buffer.concat([Buffer.from(`${id}\0`), ...docs.map((d) => Buffer.from(serialize(d)))]);
  const size = Buffer.alloc(4);
  size.writeInt32LE(4 + seq.length, 0);
  return packet(2013, Buffer.concat([Buffer.alloc(4), Buffer.from([0]), Buffer.from(serialize(body)), Buffer.from([1]), size, seq]));
}

interface Connection {
  socket: net.Socket;
  closed: Promise<void>;
  // The next whole message the server sends.
  reply(): Promise<Buffer>;
}

async function connect(port: number): Promise<Connection> {
  const socket = net.connect(port, "127.0.0.1");
  let pending = Buffer.alloc(0);
  socket.on("data", (d) => (pending = Buffer.concat([pending, d])));
  const closed = new Promise<void>((resolve) => socket.on("close", () => resolve()));
  await new Promise((resolve) => socket.once("connect", resolve));
  const reply = async () => {
    const start = Date.now();
    while (pending.length < 16 || pending.length < pending.readInt32LE(0)) {
      if (Date.now() - start > WAIT_LIMIT_MS) throw new Error("no reply");
      await new Promise((r) => setTimeout(r, 10));
    }
    const message = pending.subarray(0, pending.readInt32LE(0));
    pending = pending.subarray(message.length);
    return message;
  };
  return { socket, closed, reply };
}

export async function exchange(port: number, message: Buffer): Promise<Record<string, unknown>> {
  const conn = await connect(port);
  conn.socket.write(message);
  const reply = await conn.reply();
  conn.socket.destroy();
  return deserialize(reply.subarray(21));
}

export async function legacyExchange(port: number): Promise<{ reply: { opCode: number; doc: Record<string, unknown> }; closedOnInsert: boolean }> {
  const conn = await connect(port);
  conn.socket.write(opQuery("admin.$cmd", { isMaster: 1 }));
  const buf = await conn.reply();
  const reply = { opCode: buf.readInt32LE(12), doc: deserialize(buf.subarray(36)) };
  // OP_INSERT, gone from servers of this version.
  conn.socket.write(packet(2002, Buffer.concat([Buffer.alloc(4), Buffer.from("test.t\0"), Buffer.from(serialize({ a: 1 }))])));
  let timer: NodeJS.Timeout | undefined;
  const closedOnInsert = await Promise.race([
    conn.closed.then(() => true),
    new Promise<boolean>((r) => (timer = setTimeout(() => r(false), WAIT_LIMIT_MS))),
  ]);
  clearTimeout(timer);
  conn.socket.destroy();
  return { reply, closedOnInsert };
}
