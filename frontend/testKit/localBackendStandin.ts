// Starts the local backend stand-in (standins/local-backend) as a real
// process on 127.0.0.1 with its test controls, for tests of the clients.
import type { ChildProcessWithoutNullStreams } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { mongoServiceClient } from "../app/shared/localBackend/index.ts";
import { STANDIN_BUILD_DIR } from "./buildLocalBackend.ts";
import { installFakeBridge, installStorages } from "./fakeBridge.ts";
import { REAL_WAIT_LIMIT_MS, untilReal } from "./realClock.ts";
import { startStandinProcess } from "./standinProcess.ts";

// compiled by the test run's global set-up
const ENTRY = path.join(STANDIN_BUILD_DIR, "dist", "main.js");
const PORT_LINE = /Running FastAPI on port (\d+)/;

export interface LoggedRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  at: number;
}

export interface Standin {
  port: number;
  base: string;
  /** The launch secret it was started with, as the native supervisor hands it over. */
  secret: string;
  child: ChildProcessWithoutNullStreams;
  requests: () => Promise<LoggedRequest[]>;
  clearRequests: () => Promise<void>;
  script: (reply: { method?: string; path: string; status: number; body?: unknown; headers?: Record<string, string>; times?: number }) => Promise<void>;
  clearScripts: () => Promise<void>;
  startTask: (uid: string, task: Record<string, unknown>) => Promise<{ task_id: string }>;
  /** The next `times` requests to the path wait `ms` before their route runs. */
  delay: (delay: { method?: string; path: string; ms: number; times?: number }) => Promise<void>;
  /** The next `times` requests to the path wait for `release()` (or `clearDelays()`) before their route runs. */
  hold: (hold: { method?: string; path: string; times?: number }) => Promise<void>;
  /** Waits until this many requests are held. */
  untilHeld: (count?: number) => Promise<void>;
  release: () => Promise<void>;
  clearDelays: () => Promise<void>;
  /** Drops the connection's open client on the backend, keeping its saved record. */
  forgetClient: (uid: string, connectionId: string) => Promise<boolean>;
  stop: () => Promise<void>;
}

async function control(base: string, method: string, pathname: string, body?: unknown, uid?: string): Promise<unknown> {
  const headers: Record<string, string> = {};
  if (body !== undefined) headers["content-type"] = "application/json";
  if (uid) headers.uid = uid;
  const response = await fetch(base + pathname, {
    method,
    headers,
    ...(body !== undefined ? { body: JSON.stringify(body) } : {}),
    // a loaded machine answers in seconds; only a hung stand-in reaches this
    signal: AbortSignal.timeout(REAL_WAIT_LIMIT_MS),
  });
  if (!response.ok) throw new Error(`${method} ${pathname}: ${response.status} ${await response.text()}`);
  return response.json();
}

/** `allowOrigins`: page origins besides the application's, such as a component test's document. */
export async function startStandin({ allowOrigins = [] }: { allowOrigins?: string[] } = {}): Promise<Standin> {
  const configDir = mkdtempSync(path.join(tmpdir(), "tarnwick-frontend-backend."));
  const origins = allowOrigins.flatMap((origin) => ["--allow-origin", origin]);
  const secret = randomBytes(32).toString("hex");
  const { port, child, exited } = await startStandinProcess(
    ENTRY,
    ["--config-path", configDir, "--test-controls", ...origins],
    PORT_LINE,
    "port line",
    { TARNWICK_BACKEND_SECRET: secret },
  );
  const base = `http://127.0.0.1:${port}`;
  return {
    port,
    base,
    secret,
    child,
    requests: async () => (await control(base, "GET", "/__test/requests")) as LoggedRequest[],
    clearRequests: async () => void (await control(base, "DELETE", "/__test/requests")),
    script: async (reply) => void (await control(base, "POST", "/__test/replies", reply)),
    clearScripts: async () => void (await control(base, "DELETE", "/__test/replies")),
    startTask: async (uid, task) => (await control(base, "POST", "/__test/tasks", task, uid)) as { task_id: string },
    delay: async (delay) => void (await control(base, "POST", "/__test/delays", delay)),
    hold: async (hold) => void (await control(base, "POST", "/__test/delays", { ...hold, held: true })),
    untilHeld: (count = 1) =>
      untilReal(async () => ((await control(base, "GET", "/__test/delays/held")) as { held: number }).held >= count),
    release: async () => void (await control(base, "POST", "/__test/delays/release")),
    clearDelays: async () => void (await control(base, "DELETE", "/__test/delays")),
    forgetClient: async (uid, connectionId) =>
      ((await control(base, "POST", "/__test/forget-client", { connection_id: connectionId }, uid)) as { forgotten: boolean }).forgotten,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGKILL");
        await exited;
      }
      rmSync(configDir, { recursive: true, force: true });
    },
  };
}

/** The bridge's answers about a running backend: its port and its launch secret. */
export function backendCommands(standin: Standin) {
  return { get_port: () => standin.port, get_backend_secret: () => standin.secret };
}

/** The page as the clients find it beside a running backend: the user stored, the port and secret from the bridge. */
export function installBackendPage(standin: Standin, uid: string) {
  const storages = installStorages();
  storages.local.setItem("user", JSON.stringify({ id: uid }));
  const bridge = installFakeBridge({ ...backendCommands(standin), "plugin:app|version": () => "1.2.20" });
  return { ...storages, bridge };
}

/** Saves a connection to the MongoDB stand-in on this port and opens it; its id. */
export async function openStandinConnection(mongoPort: number): Promise<string> {
  const created = await mongoServiceClient.createConnection({
    name: "Sample",
    server: { type: "standalone", host: "127.0.0.1", port: mongoPort },
    auth: { mechanism: "none", auth_source: "admin" },
    ssl: { enabled: false },
  });
  await mongoServiceClient.initializeConnection(created.data.id);
  return created.data.id;
}

/**
 * One stand-in for a test file, with the page installed beside it before each test (the scripts and the
 * request log cleared, the client's port forgotten). Tasks started through `startTask` are aborted after
 * each test: the stand-in runs tasks one at a time, so a long one left behind would hold up the next test's.
 */
export function backendStandinPerFile(
  hooks: {
    beforeAll: (fn: () => Promise<void>) => void;
    afterAll: (fn: () => Promise<void>) => void;
    beforeEach: (fn: () => Promise<void>) => void;
    afterEach: (fn: () => Promise<void>) => void;
  },
  uid: string,
) {
  let standin: Standin | null = null;
  let page: ReturnType<typeof installBackendPage> | null = null;
  const started: string[] = [];
  const running = (): Standin => {
    if (!standin) throw new Error("the local backend stand-in has not started");
    return standin;
  };
  hooks.beforeAll(async () => {
    standin = await startStandin();
  });
  hooks.afterAll(async () => {
    await standin?.stop();
  });
  hooks.beforeEach(async () => {
    page = installBackendPage(running(), uid);
    mongoServiceClient.clearPort();
    await running().clearScripts();
    await running().clearRequests();
  });
  hooks.afterEach(async () => {
    for (const id of started.splice(0)) await mongoServiceClient.abortTask(id).catch(() => {});
    page?.bridge.uninstall();
  });
  return {
    standin: running,
    bridge: () => {
      if (!page) throw new Error("the page is installed before each test");
      return page.bridge;
    },
    /** Starts a scripted task for the file's user; its id. */
    startTask: async (spec: Record<string, unknown>): Promise<string> => {
      const { task_id: id } = await running().startTask(uid, spec);
      started.push(id);
      return id;
    },
  };
}
