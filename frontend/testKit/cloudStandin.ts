// Starts the cloud stand-in (standins/cloud) as a real process on 127.0.0.1
// with its test controls, and points the cloud client at it.
import path from "node:path";
import { setCloudOrigin } from "../app/shared/cloud/config.ts";
import { CLOUD_STANDIN_DIR } from "./buildCloudStandin.ts";
import { startStandinProcess } from "./standinProcess.ts";

const CLI = path.join(CLOUD_STANDIN_DIR, "dist", "cli.js");
const READY = /Cloud stand-in ready on port (\d+)/;

/** What the stand-in's request log tells of a request (it keeps no values of credentials). */
export interface LoggedCloudRequest {
  method: string;
  path: string;
  [more: string]: unknown;
}

export interface CloudStandin {
  url: string;
  output: () => string;
  control: <T = unknown>(method: string, pathname: string, body?: unknown) => Promise<T>;
  requests: () => Promise<LoggedCloudRequest[]>;
  fault: (fault: { path: string; method?: string; status?: number; body?: unknown; delayMs?: number; close?: boolean; times?: number }) => Promise<void>;
  seedUser: (email: string, password: string, extra?: Record<string, unknown>) => Promise<{ id: string; email: string; secret?: string; backupCodes?: string[] }>;
  reset: () => Promise<void>;
  stop: () => Promise<void>;
}

export async function startCloudStandin(args: string[] = []): Promise<CloudStandin> {
  const allowOrigin = typeof location !== "undefined" && location.origin.startsWith("http") ? ["--allow-origin", location.origin] : [];
  const { port, child, output, exited } = await startStandinProcess(
    CLI,
    ["--port", "0", "--test-controls", ...allowOrigin, ...args],
    READY,
    "ready line",
  );
  const url = `http://127.0.0.1:${port}`;
  setCloudOrigin(url);
  const control = async <T,>(method: string, pathname: string, body?: unknown): Promise<T> => {
    const { request } = await import("node:http");
    // Node's own HTTP client: the page's fetch stays the one under test.
    return new Promise<T>((resolve, reject) => {
      const payload = body === undefined ? undefined : JSON.stringify(body);
      const req = request(
        `${url}/__test${pathname}`,
        { method, headers: payload ? { "content-type": "application/json" } : {}, timeout: 5000 },
        (res) => {
          let text = "";
          res.on("data", (c: Buffer) => (text += c.toString()));
          res.on("end", () => {
            if ((res.statusCode ?? 500) >= 400) reject(new Error(`${method} ${pathname}: ${res.statusCode} ${text}`));
            else resolve((JSON.parse(text || "null") as { data: T } | null)?.data as T);
          });
        },
      );
      req.on("error", reject);
      if (payload) req.write(payload);
      req.end();
    });
  };
  return {
    url,
    output,
    control,
    requests: () => control<LoggedCloudRequest[]>("GET", "/requests"),
    fault: async (fault) => void (await control("POST", "/faults", fault)),
    seedUser: (email, password, extra = {}) => control("POST", "/users", { email, password, ...extra }),
    reset: async () => void (await control("POST", "/reset")),
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await exited;
      }
    },
  };
}

/** One stand-in for a test file, reset before each test; the client points at it. */
export function cloudStandinPerFile(hooks: {
  beforeAll: (fn: () => Promise<void>) => void;
  afterAll: (fn: () => Promise<void>) => void;
  beforeEach: (fn: () => Promise<void>) => void;
}): () => CloudStandin {
  let cloud: CloudStandin | null = null;
  hooks.beforeAll(async () => {
    cloud = await startCloudStandin();
  });
  hooks.afterAll(async () => {
    await cloud?.stop();
  });
  hooks.beforeEach(async () => {
    await cloud?.reset();
  });
  return () => {
    if (!cloud) throw new Error("the cloud stand-in has not started");
    return cloud;
  };
}
