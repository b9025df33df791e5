import fs from "node:fs";
import net from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startMongoServer, type RunningMongoServer } from "../src/index.js";
import { client, makeCertificates, type TestCertificates } from "./helpers.js";

let certificates: TestCertificates;
let server: RunningMongoServer;

beforeAll(async () => {
  certificates = makeCertificates();
  server = await startMongoServer({
    port: 0,
    tls: { cert: fs.readFileSync(certificates.certFile), key: fs.readFileSync(certificates.keyFile) },
  });
});
afterAll(async () => {
  await server?.stop();
  fs.rmSync(certificates.dir, { recursive: true, force: true });
});

describe("TLS listener", () => {
  it("serves a driver that trusts its CA", async () => {
    const driver = client(server.uri, { tls: true, ca: fs.readFileSync(certificates.caFile), directConnection: true });
    try {
      await expect(driver.db("admin").command({ ping: 1 })).resolves.toMatchObject({ ok: 1 });
    } finally {
      await driver.close();
    }
  });

  it.each([
    ["without the CA", { tls: true }],
    ["in plain text", { tls: false }],
  ])("refuses a driver %s", async (_name, options) => {
    const driver = client(server.uri, { ...options, directConnection: true, serverSelectionTimeoutMS: 1500 });
    try {
      await expect(driver.db("admin").command({ ping: 1 })).rejects.toThrow();
    } finally {
      await driver.close();
    }
  });
});

describe("TLS listener stopping", () => {
  it("ends a connection whose handshake never began", async () => {
    const own = await startMongoServer({
      port: 0,
      tls: { cert: fs.readFileSync(certificates.certFile), key: fs.readFileSync(certificates.keyFile) },
    });
    const raw = net.connect(own.port, "127.0.0.1");
    const ended = new Promise<void>((resolve) => raw.on("close", () => resolve()));
    raw.on("error", () => undefined);
    await new Promise<void>((resolve) => raw.once("connect", () => resolve()));
    // The handshake timeout (120 s) lies far past this test's limit: a stop that waits for it fails.
    await own.stop();
    await ended;
  }, 60_000);
});
