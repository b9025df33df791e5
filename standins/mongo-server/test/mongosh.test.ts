// mongosh from npm against the stand-in with the sample data, telemetry off in a private HOME.
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startMongoServer, type RunningMongoServer } from "../src/index.js";
import { SAMPLE_COUNTS } from "../src/sample/generate.js";
import { tempDir } from "./helpers.js";

const MONGOSH = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "node_modules", ".bin", "mongosh");

// Two cores shared with other work have taken over a minute for one mongosh run.
const MONGOSH_LIMIT_MS = 240_000;

let server: RunningMongoServer;
let home: string;

beforeAll(async () => {
  server = await startMongoServer({ port: 0, sample: true });
  home = tempDir("mongosh-home");
  fs.mkdirSync(path.join(home, ".mongodb", "mongosh"), { recursive: true });
  fs.writeFileSync(path.join(home, ".mongodb", "mongosh", "config"), JSON.stringify({ enableTelemetry: false }));
});

afterAll(async () => {
  await server?.stop();
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

interface Run {
  stdout: string;
  stderr: string;
  code: number;
}

function mongosh(args: string[], input?: string): Promise<Run> {
  return new Promise((resolve) => {
    const child = execFile(MONGOSH, [`${server.uri}shop`, "--quiet", ...args], {
      env: { ...process.env, HOME: home, MONGOSH_FORCE_DISABLE_TELEMETRY_FOR_TESTING: "1" },
      timeout: MONGOSH_LIMIT_MS,
    }, (err, stdout, stderr) => resolve({ stdout, stderr, code: err ? Number((err as { code?: number }).code ?? 1) : 0 }));
    if (input !== undefined) child.stdin!.end(input);
  });
}

const evalJson = async (script: string) => {
  const run = await mongosh(["--json=relaxed", "--eval", script]);
  return { ...run, value: run.stdout.trim() ? JSON.parse(run.stdout) : undefined };
};

describe("mongosh", { timeout: MONGOSH_LIMIT_MS + 60_000 }, () => {
  test("connects with no error line and lists the sample databases with show dbs", async () => {
    const run = await mongosh(["--eval", "show dbs"]);
    expect(run.stderr).toBe("");
    expect(run.stdout).not.toMatch(/error/i);
    const names = run.stdout.trim().split("\n").map((line) => line.trim().split(/\s+/)[0]);
    expect(names).toEqual(["admin", "config", "events", "local", "shop"]);
  });

  test.each([
    { name: "find().limit(3)", script: "db.orders.find().limit(3).toArray()", check: (v: any) => [v.length, typeof v[0].customerId.$oid, typeof v[0].total.$numberDecimal], expected: [3, "string", "string"] },
    { name: "db.coll.stats()", script: "db.orders.stats()", check: (v: any) => [v.ns, v.count, v.nindexes], expected: ["shop.orders", SAMPLE_COUNTS.orders, 3] },
    { name: "db.stats()", script: "db.stats()", check: (v: any) => [v.db, v.collections, v.views], expected: ["shop", 3, 1] },
    { name: "db.getUsers()", script: "db.getUsers()", check: (v: any) => [v.users, v.ok], expected: [[], 1] },
    { name: "a view", script: "db.getSiblingDB('events').errors.countDocuments({ level: { $ne: 'error' } })", check: (v: any) => [v], expected: [0] },
  ])("$name answers", async ({ script, check, expected }) => {
    const run = await evalJson(script);
    expect(run.code).toBe(0);
    expect(check(run.value)).toEqual(expected);
  });

  test("a failure shows the server's code name", async () => {
    const run = await evalJson("db.adminCommand({ frobnicate: 1 })");
    expect(run.code).not.toBe(0);
    expect([run.value.code, run.value.codeName, run.value.message]).toEqual([59, "CommandNotFound", "no such command: 'frobnicate'"]);
    const shell = await mongosh([], "db.adminCommand({ frobnicate: 1 })\n");
    expect(shell.stdout).toContain("MongoServerError[CommandNotFound]: no such command: 'frobnicate'");
  });

  test("a duplicate key shows the server's E11000 message", async () => {
    const run = await mongosh(["--eval", "db.customers.insertOne({ email: db.customers.findOne().email })"]);
    expect(run.code).not.toBe(0);
    expect(run.stderr + run.stdout).toMatch(/MongoServerError: E11000 duplicate key error collection: shop\.customers index: email_1 dup key: \{ email: ".+@example\.com" \}/);
  });

  test("it pages through the orders", async () => {
    const shell = await mongosh([], "db.orders.find({}, { _id: 0, number: 1 })\nit\n");
    const numbers = [...shell.stdout.matchAll(/number: Long\('(\d+)'\)/g)].map((m) => Number(m[1]) - 1e12);
    expect(numbers).toEqual(Array.from({ length: 40 }, (_, i) => i));
    expect(shell.stdout.match(/Type "it" for more/g)).toHaveLength(2);
  });
});
