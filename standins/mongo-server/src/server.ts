// The TCP listener: one loop per connection reading messages and writing replies, in order.
import net from "node:net";
import tls from "node:tls";
import type { Document } from "bson";
import { runCommand } from "./commands/dispatch.js";
import { MongoError } from "./errors.js";
import type { ServerState, Session } from "./commands/registry.js";
import {
  encodeMsgReply, encodeOpReply, FLAG_MORE_TO_COME, OP_MSG, parseMessage, readHeader,
} from "./wire/messages.js";

const MAX_MESSAGE_BYTES = 48000000;
const HANDSHAKE_COMMANDS = new Set(["hello", "isMaster", "ismaster"]);

export class WireServer {
  private readonly server: net.Server;
  private readonly sockets = new Set<net.Socket>();
  private nextConnectionId = 1;
  private nextRequestId = 1;

  /** With `tlsOptions` (a certificate and its key) the listener speaks TLS only. */
  constructor(
    private readonly state: ServerState,
    tlsOptions?: tls.TlsOptions,
  ) {
    this.server = tlsOptions
      ? tls.createServer(tlsOptions, (socket) => this.serve(socket))
      : net.createServer((socket) => this.serve(socket));
    // a client that gives up on the handshake (an unknown CA) is not the server's failure
    this.server.on("tlsClientError", () => undefined);
    // Every raw connection is held, so close() also ends one whose TLS handshake never
    // finished (the listener would otherwise wait for its 120 s handshake timeout).
    this.server.on("connection", (raw: net.Socket) => {
      this.sockets.add(raw);
      raw.on("close", () => this.sockets.delete(raw));
    });
  }

  listen(port: number): Promise<number> {
    return new Promise((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(port, "127.0.0.1", () => {
        this.server.off("error", reject);
        resolve((this.server.address() as net.AddressInfo).port);
      });
    });
  }

  close(): Promise<void> {
    for (const s of this.sockets) s.destroy();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }

  private serve(socket: net.Socket): void {
    this.sockets.add(socket);
    socket.setNoDelay(true);
    const session: Session = { connectionId: this.nextConnectionId++, users: [] };
    // Chunks are joined only once a whole message is there, so a large message is copied once.
    let chunks: Buffer[] = [];
    let buffered = 0;
    let chain = Promise.resolve();
    socket.on("data", (chunk) => {
      chunks.push(chunk);
      buffered += chunk.length;
      while (buffered >= 16) {
        if (chunks[0].length < 4) chunks = [Buffer.concat(chunks)];
        const length = chunks[0].readInt32LE(0);
        if (length < 16 || length > MAX_MESSAGE_BYTES) {
          socket.destroy();
          return;
        }
        if (buffered < length) break;
        const all = chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, buffered);
        const message = all.subarray(0, length);
        chunks = all.length > length ? [all.subarray(length)] : [];
        buffered -= length;
        chain = chain.then(() => this.handle(socket, session, message)).catch(() => {
          socket.destroy();
        });
      }
    });
    socket.on("error", () => socket.destroy());
    socket.on("close", () => this.sockets.delete(socket));
  }

  private async handle(socket: net.Socket, session: Session, message: Buffer): Promise<void> {
    if (socket.destroyed) return;
    const header = readHeader(message);
    let request: ReturnType<typeof parseMessage>;
    try {
      request = parseMessage(message);
    } catch (err) {
      // A message the server cannot take as a whole is answered with its error; anything else ends the connection.
      if (!(err instanceof MongoError) || header.opCode !== OP_MSG) throw err;
      if (!(message.readUInt32LE(16) & FLAG_MORE_TO_COME)) socket.write(encodeMsgReply(this.nextRequestId++, header.requestId, err.toReply()));
      return;
    }
    if (request.kind === "msg") {
      const reply = await runCommand(this.state, session, request.command);
      if (request.flags & FLAG_MORE_TO_COME) return;
      socket.write(encodeMsgReply(this.nextRequestId++, header.requestId, reply));
      return;
    }
    if (request.kind === "query" && request.collection.endsWith(".$cmd")) {
      const cmd: Document = request.query.$query ?? request.query;
      const name = Object.keys(cmd)[0];
      if (HANDSHAKE_COMMANDS.has(name)) {
        const reply = await runCommand(this.state, session, { ...cmd, $db: request.collection.slice(0, -5) });
        socket.write(encodeOpReply(this.nextRequestId++, header.requestId, reply));
        return;
      }
    }
    // Every other legacy operation is gone from servers of this version.
    socket.destroy();
  }
}
