// Hand-written legacy packets, for what the driver no longer sends.
import net from "node:net";
import { deserialize, serialize } from "bson";

function packet(opCode: number, body: Buffer): Buffer {
  const header = Buffer.alloc(16);
  header.writeInt32LE(16 + body.length, 0);
  header.writeInt32LE(7, 4);
  header.writeInt32LE(0, 8);
  header.writeInt32LE(opCode, 12);
  return Buffer.concat([header, body]);
}

function opQuery(collection: string, query: object): Buffer {
  const flags = Buffer.alloc(4);
  const counts = Buffer.alloc(8);
  counts.writeInt32LE(-1, 4);
  return packet(2004, Buffer.concat([flags, Buffer.from(`${collection}\0`), counts, Buffer.from(serialize(query))]));
}

export async function legacyExchange(port: number): Promise<{ reply: { opCode: number; doc: Record<string, unknown> }; closedOnInsert: boolean }> {
  const socket = net.connect(port, "127.0.0.1");
  const chunks: Buffer[] = [];
  socket.on("data", (d) => chunks.push(d));
  const closed = new Promise<void>((resolve) => socket.on("close", () => resolve()));
  await new Promise((resolve) => socket.once("connect", resolve));
  socket.write(opQuery("admin.$cmd", { isMaster: 1 }));
  const start = Date.now();
  while (Buffer.concat(chunks).length < 16 || Buffer.concat(chunks).length < Buffer.concat(chunks).readInt32LE(0)) {
    if (Date.now() - start > 5000) throw new Error("no OP_REPLY");
    await new Promise((r) => setTimeout(r, 10));
  }
  const buf = Buffer.concat(chunks);
  const reply = { opCode: buf.readInt32LE(12), doc: deserialize(buf.subarray(36)) };
  // OP_INSERT, gone from servers of this version.
  socket.write(packet(2002, Buffer.concat([Buffer.alloc(4), Buffer.from("test.t\0"), Buffer.from(serialize({ a: 1 }))])));
  const closedOnInsert = await Promise.race([closed.then(() => true), new Promise<boolean>((r) => setTimeout(() => r(false), 3000))]);
  socket.destroy();
  return { reply, closedOnInsert };
}
