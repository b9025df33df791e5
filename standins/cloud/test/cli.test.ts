import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";
import { until } from "./until.js";

// The command line as the demo script and the end-to-end harness start it.
const CLI = fileURLToPath(new URL("../dist/cli.js", import.meta.url));
const READY = /^Cloud stand-in ready on port (\d+)\n/;

interface Started {
  child: ChildProcessWithoutNullStreams;
  tmp: string;
  port: number;
  output: () => string;
  errors: () => string;
  exited: Promise<number | null>;
}

const children: ChildProcessWithoutNullStreams[] = [];
const dirs: string[] = [];
afterEach(() => {
  for (const child of children.splice(0)) if (child.exitCode === null) child.kill("SIGKILL");
  for (const dir of dirs.splice(0)) rmSync(dir, { recursive: true, force: true });
});

// Each child gets a temporary directory of its own, so what it leaves there can be seen and removed.
function run(args: string[]): { child: ChildProcessWithoutNullStreams; tmp: string; output: () => string; errors: () => string; exited: Promise<number | null> } {
  const tmp = mkdtempSync(path.join(tmpdir(), "cloud-cli-tmp."));
  dirs.push(tmp);
  const child = spawn(process.execPath, [CLI, ...args], { env: { PATH: process.env.PATH, TMPDIR: tmp } });
  children.push(child);
  let output = "";
  let errors = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (errors += chunk));
  const exited = new Promise<number | null>((resolve) => child.on("exit", (code) => resolve(code)));
  return { child, tmp, output: () => output, errors: () => errors, exited };
}

async function start(args: string[]): Promise<Started> {
  const started = run(args);
  await until(
    () => READY.test(started.output()) || started.child.exitCode !== null,
    (done) => done,
  ).catch(() => undefined);
  if (!READY.test(started.output())) throw new Error(`no ready line: ${started.output()} ${started.errors()}`);
  return { ...started, port: Number(READY.exec(started.output())![1]) };
}

describe("command line", () => {
  it("prints exactly the ready line, then one line per mail with its link, and no password", async () => {
    const dataDir = mkdtempSync(path.join(tmpdir(), "cloud-cli."));
    dirs.push(dataDir);
    const cloud = await start(["--port", "0", "--data-dir", dataDir]);
    expect(cloud.output()).toBe(`Cloud stand-in ready on port ${cloud.port}\n`);
    const base = `http://127.0.0.1:${cloud.port}/api/v1`;
    const post = (route: string, body: unknown) =>
      fetch(base + route, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
    expect((await post("/auth/register", { email: "ada@example.com", fullName: "Ada", password: "a long secret" })).status).toBe(200);
    expect((await post("/auth/forgot-password", { email: "ada@example.com" })).status).toBe(200);

    // The lines travel through a pipe; they may arrive after the answers.
    const lines = await until(
      () => cloud.output().trimEnd().split("\n"),
      (shown) => shown.length >= 3,
    );
    expect(lines).toHaveLength(3);
    expect(lines[1]).toMatch(new RegExp(`^Mail to ada@example\\.com: Verify your Tarnwick email address http://127\\.0\\.0\\.1:${cloud.port}/api/v1/auth/verify-email\\?token=\\S+$`));
    expect(lines[2]).toMatch(new RegExp(`^Mail to ada@example\\.com: Reset your Tarnwick password http://127\\.0\\.0\\.1:${cloud.port}/reset-password\\?token=\\S+&email=ada%40example\\.com$`));
    expect(cloud.output() + cloud.errors()).not.toContain("a long secret");
    expect(existsSync(path.join(dataDir, "cloud.sqlite"))).toBe(true);

    cloud.child.kill("SIGTERM");
    expect(await cloud.exited).toBe(0);
    expect(existsSync(path.join(dataDir, "cloud.sqlite"))).toBe(true);
  });

  it("keeps its data in the directory across a restart", async () => {
    const dataDir = mkdtempSync(path.join(tmpdir(), "cloud-cli."));
    dirs.push(dataDir);
    const first = await start(["--port", "0", "--data-dir", dataDir]);
    const register = await fetch(`http://127.0.0.1:${first.port}/api/v1/auth/register`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ email: "kept@example.com", fullName: "Kept", password: "a long secret" }),
    });
    expect(register.status).toBe(200);
    first.child.kill("SIGTERM");
    await first.exited;

    const second = await start(["--port", "0", "--data-dir", dataDir]);
    const login = await fetch(`http://127.0.0.1:${second.port}/api/v1/auth/login`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ email: "kept@example.com", password: "a long secret" }),
    });
    expect(login.status).toBe(200);
  });

  it("without --data-dir keeps its database in a temporary directory that it removes at exit", async () => {
    const cloud = await start(["--port", "0"]);
    const [made] = readdirSync(cloud.tmp);
    expect(existsSync(path.join(cloud.tmp, made, "cloud.sqlite"))).toBe(true);
    cloud.child.kill("SIGTERM");
    expect(await cloud.exited).toBe(0);
    expect(readdirSync(cloud.tmp)).toEqual([]);
  });

  it("answers the test controls only with --test-controls", async () => {
    const plain = await start(["--port", "0"]);
    const armed = await start(["--port", "0", "--test-controls"]);
    expect((await fetch(`http://127.0.0.1:${plain.port}/__test/outbox`)).status).toBe(404);
    expect((await fetch(`http://127.0.0.1:${armed.port}/__test/outbox`)).status).toBe(200);
  });

  it.each([
    [["--port", "x"], "--port needs a number"],
    [["--access-token-seconds", "0"], "--access-token-seconds needs a whole number"],
    [["--allow-origin", "*"], "--allow-origin needs one origin"],
    [["--frobnicate"], "unknown argument: --frobnicate"],
  ])("refuses %j with status 2", async (args, message) => {
    const cloud = run(args);
    expect(await cloud.exited).toBe(2);
    expect(cloud.errors()).toContain(message);
    expect(cloud.output()).toBe("");
  });
  it("adds an account to the organisation another owns in a data directory it serves, and says why it cannot", async () => {
    const dataDir = mkdtempSync(path.join(tmpdir(), "cloud-cli."));
    dirs.push(dataDir);
    const cloud = await start(["--port", "0", "--data-dir", dataDir]);
    const api = (route: string, body: unknown) =>
      fetch(`http://127.0.0.1:${cloud.port}/api/v1${route}`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
    for (const [email, fullName] of [["olive@example.com", "Olive"], ["milo@example.com", "Milo"]]) {
      expect((await api("/auth/register", { email, fullName, password: "a long secret" })).status).toBe(200);
    }
    const added = run(["add-member", "--data-dir", dataDir, "milo@example.com", "olive@example.com"]);
    expect([await added.exited, added.output()]).toEqual([0, "milo@example.com is now a member of the organisation olive@example.com owns\n"]);

    type Orgs = { data: { user: { organizations: { owned: { orgId: string }[]; member: { orgId: string; role: string }[] } } } };
    const organisations = async (email: string) => ((await (await api("/auth/login", { email, password: "a long secret" })).json()) as Orgs).data.user.organizations;
    const owned = (await organisations("olive@example.com")).owned[0]!.orgId;
    expect((await organisations("milo@example.com")).member).toEqual([expect.objectContaining({ orgId: owned, role: "member" })]);

    const refusals: [string[], string][] = [
      [["add-member"], "usage: cli.js add-member --data-dir DIR MEMBER_EMAIL OWNER_EMAIL"],
      [["add-member", "--data-dir", path.join(dataDir, "elsewhere"), "milo@example.com", "olive@example.com"], "no cloud.sqlite in"],
      [["add-member", "--data-dir", dataDir, "nobody@example.com", "olive@example.com"], "no account nobody@example.com"],
      [["add-member", "--data-dir", dataDir, "--frobnicate", "milo@example.com", "olive@example.com"], "unknown argument: --frobnicate"],
    ];
    for (const [args, message] of refusals) {
      const refused = run(args);
      expect([await refused.exited, refused.output()]).toEqual([2, ""]);
      expect(refused.errors()).toContain(message);
    }
    // Six Node processes one after another, each loading its modules on a machine that may be busy.
  }, 300_000);
});
