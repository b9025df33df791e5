import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll } from "vitest";
import { BSON, MongoClient, type Db } from "mongodb";
import { startMongoServer, type RunningMongoServer } from "../src/index.js";

export function tempDir(prefix: string): string {
  return fs.mkdtempSync(path.join(os.tmpdir(), `mongo-standin-${prefix}-`));
}

/** Long enough that only a fault reaches it, however busy the machine. */
export const WAIT_LIMIT_MS = 60_000;

export function client(uri: string, options: ConstructorParameters<typeof MongoClient>[1] = {}): MongoClient {
  return new MongoClient(uri, { serverSelectionTimeoutMS: WAIT_LIMIT_MS, connectTimeoutMS: WAIT_LIMIT_MS, ...options });
}

// One stand-in and a connected client for a test file's tests; each call of freshDb gives a database of its own.
export function serverForFile(prefix: string): { freshDb: () => Db } {
  let server: RunningMongoServer | undefined;
  let mongo: MongoClient | undefined;
  let counter = 0;
  beforeAll(async () => {
    server = await startMongoServer({ port: 0 });
    mongo = client(server.uri);
    await mongo.connect();
  });
  afterAll(async () => {
    await mongo?.close();
    await server?.stop();
  });
  return { freshDb: () => mongo!.db(`${prefix}${++counter}`) };
}

// The server error a promise fails with, as the fields a caller sees.
export async function serverError(p: Promise<unknown>): Promise<{ code?: number; codeName?: string; [k: string]: unknown }> {
  try {
    await p;
  } catch (err) {
    const e = err as { code?: number; codeName?: string; keyValue?: unknown; keyPattern?: unknown; writeErrors?: { index: number; code: number }[] };
    const writeErrors = e.writeErrors?.map((w) => ({ index: w.index, code: w.code }));
    return {
      code: e.code, codeName: e.codeName,
      ...(e.keyValue ? { keyValue: e.keyValue } : {}), ...(e.keyPattern ? { keyPattern: e.keyPattern } : {}), ...(writeErrors ? { writeErrors } : {}),
    };
  }
  throw new Error("expected the operation to fail");
}

export interface TestCertificates {
  dir: string;
  caFile: string;
  certFile: string;
  keyFile: string;
}

/** A throw-away CA and a server certificate for 127.0.0.1 and localhost it signed, made with openssl. */
export function makeCertificates(): TestCertificates {
  const dir = tempDir("tls");
  const file = (name: string) => path.join(dir, name);
  const run = (...args: string[]) => execFileSync("openssl", args, { stdio: "ignore", timeout: 30000 });
  run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Tarnwick test CA", "-keyout", file("ca.key"), "-out", file("ca.pem"));
  run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", file("server.key"), "-out", file("server.csr"));
  fs.writeFileSync(file("server.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  run("x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial", "-days", "2",
    "-extfile", file("server.ext"), "-out", file("server.pem"));
  return { dir, caFile: file("ca.pem"), certFile: file("server.pem"), keyFile: file("server.key") };
}

/** The key names of an index definition as it came over the wire (raw BSON), in their order. */
export function keyOrderOf(raw: Uint8Array): string[] {
  const utf8 = new TextDecoder();
  const nameOf = ([, offset, length]: readonly number[]) => utf8.decode(raw.subarray(offset!, offset! + length!));
  const key = [...BSON.onDemand.parseToElements(raw)].find((element) => nameOf(element) === "key");
  if (!key) throw new Error("index definition without a key");
  return [...BSON.onDemand.parseToElements(raw, key[3])].map(nameOf);
}

/** Polls read until ok holds; the limit is only reached by a fault. */
export async function until<T>(read: () => T | Promise<T>, ok: (value: T) => boolean, timeoutMs = 60_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (ok(value)) return value;
    if (Date.now() > deadline) throw new Error(`condition not met within ${timeoutMs} ms; last: ${JSON.stringify(value)}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
