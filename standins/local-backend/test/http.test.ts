import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ScopedStore } from "../src/store.js";
import { APP_ORIGIN, api, startStandin, type RunningStandin } from "./standin.js";

const TEST_ORIGIN = "http://127.0.0.1:5173";
let standin: RunningStandin;
beforeAll(async () => {
  standin = await startStandin(["--test-controls", "--allow-origin", TEST_ORIGIN]);
});
afterAll(() => standin.stop());

const preflight = (origin: string, pathname = "/api/v1/connections/") =>
  fetch(standin.base + pathname, {
    method: "OPTIONS",
    headers: {
      Origin: origin,
      "Access-Control-Request-Method": "POST",
      "Access-Control-Request-Headers": "uid, content-type, x-client-type, authorization, x-organization-id, x-tarnwick-profile, x-backend-secret",
    },
  });

describe("origin rule", () => {
  it("allows a preflight from the application's origin with every header the client sends", async () => {
    const reply = await preflight(APP_ORIGIN);
    expect(reply.status).toBe(204);
    expect(reply.headers.get("access-control-allow-origin")).toBe(APP_ORIGIN);
    const allowed = reply.headers.get("access-control-allow-headers")!.toLowerCase().split(/,\s*/);
    for (const name of ["accept", "uid", "content-type", "x-client-type", "authorization", "x-organization-id", "x-tarnwick-profile", "x-backend-secret"]) {
      expect(allowed).toContain(name);
    }
    expect(reply.headers.get("access-control-allow-methods")).toContain("PATCH");
    expect(reply.headers.get("access-control-expose-headers")).toBe("server-timing");
    expect(Number(reply.headers.get("access-control-max-age"))).toBeGreaterThan(0);
  });

  it("names the caller's origin, never *, and exposes server-timing on answers", async () => {
    const reply = await api(standin, "/api/v1/connections", { headers: { Origin: APP_ORIGIN } });
    expect(reply.status).toBe(200);
    expect(reply.headers.get("access-control-allow-origin")).toBe(APP_ORIGIN);
    expect(reply.headers.get("access-control-expose-headers")).toBe("server-timing");
  });

  it("allows the desktop's report app, framed on its own origin", async () => {
    const reply = await preflight("app://reports");
    expect(reply.status).toBe(204);
    expect(reply.headers.get("access-control-allow-origin")).toBe("app://reports");
  });

  it("allows an origin added by the test switch", async () => {
    const reply = await preflight(TEST_ORIGIN);
    expect(reply.status).toBe(204);
    expect(reply.headers.get("access-control-allow-origin")).toBe(TEST_ORIGIN);
  });

  it.each([
    ["GET", "/health"],
    ["GET", "/api/v1/connections"],
    ["OPTIONS", "/api/v1/connections"],
    ["POST", "/api/v1/tasks/abort-task/x"],
  ])("refuses %s %s from a foreign origin before routing", async (method, pathname) => {
    for (const origin of ["http://evil.example", "null", "app://localhost.evil", "APP://LOCALHOST", "app://reports.evil"]) {
      // A scripted reply for the path proves the request never reached routing: it stays unused.
      await api(standin, "/__test/replies", { method: "POST", body: JSON.stringify({ method, path: pathname, status: 299, body: { scripted: 1 } }) });
      const refused = await fetch(standin.base + pathname, {
        method,
        headers: { Origin: origin, uid: "user-1", "Access-Control-Request-Method": "GET" },
      });
      expect(refused.status, origin).toBe(403);
      expect(refused.headers.get("access-control-allow-origin")).toBeNull();
      const served = await api(standin, pathname, { method });
      expect(served.status).toBe(299);
    }
  });
});

describe("shared conventions", () => {
  it.each([
    ["GET", "/api/v1/connections/"],
    ["GET", "/api/v1/tasks/status/some-task"],
    ["POST", "/api/v1/tasks/abort-task/some-task"],
  ])("answers %s %s without uid with 400, not 401", async (method, pathname) => {
    const reply = await api(standin, pathname, { method, uid: null });
    expect(reply.status).toBe(400);
    expect(reply.body).toEqual({ detail: { code: "MISSING_UID", message: "Missing uid header" } });
  });

  it("serves API paths with or without a trailing slash", async () => {
    for (const pathname of ["/api/v1/connections", "/api/v1/connections/"]) {
      const reply = await api(standin, pathname);
      expect(reply.status, pathname).toBe(200);
      expect(reply.body).toEqual([]);
    }
  });

  it("reports stages in server-timing as backend_<stage>;dur=<ms>", async () => {
    const reply = await api(standin, "/api/v1/connections");
    const entries = reply.headers.get("server-timing")!.split(", ");
    for (const entry of entries) expect(entry).toMatch(/^backend_[a-z_]+;dur=\d+(\.\d+)?$/);
    expect(entries.map((entry) => entry.split(";")[0])).toEqual(["backend_store_read", "backend_total"]);
  });

  it.each([
    ["an unknown path", "GET", "/api/v1/nothing-here", undefined, 404, { detail: "Not Found" }],
    ["a body that is not JSON", "POST", "/api/v1/tasks/abort-task/x", "{oops", 400, { detail: { code: "INVALID_JSON", message: "Request body is not valid JSON" } }],
    ["an unknown task", "GET", "/api/v1/tasks/status/nope", undefined, 404, { detail: { code: "TASK_NOT_FOUND", message: "Task not found: nope" } }],
  ])("gives the error shape for %s", async (_name, method, pathname, body, status, expected) => {
    const reply = await api(standin, pathname, { method, body });
    expect(reply.status).toBe(status);
    expect(reply.body).toEqual(expected);
  });

  it("hands ids to routes as decoded path segments", async () => {
    const id = "a?b#%/ c";
    const reply = await api(standin, `/api/v1/tasks/status/${encodeURIComponent(id)}`);
    expect(reply.status).toBe(404);
    expect(reply.body.detail.message).toBe(`Task not found: ${id}`);
  });

  it("answers a scripted reply once, then routes normally again", async () => {
    await api(standin, "/__test/replies", {
      method: "POST",
      body: JSON.stringify({ method: "GET", path: "/api/v1/connections", status: 401, body: { detail: { code: "SESSION_REPLACED", message: "x" }, error: "Signed in elsewhere" } }),
    });
    const first = await api(standin, "/api/v1/connections/");
    expect(first.status).toBe(401);
    expect(first.body.error).toBe("Signed in elsewhere");
    expect((await api(standin, "/api/v1/connections/")).status).toBe(200);
  });

  it("keeps a log of the requests it received, preflights included", async () => {
    await api(standin, "/__test/requests", { method: "DELETE" });
    await preflight(APP_ORIGIN, "/api/v1/connections/");
    await api(standin, "/api/v1/connections/", { headers: { Origin: APP_ORIGIN, "x-client-type": "desktop" } });
    const log = (await api(standin, "/__test/requests")).body as Array<{ method: string; url: string; headers: Record<string, string> }>;
    expect(log.map((entry) => `${entry.method} ${entry.url}`)).toEqual(["OPTIONS /api/v1/connections/", "GET /api/v1/connections/"]);
    expect(log[1].headers).toMatchObject({ origin: APP_ORIGIN, uid: "user-1", "x-client-type": "desktop" });
  });
});

describe("saved connections", () => {
  it("lists what the user's scope holds, and nothing of another user or organisation", async () => {
    const store = new ScopedStore(standin.configDir);
    const saved = [{ id: "c1", name: "Local", created_at: "2026-01-01T00:00:00.000Z", source: "local", server: { type: "standalone", host: "127.0.0.1", port: 27017 } }];
    await store.update({ uid: "u1", orgId: null }, "connections", [], () => saved);
    expect((await api(standin, "/api/v1/connections/", { uid: "u1" })).body).toEqual([
      { id: "c1", name: "Local", uri: "mongodb://127.0.0.1:27017/", source: "local", created_at: "2026-01-01T00:00:00.000Z" },
    ]);
    expect((await api(standin, "/api/v1/connections/", { uid: "u10" })).body).toEqual([]);
    expect((await api(standin, "/api/v1/connections/", { uid: "u1", org: "org-a" })).body).toEqual([]);
  });
});
