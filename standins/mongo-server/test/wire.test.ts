// Framing the driver does not show: document sequences, the legacy handshake, other legacy opcodes.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startMongoServer, type RunningMongoServer } from "../src/index.js";
import { client } from "./helpers.js";
import { exchange, legacyExchange, opMsgWithSequence } from "./wire.js";

let server: RunningMongoServer;
beforeAll(async () => {
  server = await startMongoServer({ port: 0 });
});
afterAll(() => server?.stop());

describe("wire protocol", () => {
  test("an OP_MSG document sequence is the command's array", async () => {
    const reply = await exchange(server.port, opMsgWithSequence({ insert: "t", $db: "seq" }, "documents", [{ _id: 1 }, { _id: 2 }, { _id: 3 }]));
    expect(reply).toEqual({ n: 3, ok: 1 });
    const c = client(server.uri);
    expect(await c.db("seq").collection("t").countDocuments()).toBe(3);
    await c.close();
  });

  test("answers the legacy OP_QUERY hello with OP_REPLY and closes on another legacy opcode", async () => {
    const { reply, closedOnInsert } = await legacyExchange(server.port);
    expect([reply.opCode, reply.doc.ismaster, reply.doc.maxWireVersion, closedOnInsert]).toEqual([1, true, 21, true]);
  });
});
