// The data directory across restarts, crashes and a second server, through the library and the command line.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, test } from "vitest";
import { startMongoServer } from "../src/index.js";
import { client, keyOrderOf, serverError, tempDir, until } from "./helpers.js";

const CLI = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "dist", "cli.js");
const children: ChildProcess[] = [];
const dirs: string[] = [];

afterEach(() => {
  for (const c of children.splice(0)) if (c.exitCode === null && c.signalCode === null) c.kill("SIGKILL");
  for (const d of dirs.splice(0)) fs.rmSync(d, { recursive: true, force: true });
});

function dataDir(): string {
  const d = tempDir("data");
  dirs.push(d);
  return d;
}

interface Cli {
  child: ChildProcess;
  port: Promise<number>;
  exited: Promise<{ code: number | null; signal: string | null; stdout: string; stderr: string }>;
}

function startCli(args: string[], env: Record<string, string> = {}, stdin?: string): Cli {
  const child = spawn(process.execPath, [CLI, "--port", "0", ...args], { env: { ...process.env, ...env }, stdio: ["pipe", "pipe", "pipe"] });
  children.push(child);
  let stdout = "";
  let stderr = "";
  child.stderr!.on("data", (d) => (stderr += d));
  const port = new Promise<number>((resolve, reject) => {
    child.stdout!.on("data", (d) => {
      stdout += d;
      const m = /^MongoDB stand-in ready on port (\d+)\n/.exec(stdout);
      if (m) resolve(Number(m[1]));
    });
    child.on("exit", () => reject(new Error(`exited before ready: ${stderr}`)));
  });
  port.catch(() => {});
  const exited = new Promise<{ code: number | null; signal: string | null; stdout: string; stderr: string }>((resolve) =>
    child.on("exit", (code, signal) => resolve({ code, signal, stdout, stderr })));
  child.stdin!.end(stdin ?? "");
  return { child, port, exited };
}

describe("data directory", () => {
  test("a restart on the same directory keeps data, indexes and users", async () => {
    const dir = dataDir();
    const first = await startMongoServer({ port: 0, dataDir: dir, users: [{ user: "root", pwd: "pw", roles: ["root"] }] });
    const auth = (uri: string) => client(uri.replace("mongodb://", "mongodb://root:pw@"));
    let c = auth(first.uri);
    await c.db("keep").collection("t").createIndex({ email: 1 }, { unique: true });
    await c.db("keep").collection("t").createIndex(new Map<string, 1 | -1>([["b", 1], ["0", -1]]));
    await c.db("keep").collection("t").insertMany([{ _id: 1, email: "a@x" }, { _id: 2, email: "b@x" }]);
    await c.db("keep").createCollection("v", { viewOn: "t", pipeline: [{ $match: { _id: 2 } }] });
    await c.close();
    await first.stop();

    const second = await startMongoServer({ port: 0, dataDir: dir });
    try {
      const anon = client(second.uri);
      expect((await serverError(anon.db("keep").collection("t").findOne({}))).code).toBe(13);
      await anon.close();
      c = auth(second.uri);
      expect(await c.db("keep").collection("t").find().toArray()).toEqual([{ _id: 1, email: "a@x" }, { _id: 2, email: "b@x" }]);
      expect(await c.db("keep").collection("v").find().toArray()).toEqual([{ _id: 2, email: "b@x" }]);
      expect((await serverError(c.db("keep").collection("t").insertOne({ email: "a@x" }))).code).toBe(11000);
      const indexes = (await c.db("keep").collection("t").listIndexes({ raw: true }).toArray()) as unknown as Uint8Array[];
      expect(indexes.map(keyOrderOf)).toEqual([["_id"], ["email"], ["b", "0"]]);
      await c.close();
    } finally {
      await second.stop();
    }
  });

  test("a second server on the same directory refuses to start", async () => {
    const dir = dataDir();
    const first = await startMongoServer({ port: 0, dataDir: dir });
    try {
      await expect(startMongoServer({ port: 0, dataDir: dir })).rejects.toThrow(/in use/);
      const cli = startCli(["--data-dir", dir]);
      const result = await cli.exited;
      expect([result.code, result.stdout, result.stderr]).toEqual([1, "", expect.stringMatching(/in use by another server/)]);
    } finally {
      await first.stop();
    }
  });

  test("a crash before the rename leaves the old state loadable", async () => {
    const dir = dataDir();
    const before = startCli(["--data-dir", dir]);
    let c = client(`mongodb://127.0.0.1:${await before.port}/`);
    await c.db("crash").collection("t").insertOne({ _id: 1, v: "saved" });
    await c.close();
    before.child.kill("SIGTERM");
    expect((await before.exited).code).toBe(0);

    // This one dies by SIGKILL after writing its new file and before renaming it over the old one.
    const crashing = startCli(["--data-dir", dir], { TARNWICK_MONGO_STANDIN_FAULT: "crash-before-rename" });
    c = client(`mongodb://127.0.0.1:${await crashing.port}/`);
    await c.db("crash").collection("t").insertOne({ _id: 2, v: "lost" });
    expect((await crashing.exited).signal).toBe("SIGKILL");
    await c.close(true);
    expect(fs.readdirSync(dir).sort()).toEqual(["crash.bson", "crash.bson.tmp", "mongod.lock"]);

    const after = startCli(["--data-dir", dir]);
    c = client(`mongodb://127.0.0.1:${await after.port}/`);
    expect(await c.db("crash").collection("t").find().toArray()).toEqual([{ _id: 1, v: "saved" }]);
    await c.close();
    after.child.kill("SIGTERM");
    expect((await after.exited).code).toBe(0);
  });
});

/** Whether one of the process's threads sits in openat(2) (x86-64 syscall 257), as /proc shows it. */
function inOpenat(pid: number): boolean {
  return fs.readdirSync(`/proc/${pid}/task`).some((tid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/task/${tid}/syscall`, "utf8").startsWith("257 ");
    } catch {
      return false; // the thread ended
    }
  });
}

describe("saves beside the clients", () => {
  test("a save the disk holds up does not hold up the replies", async () => {
    const dir = dataDir();
    const cli = startCli(["--data-dir", dir]);
    const c = client(`mongodb://127.0.0.1:${await cli.port}/`);
    // The save opens its new file for writing; a named pipe there holds that open until a reader comes, which none does.
    execFileSync("mkfifo", [path.join(dir, "held.bson.tmp")]);
    await c.db("held").collection("t").insertOne({ _id: 1 });
    await until(() => inOpenat(cli.child.pid!), (held) => held);
    const ping = c.db("admin").command({ ping: 1 });
    const limit = new Promise((_, reject) => setTimeout(() => reject(new Error("no reply while the save was held")), 30_000));
    expect(await Promise.race([ping, limit])).toEqual({ ok: 1 });
    expect(await c.db("held").collection("t").countDocuments()).toBe(1);
    await c.close(true);
  });
});

describe("command line", () => {
  test("prints one ready line and the URI, takes users from stdin, and saves and exits 0 on SIGTERM", async () => {
    const dir = dataDir();
    const cli = startCli(["--data-dir", dir, "--users-stdin"], {}, JSON.stringify([{ user: "ops", pwd: "from stdin", roles: ["root"] }]));
    const port = await cli.port;
    const c = client(`mongodb://ops:${encodeURIComponent("from stdin")}@127.0.0.1:${port}/`);
    await c.db("cli").collection("t").insertOne({ _id: "x" });
    await c.close();
    cli.child.kill("SIGTERM");
    const result = await cli.exited;
    expect([result.code, result.stdout]).toEqual([0, `MongoDB stand-in ready on port ${port}\nmongodb://127.0.0.1:${port}/\n`]);
    expect(fs.readdirSync(dir).sort()).toEqual(["admin.bson", "cli.bson"]);
    expect(fs.readFileSync(path.join(dir, "admin.bson")).includes("from stdin")).toBe(false);
  });
});
