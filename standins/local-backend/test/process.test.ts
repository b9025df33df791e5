import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { ENTRY, api, startStandin, until, type RunningStandin } from "./standin.js";

let running: RunningStandin[] = [];
afterEach(async () => {
  await Promise.all(running.map((standin) => standin.stop()));
  running = [];
});
async function start(...args: Parameters<typeof startStandin>) {
  const standin = await startStandin(...args);
  running.push(standin);
  return standin;
}

describe("process contract", () => {
  it("prints exactly the port line once it listens, and /health answers there", async () => {
    const standin = await start([]);
    expect(standin.output()).toBe(`Running FastAPI on port ${standin.port}\n`);
    const health = await fetch(`${standin.base}/health`, { headers: { "X-Backend-Secret": standin.secret } });
    expect(health.status).toBe(200);
  });

  it("takes its directory from APP_CONFIG_DIR when no --config-path is given", async () => {
    const dir = mkdtempSync(path.join(tmpdir(), "local-backend-env."));
    const child = spawn(process.execPath, [ENTRY], { env: { APP_CONFIG_DIR: dir, TARNWICK_BACKEND_SECRET: "s".repeat(64) } });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    const exited = new Promise<number | null>((resolve) => child.on("exit", resolve));
    await until(() => output, (shown) => /port \d+\n/.test(shown) || child.exitCode !== null, 60_000);
    expect(output).toMatch(/^Running FastAPI on port \d+\n$/);
    child.stdin.end();
    expect(await exited).toBe(0);
  });

  it.each([
    ["the shutdown line", (standin: RunningStandin) => standin.child.stdin.write("shutdown\n")],
    ["the end of its input", (standin: RunningStandin) => standin.child.stdin.end()],
  ])("ends with status 0 on %s", async (_name, ask) => {
    const standin = await start([]);
    ask(standin);
    expect(await standin.exited).toBe(0);
  });

  it("ends with status 0 on shutdown while a progress socket is open", async () => {
    const { io } = await import("socket.io-client");
    const standin = await start([]);
    const socket = io(`${standin.base}/export-progress`, { transports: ["websocket"], query: { task_id: "warmup" }, auth: { secret: standin.secret, uid: "u" } });
    await new Promise<void>((resolve) => socket.on("connect", () => resolve()));
    standin.child.stdin.write("shutdown\n");
    expect(await standin.exited).toBe(0);
    socket.close();
  });

  it.each([
    [[], {}, "no configuration directory"],
    [["--config-path"], {}, "--config-path needs a directory"],
    [["--config-path", "/tmp", "--allow-origin", "*"], {}, "not *"],
    [["--config-path", "/tmp", "--bogus"], {}, "unknown argument: --bogus"],
    [["--config-path", "/tmp"], {}, "no launch secret"],
    [["--config-path", "/tmp"], { TARNWICK_BACKEND_SECRET: "short" }, "no launch secret"],
  ])("refuses to start with %j", async (args, env, message) => {
    const child = spawn(process.execPath, [ENTRY, ...args], { env });
    let errors = "";
    child.stderr.on("data", (chunk) => (errors += chunk));
    const code = await new Promise<number | null>((resolve) => child.on("exit", resolve));
    expect(code).toBe(2);
    expect(errors).toContain(message);
  });

  it("ends at once with the asked status on the abrupt-exit control", async () => {
    const standin = await start(["--test-controls"]);
    await api(standin, "/__test/exit", { method: "POST", body: JSON.stringify({ code: 3 }) }).catch(() => undefined);
    expect(await standin.exited).toBe(3);
  });

  it("has no test controls without the test switch", async () => {
    const standin = await start([]);
    const reply = await api(standin, "/__test/exit", { method: "POST", body: "{}" });
    expect(reply.status).toBe(404);
    expect(standin.child.exitCode).toBeNull();
  });
});
