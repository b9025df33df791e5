// Starts the built stand-in as its own process, the way the native supervisor does.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const ENTRY = fileURLToPath(new URL("../dist/main.js", import.meta.url));
export const PORT_LINE = /^Running FastAPI on port (\d+)$/m;

export interface RunningStandin {
  child: ChildProcessWithoutNullStreams;
  port: number;
  base: string;
  configDir: string;
  /** The launch secret it was started with, as the supervisor hands it over. */
  secret: string;
  output: () => string;
  exited: Promise<number | null>;
  stop: () => Promise<void>;
}

// A private session bus with an unlocked gnome-keyring, then the stand-in inside it: the
// keyring tests' world. The keyring ends with the bus when the stand-in ends.
const IN_KEYRING_SESSION = [
  "dbus-run-session",
  "--",
  "sh",
  "-c",
  'printf %s throw-away | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null && exec "$@"',
  "keyring-session",
];

export async function startStandin(
  args: string[] = ["--test-controls"],
  env: NodeJS.ProcessEnv = {},
  withKeyring = false,
): Promise<RunningStandin> {
  const configDir = mkdtempSync(path.join(tmpdir(), "local-backend-test."));
  const command = [...(withKeyring ? IN_KEYRING_SESSION : []), process.execPath, ENTRY, "--config-path", configDir, ...args];
  const home = withKeyring ? mkdtempSync(path.join(tmpdir(), "local-backend-home.")) : null;
  const secret = randomBytes(32).toString("hex");
  const child = spawn(command[0], command.slice(1), {
    env: { PATH: process.env.PATH, TARNWICK_BACKEND_SECRET: secret, ...(home ? { HOME: home, XDG_DATA_HOME: home, XDG_RUNTIME_DIR: home } : {}), ...env },
    stdio: ["pipe", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const exited = new Promise<number | null>((resolve) => child.on("exit", (code) => resolve(code)));
  const port = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no port line within 170 s: ${output}`)), 170_000);
    const look = () => {
      const match = PORT_LINE.exec(output);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    };
    child.stdout.on("data", look);
    exited.then((code) => reject(new Error(`exited with ${code} before its port line: ${output}`)));
  });
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      if (withKeyring) {
        // the session ends with the stand-in, and takes its keyring daemon and bus along
        child.stdin.end("shutdown\n");
        const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
        await exited;
        clearTimeout(timer);
      } else {
        child.kill("SIGKILL");
        await exited;
      }
    }
    rmSync(configDir, { recursive: true, force: true });
    if (home) rmSync(home, { recursive: true, force: true });
  };
  return { child, port, base: `http://127.0.0.1:${port}`, configDir, secret, output: () => output, exited, stop };
}

export const APP_ORIGIN = "app://localhost";
export const SECRET_HEADER = "X-Backend-Secret";

export async function api(
  standin: RunningStandin,
  pathname: string,
  init: RequestInit & { uid?: string | null; org?: string; secret?: string | null } = {},
): Promise<{ status: number; body: any; headers: Headers }> {
  const headers = new Headers(init.headers);
  if (init.secret !== null) headers.set(SECRET_HEADER, init.secret ?? standin.secret);
  if (init.uid !== null) headers.set("uid", init.uid ?? "user-1");
  if (init.org) headers.set("x-organization-id", init.org);
  if (init.body !== undefined && !headers.has("content-type")) headers.set("content-type", "application/json");
  const response = await fetch(standin.base + pathname, { ...init, headers });
  const text = await response.text();
  let body: unknown = null;
  try {
    body = text === "" ? null : JSON.parse(text);
  } catch {
    body = text;
  }
  return { status: response.status, body, headers: response.headers };
}

export async function until<T>(read: () => T | Promise<T>, ok: (value: T) => boolean, timeoutMs = 60_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (ok(value)) return value;
    if (Date.now() > deadline) throw new Error(`condition not met within ${timeoutMs} ms; last: ${JSON.stringify(value)}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/** Saves and opens an unauthenticated connection to a MongoDB on this machine; its id. */
export async function openLocalConnection(standin: RunningStandin, mongoPort: number, uid: string, org?: string): Promise<string> {
  const created = await api(standin, "/api/v1/connections/?storage_type=local", {
    method: "POST",
    uid,
    org,
    body: JSON.stringify({
      name: "Local",
      server: { type: "standalone", host: "127.0.0.1", port: mongoPort },
      auth: { mechanism: "none", auth_source: "admin" },
      ssl: { enabled: false, allow_invalid_certificates: false, allow_invalid_hostnames: false, tls_protocol: "TLS" },
      options: { serverSelectionTimeoutMS: 2000 },
    }),
  });
  const id: string = created.body.data.id;
  await api(standin, `/api/v1/connections/${id}`, { uid, org });
  return id;
}

/** The task's record once it has ended (polled; the limit is only reached by a task that never ends). */
export async function taskOutcome(backend: RunningStandin, uid: string, taskId: string, waitMs = 120_000): Promise<Record<string, unknown>> {
  for (const end = Date.now() + waitMs; Date.now() < end; ) {
    const record = await api(backend, `/api/v1/tasks/status/${taskId}`, { uid });
    if (["completed", "failed", "aborted"].includes(record.body.status)) return record.body;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`task ${taskId} did not end`);
}
