// No traffic of a shell run leaves this machine: a mongosh child's environment and its quiet
// config, and every TCP and UDP socket it holds (read from /proc by its PID) while it runs and
// pages a script, talk to loopback only. A telemetry, update or snippet call, or a name lookup
// through a resolver elsewhere, would show there as a socket to another address.
import { readFileSync, readdirSync, readlinkSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { MongoClient } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { MONGOSH_CONFIG } from "../src/shell/mongosh-process.js";
import { api, openLocalConnection, startStandin, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const MONGOSH = fileURLToPath(new URL("../node_modules/.bin/mongosh", import.meta.url));
const uid = "loopback-user";
let mongo: RunningMongo;
let backend: RunningStandin;
let c = "";
const send = (method: string, p: string, body?: unknown) =>
  api(backend, p, { method, uid, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
const execute = (script: string, extra: Record<string, unknown> = {}) =>
  send("POST", `/api/v1/shell/${c}/execute-shell`, {
    database_name: "shop", query: Buffer.from(script, "utf8").toString("base64"), skip: 0, limit: 10, pagination_key: null, tab_id: "loop", ...extra,
  });

/** "0100007F:1F90" (little-endian words, as /proc writes them) to an address text. */
function procAddress(hex: string): string {
  const [ip = ""] = hex.split(":");
  if (ip.length === 8) return (ip.match(/../g) ?? []).reverse().map((b) => parseInt(b, 16)).join(".");
  const words = (ip.match(/.{8}/g) ?? []).map((w) => (w.match(/../g) ?? []).reverse().join(""));
  const full = words.join("");
  if (full === "0".repeat(32)) return "::";
  if (full === "0".repeat(31) + "1") return "::1";
  if (full.startsWith("0".repeat(20) + "ffff")) return (full.slice(24).match(/../g) ?? []).map((b) => parseInt(b, 16)).join(".");
  return full;
}

const isLoopbackOrUnset = (address: string) => address === "0.0.0.0" || address === "::" || address === "::1" || address.startsWith("127.");

/** The remote addresses of the process's TCP and UDP sockets. */
function remotesOf(pid: number): string[] {
  const inodes = new Set<string>();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      const target = readlinkSync(`/proc/${pid}/fd/${fd}`);
      const inode = /^socket:\[(\d+)\]$/.exec(target)?.[1];
      if (inode) inodes.add(inode);
    } catch {
      // closed between the listing and the read
    }
  }
  const remotes: string[] = [];
  for (const table of ["tcp", "tcp6", "udp", "udp6"]) {
    const rows = readFileSync(`/proc/${pid}/net/${table}`, "utf8").trim().split("\n").slice(1);
    for (const row of rows) {
      const fields = row.trim().split(/\s+/);
      if (fields[9] && inodes.has(fields[9])) remotes.push(`${table} ${procAddress(fields[2] ?? "")}`);
    }
  }
  return remotes;
}

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  const direct = new MongoClient(mongo.uri);
  await direct.db("shop").collection("orders").insertMany(Array.from({ length: 30 }, (_, i) => ({ n: i + 1 })));
  await direct.close();
  c = await openLocalConnection(backend, mongo.port, uid);
  expect((await send("PUT", "/api/v1/settings/mongosh-path", { path: MONGOSH })).status).toBe(200);
}, 240000);
afterAll(async () => {
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

describe("a shell run's mongosh", () => {
  it("gets a private HOME with the quiet config and talks to loopback only", async () => {
    const first = (await execute('db.getCollection("orders").find({}).sort({ n: 1 })')).body;
    expect(first.success).toBe(true);
    const [pid] = ((await send("GET", "/__test/shell/pids")).body as { sessions: number[] }).sessions;
    expect(pid).toBeTypeOf("number");

    const env = Object.fromEntries(
      readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").filter(Boolean).map((entry) => {
        const at = entry.indexOf("=");
        return [entry.slice(0, at), entry.slice(at + 1)];
      }),
    );
    expect(Object.keys(env).filter((name) => /proxy/i.test(name))).toEqual([]);
    expect(env.HOME).not.toBe(process.env.HOME);
    expect(JSON.parse(readFileSync(path.join(env.HOME ?? "", ".mongodb", "mongosh", "config"), "utf8"))).toEqual(MONGOSH_CONFIG);

    const seen = new Set<string>();
    const look = () => remotesOf(pid as number).forEach((remote) => seen.add(remote));
    look();
    // more work on the same process: the next page, a count and a new query
    await execute("ignored", { skip: 10, pagination_key: first.result._metadata.pagination_key });
    look();
    await execute("db.orders.countDocuments({})");
    look();
    expect([...seen].some((remote) => remote.startsWith("tcp"))).toBe(true);
    expect([...seen].filter((remote) => !isLoopbackOrUnset(remote.split(" ")[1] ?? ""))).toEqual([]);
  }, 240000);
});
