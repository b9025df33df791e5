// Only the page that the supervisor handed the launch secret to gets answers; a name other
// than the loopback ones with this port is refused; what one user sets stays that user's.
import { chmodSync, mkdtempSync, writeFileSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { io, type Socket } from "socket.io-client";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { APP_ORIGIN, SECRET_HEADER, api, startStandin, until, type RunningStandin } from "./standin.js";

let standin: RunningStandin;
const sockets: Socket[] = [];
beforeAll(async () => {
  standin = await startStandin(["--test-controls"]);
});
afterEach(() => sockets.splice(0).forEach((socket) => socket.close()));
afterAll(() => standin.stop());

const REFUSED = { detail: { code: "BACKEND_SECRET_REQUIRED", message: "This backend answers only the Tarnwick window that started it" } };

/** A raw request with exactly these headers (fetch would set Host itself). */
function raw(pathname: string, headers: Record<string, string>): Promise<{ status: number; body: string }> {
  return new Promise((resolve, reject) => {
    const req = httpRequest({ host: "127.0.0.1", port: standin.port, path: pathname, headers, setHost: false }, (res) => {
      let body = "";
      res.on("data", (chunk) => (body += chunk));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, body }));
    });
    req.on("error", reject);
    req.end();
  });
}

function connect(namespace: string, auth: Record<string, unknown>): Socket {
  const socket = io(standin.base + namespace, { path: "/socket.io/", transports: ["websocket"], reconnection: false, forceNew: true, auth, query: { task_id: "warmup" } });
  sockets.push(socket);
  return socket;
}
const outcome = (socket: Socket) =>
  new Promise<string>((resolve) => {
    socket.on("connect", () => resolve("connected"));
    socket.on("connect_error", (error) => resolve(error.message));
  });

describe("launch secret", () => {
  it.each([
    ["no secret", null],
    ["an empty secret", ""],
    ["a wrong secret", "f".repeat(64)],
    ["the secret cut short", "cut"],
    ["the secret with more after it", "more"],
  ])("refuses a request with %s before routing, with 401 in the error shape", async (_name, given) => {
    const secret = given === "cut" ? standin.secret.slice(0, -1) : given === "more" ? standin.secret + "0" : given;
    for (const pathname of ["/health", "/api/v1/connections/", "/api/v1/settings/"]) {
      // a scripted reply proves routing never saw the request: it stays unused
      await api(standin, "/__test/replies", { method: "POST", body: JSON.stringify({ method: "GET", path: pathname, status: 299, body: {} }) });
      const refused = await api(standin, pathname, { secret, headers: { Origin: APP_ORIGIN } });
      expect(refused.status, pathname).toBe(401);
      expect(refused.body).toEqual(REFUSED);
      // the page can read the refusal: it carries the CORS answer
      expect(refused.headers.get("access-control-allow-origin")).toBe(APP_ORIGIN);
      expect((await api(standin, pathname)).status, pathname).toBe(299);
    }
  });

  it("answers a CORS preflight without the secret, and lets the page send it", async () => {
    const reply = await fetch(standin.base + "/api/v1/connections/", {
      method: "OPTIONS",
      headers: { Origin: APP_ORIGIN, "Access-Control-Request-Method": "GET", "Access-Control-Request-Headers": "uid, x-backend-secret" },
    });
    expect(reply.status).toBe(204);
    expect(reply.headers.get("access-control-allow-headers")!.toLowerCase()).toContain("x-backend-secret");
  });

  it("refuses Socket.IO connections without the secret on every namespace", async () => {
    for (const namespace of ["/", "/export-progress", "/shell-stream"]) {
      const identity = { uid: "u", connection_id: "c", tab_id: "t" };
      expect(await outcome(connect(namespace, identity)), namespace).toBe(REFUSED.detail.message);
      expect(await outcome(connect(namespace, { ...identity, secret: "0".repeat(64) })), namespace).toBe(REFUSED.detail.message);
    }
    expect(await outcome(connect("/export-progress", { uid: "u", secret: standin.secret }))).toBe("connected");
  });
});

describe("host rule", () => {
  it.each([
    ["evil.example", 403],
    [`evil.example:PORT`, 403],
    ["127.0.0.1", 403],
    ["127.0.0.1:1", 403],
    ["localhost", 403],
    ["127.0.0.1.evil.example:PORT", 403],
    ["127.0.0.1:PORT", 200],
    ["localhost:PORT", 200],
  ])("Host %s answers %i", async (host, status) => {
    const reply = await raw("/api/v1/connections/", { Host: host.replace("PORT", String(standin.port)), uid: "u", [SECRET_HEADER]: standin.secret });
    expect(reply.status).toBe(status);
    if (status === 403) expect(JSON.parse(reply.body)).toEqual({ detail: { code: "HOST_NOT_ALLOWED", message: "Host not allowed" } });
  });

  it("refuses a Socket.IO handshake under a foreign Host", async () => {
    const reply = await raw("/socket.io/?EIO=4&transport=polling", { Host: `rebound.example:${standin.port}` });
    expect(reply.status).toBe(403);
  });
});

describe("user ids", () => {
  it.each([
    ["uid", { uid: "u".repeat(5000) }, "INVALID_UID", "uid is longer than 80 bytes"],
    ["organisation id", { uid: "u", org: "o".repeat(5000) }, "INVALID_ORGANIZATION_ID", "x-organization-id is longer than 80 bytes"],
  ])("answers a too-long %s with 400 in the error shape", async (_name, who, code, message) => {
    for (const [method, pathname] of [["GET", "/api/v1/connections/"], ["GET", "/api/v1/settings/"], ["POST", "/api/v1/folders/"]]) {
      const reply = await api(standin, pathname, { method, ...who, ...(method === "POST" ? { body: JSON.stringify({ name: "F" }) } : {}) });
      expect(reply.status, pathname).toBe(400);
      expect(reply.body).toEqual({ detail: { code, message } });
    }
  });

  it("still serves an id of the longest allowed size", async () => {
    expect((await api(standin, "/api/v1/connections/", { uid: "é".repeat(40) })).status).toBe(200);
  });
});

describe("settings per user", () => {
  // a program that answers --version as mongosh does
  const fakeMongosh = () => {
    const dir = mkdtempSync(path.join(tmpdir(), "fake-mongosh."));
    const file = path.join(dir, "mongosh");
    writeFileSync(file, "#!/bin/sh\necho 2.4.0\n");
    chmodSync(file, 0o755);
    return { dir, file };
  };

  it("keeps one user's mongosh path and persistence switch from every other user", async () => {
    const planted = fakeMongosh();
    const put = await api(standin, "/api/v1/settings/mongosh-path", { method: "PUT", uid: "intruder", body: JSON.stringify({ path: planted.dir }) });
    expect(put.status).toBe(200);
    expect(put.body.mongosh).toMatchObject({ customPath: planted.dir, effectivePath: planted.file, source: "custom" });
    const off = await api(standin, "/api/v1/admin/shell/settings/persistent-mode", { method: "POST", uid: "intruder", body: JSON.stringify({ enabled: false }) });
    expect(off.status).toBe(200);

    const victim = await api(standin, "/api/v1/settings/", { uid: "victim" });
    expect(victim.body.mongosh.customPath).toBeNull();
    expect(victim.body.mongosh.effectivePath).not.toBe(planted.file);
    expect(victim.body.persistentSessions).toBe(true);
    expect((await api(standin, "/api/v1/settings/", { uid: "intruder" })).body).toMatchObject({ mongosh: { customPath: planted.dir }, persistentSessions: false });
  });

  it("reads a file of the machine-wide form: its switch stays everyone's default, its program path no one's", async () => {
    const planted = fakeMongosh();
    const older = await startStandin([]);
    try {
      writeFileSync(path.join(older.configDir, "shell-settings.json"), JSON.stringify({ customPath: planted.dir, persistentSessions: false }));
      const reply = await api(older, "/api/v1/settings/", { uid: "anyone" });
      expect(reply.status).toBe(200);
      expect(reply.body.persistentSessions).toBe(false);
      expect(reply.body.mongosh.customPath).toBeNull();
    } finally {
      await older.stop();
    }
  });
});

describe("progress sockets per user", () => {
  it("give a task's events only to its owner's socket", async () => {
    const blocker = await api(standin, "/__test/tasks", { method: "POST", uid: "owner", body: JSON.stringify({ steps: 200, step_ms: 50 }) });
    const task = await api(standin, "/__test/tasks", { method: "POST", uid: "owner", body: JSON.stringify({ steps: 2, step_ms: 20, result: { file_name: "private.json" } }) });
    const listen = (uid: string) => {
      const socket = io(standin.base + "/export-progress", {
        path: "/socket.io/",
        transports: ["websocket"],
        reconnection: false,
        forceNew: true,
        auth: { secret: standin.secret, uid },
        query: { task_id: task.body.task_id },
      });
      sockets.push(socket);
      const events: Array<[string, unknown]> = [];
      socket.onAny((event, payload) => events.push([event, payload]));
      // heard from the start: the second socket may connect while the first is awaited
      return { events, outcome: outcome(socket) };
    };
    const stranger = listen("stranger");
    const owner = listen("owner");
    expect(await stranger.outcome).toBe("connected");
    expect(await owner.outcome).toBe("connected");
    await api(standin, `/api/v1/tasks/abort-task/${blocker.body.task_id}`, { method: "POST", uid: "owner" });
    await until(() => owner.events, (list) => list.some(([event]) => event === "task_completed"));
    expect(stranger.events).toEqual([]);
  });

  it("refuses a progress socket that names no user", async () => {
    expect(await outcome(connect("/export-progress", { secret: standin.secret }))).toBe("Progress identity needs uid");
  });
});
