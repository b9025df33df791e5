// Shell runs through real mongosh children against the MongoDB stand-in: paging one cursor,
// counts, failures, truncation, switched databases, binary choice and process clean-up.
import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { MongoClient } from "mongodb";
import { io as connectSocket } from "socket.io-client";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { api, openLocalConnection, startStandin, until, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";
import { resolveMongosh } from "../src/shell/mongosh-binary.js";

const MONGOSH = fileURLToPath(new URL("../node_modules/.bin/mongosh", import.meta.url));
const uid = "shell-user";
let mongo: RunningMongo;
let backend: RunningStandin;
let c = "";
const b64 = (text: string) => Buffer.from(text, "utf8").toString("base64");
const send = (method: string, p: string, body?: unknown) =>
  api(backend, p, { method, uid, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
const execute = (script: string, extra: Record<string, unknown> = {}) =>
  send("POST", `/api/v1/shell/${c}/execute-shell`, { database_name: "shop", query: b64(script), skip: 0, limit: 50, pagination_key: null, tab_id: "t1", ...extra });
const alive = (pid: number) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};
const pids = async () => (await send("GET", "/__test/shell/pids")).body as { sessions: number[]; live: number[] };

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  const direct = new MongoClient(mongo.uri);
  await direct.db("shop").collection("orders").insertMany(Array.from({ length: 120 }, (_, i) => ({ n: i + 1, city: "Zürich ✓" })));
  await direct.close();
  c = await openLocalConnection(backend, mongo.port, uid);
  const saved = await send("PUT", "/api/v1/settings/mongosh-path", { path: MONGOSH });
  expect(saved.status).toBe(200);
}, 240000);
afterAll(async () => {
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

describe("mongosh resolution", () => {
  it("takes the custom path, then the bundled copy, then PATH, else none", async () => {
    const root = mkdtempSync(path.join(tmpdir(), "mongosh-resolve."));
    const fake = (dir: string, answer: string) => {
      mkdirSync(dir, { recursive: true });
      const file = path.join(dir, "mongosh");
      writeFileSync(file, `#!/bin/sh\necho ${answer}\n`);
      chmodSync(file, 0o755);
      return file;
    };
    const custom = fake(path.join(root, "custom"), "9.0.1");
    const bundled = fake(path.join(root, "data", "com.tarnwick.app", "mongosh"), "2.12.0");
    const system = fake(path.join(root, "bin"), "1.0.0");
    const env = { XDG_DATA_HOME: path.join(root, "data"), PATH: path.join(root, "bin") };
    expect(await resolveMongosh(path.join(root, "custom"), env)).toEqual({ customPath: path.join(root, "custom"), effectivePath: custom, source: "custom", version: "9.0.1" });
    expect(await resolveMongosh("mongosh", env)).toMatchObject({ effectivePath: system, source: "custom" });
    expect(await resolveMongosh(null, env)).toMatchObject({ effectivePath: bundled, source: "bundled" });
    expect(await resolveMongosh(null, { PATH: env.PATH })).toMatchObject({ effectivePath: system, source: "system", version: "1.0.0" });
    expect(await resolveMongosh(null, { PATH: "/nonexistent" })).toEqual({ customPath: null, effectivePath: null, source: "none", version: null });
  });

  it("refuses a path that does not answer --version and keeps the saved one", async () => {
    const reply = await send("PUT", "/api/v1/settings/mongosh-path", { path: "/bin/false" });
    expect(reply.status).toBe(400);
    expect(JSON.stringify(reply.body)).toContain("/bin/false");
    const settings = (await send("GET", "/api/v1/settings/")).body;
    expect(settings).toMatchObject({ mode: "desktop", persistentSessions: true, mongosh: { customPath: MONGOSH, source: "custom" } });
  }, 120000);
});

describe("POST /shell/{c}/execute-shell", () => {
  it("pages 120 documents thrice from one run, with counts read on", async () => {
    const first = (await execute('db.getCollection("orders").find({}).sort({ n: 1 })')).body;
    expect(first.success).toBe(true);
    expect(first.result.data).toHaveLength(50);
    expect(first.result.data[0]).toMatchObject({ n: 1, city: "Zürich ✓" });
    const meta = first.result._metadata;
    expect(meta).toMatchObject({ hasNext: true, total_count_is_exact: false, truncated: false, switched_database: null, tab_id: "t1" });
    expect(meta.clipboard_data[0].n).toEqual({ $numberInt: "1" });
    const pid = (await pids()).sessions[0];
    expect((await send("GET", `/api/v1/shell/${c}/shell-count?pagination_key=${meta.pagination_key}&tab_id=t1`)).body).toEqual({ count: 120 });
    const second = (await execute("ignored", { skip: 50, pagination_key: meta.pagination_key })).body;
    expect(second.result.data.map((d: { n: number }) => d.n)).toEqual(Array.from({ length: 50 }, (_, i) => i + 51));
    const third = (await execute("ignored", { skip: 100, pagination_key: meta.pagination_key })).body;
    expect(third.result.data).toHaveLength(20);
    expect(third.result._metadata).toMatchObject({ hasNext: false, total_count: 120, total_count_is_exact: true });
    expect((await pids()).sessions).toEqual([pid]);
    const history = (await send("GET", `/api/v1/query-history?type=shell`)).body;
    expect(JSON.stringify(history)).toContain("orders");
  }, 240000);

  it("times a run, answered or failed, in seconds as the other routes do", async () => {
    // A fresh tab starts its own mongosh, so the run takes a noticeable part of the wall time.
    for (const [script, tab] of [['db.getCollection("orders").countDocuments({})', "t-time-1"], ['throw new Error("late")', "t-time-2"]]) {
      const before = performance.now();
      const reply = (await execute(script, { tab_id: tab })).body;
      const wallSeconds = (performance.now() - before) / 1000;
      expect(reply.execution_time).toBeGreaterThan(0);
      expect(reply.execution_time).toBeLessThanOrEqual(wallSeconds);
    }
  }, 240000);

  it("runs in the request's database on a session that connect opened without one", async () => {
    expect((await send("POST", `/api/v1/shell/${c}/connect?tab_id=t4`)).body.success).toBe(true);
    const reply = (await execute('db.getCollection("orders").find({})', { tab_id: "t4" })).body;
    expect(reply.success).toBe(true);
    expect(reply.result.data).toHaveLength(50);
    expect(reply.result._metadata.switched_database).toBeNull();
    const elsewhere = (await execute("db.getName()", { tab_id: "t4", database_name: "other" })).body;
    expect(JSON.stringify(elsewhere.result.data)).toContain("other");
    expect(elsewhere.result._metadata.switched_database).toBeNull();
  }, 240000);

  it("answers a throw with mongosh's text, a switch of database, and bad Base64 with 400", async () => {
    const thrown = (await execute('throw new Error("nope")')).body;
    expect(thrown.success).toBe(false);
    expect(thrown.error).toContain("Uncaught Error: nope");
    const switched = (await execute("use other\ndb.things.find({})")).body;
    expect(switched.result._metadata.switched_database).toBe("other");
    const bad = await send("POST", `/api/v1/shell/${c}/execute-shell`, { database_name: "shop", query: "not base64!", tab_id: "t1" });
    expect(bad.status).toBe(400);
  }, 240000);

  it("cuts a value off at the capture limit", async () => {
    await send("POST", "/__test/shell", { capture_limit: 400 });
    const reply = (await execute('db.orders.find({}, { _id: 0 }).sort({ n: 1 })', { tab_id: "t2" })).body;
    await send("POST", "/__test/shell", { capture_limit: 16 * 1024 * 1024 });
    expect(reply.result._metadata).toMatchObject({ truncated: true, hasNext: false });
    expect(reply.result.data.length).toBeGreaterThan(0);
    expect(reply.result.data.length).toBeLessThan(50);
  }, 240000);

  it("reports a dead process as unhealthy, replaces it on connect and leaves none after DELETE", async () => {
    expect((await send("POST", `/api/v1/shell/${c}/connect?tab_id=t3`)).body.success).toBe(true);
    const [statusBefore] = [(await send("GET", `/api/v1/shell/${c}/connect/status?tab_id=t3`)).body];
    expect(statusBefore).toEqual({ connected: true, health_status: "healthy" });
    const before = new Set((await pids()).sessions);
    const all = (await pids()).sessions;
    const victim = all[all.length - 1];
    process.kill(victim, "SIGKILL");
    const health = async () => (await send("GET", `/api/v1/shell/${c}/connect/status?tab_id=t3`)).body.health_status;
    expect(await until(health, (status) => status !== "healthy")).toBe("unhealthy");
    expect((await send("POST", `/api/v1/shell/${c}/connect?tab_id=t3`)).body.success).toBe(true);
    expect((await send("GET", `/api/v1/shell/${c}/connect/status?tab_id=t3`)).body.health_status).toBe("healthy");
    void before;
    const held = (await pids()).sessions;
    await send("DELETE", "/api/v1/shell/connections/all");
    // The reply comes once each mongosh is told to end; on a loaded machine
    // their exits take seconds more.
    expect(await until(() => held.filter(alive), (left) => left.length === 0, 30000)).toEqual([]);
  }, 240000);
});

describe("/shell-stream", () => {
  it("keeps variables between inputs and ends its mongosh with the socket", async () => {
    const socket = connectSocket(`${backend.base}/shell-stream`, {
      path: "/socket.io/",
      transports: ["websocket"],
      auth: { uid, connection_id: c, database_name: "shop", tab_id: "live1", secret: backend.secret },
      extraHeaders: { Origin: "app://localhost" },
    });
    const lines: Array<{ stream: string; data: string }> = [];
    const started = new Promise<void>((resolve) =>
      socket.on("shell_data", (message) => {
        if (message.type === "status" && message.status_type === "shell_started") resolve();
        if (message.type === "output") lines.push(message);
      }),
    );
    await started;
    socket.emit("input", { command: "var x = 41" });
    socket.emit("input", { command: "x + 1" });
    socket.emit("input", { command: "nosuch()" });
    const deadline = Date.now() + 120000;
    while (Date.now() < deadline && !lines.some((line) => line.stream === "stderr")) await new Promise((r) => setTimeout(r, 200));
    expect(lines.map((line) => line.data)).toContain("42");
    expect(lines.find((line) => line.stream === "stderr")?.data).toMatch(/^Uncaught/);
    const live = (await pids()).live;
    expect(live).toHaveLength(1);
    socket.close();
    expect(await until(() => alive(live[0]), (running) => !running, 30000)).toBe(false);
  }, 240000);
});
