import type { FastifyInstance, FastifyReply, FastifyRequest } from "fastify";
import { setTimeout as sleep } from "node:timers/promises";
import { badRequest } from "../errors.js";
import { requestScope } from "../identity.js";
import type { TaskProgress, TaskQueue } from "../tasks.js";
import type { RequestLog } from "../request-log.js";
import type { ConnectionService } from "../connections/service.js";
import type { ShellSessions } from "../shell/shell-sessions.js";
import type { MongoshProcess } from "../shell/mongosh-process.js";

// Controls that exist only when the stand-in is started with its test switch, so tests can
// script work and faults that a real backend only shows by chance.
export interface ScriptedReply {
  method: string;
  path: string;
  status: number;
  body: unknown;
  headers: Record<string, string>;
  times: number;
}

/** Scripted behaviour for the next `times` requests that match a method and path. */
interface Scripted {
  method: string;
  path: string;
  times: number;
}

class ScriptedQueue<T extends Scripted> {
  private entries: T[] = [];

  add(entry: T): void {
    this.entries.push(entry);
  }

  clear(): void {
    this.entries = [];
  }

  /** Takes the first entry for this request, if any. */
  take(method: string, path: string): T | undefined {
    const wanted = normalisePath(path);
    const index = this.entries.findIndex(
      (entry) => (entry.method === "*" || entry.method === method) && normalisePath(entry.path) === wanted,
    );
    if (index < 0) return undefined;
    const entry = this.entries[index];
    if (--entry.times <= 0) this.entries.splice(index, 1);
    return entry;
  }
}

export class ScriptedReplies extends ScriptedQueue<ScriptedReply> {}

export interface ScriptedDelay {
  method: string;
  path: string;
  ms: number;
  times: number;
  /** Waits for the test's release instead of a time, so no client timer can race it. */
  held: boolean;
}

// Slow answers on purpose: the next `times` requests to a path wait `ms` (or, held, until
// released) before their route runs.
export class ScriptedDelays extends ScriptedQueue<ScriptedDelay> {
  private waiting: (() => void)[] = [];

  async wait(delay: ScriptedDelay): Promise<void> {
    if (!delay.held) return sleep(delay.ms);
    await new Promise<void>((resolve) => this.waiting.push(resolve));
  }

  /** How many requests are held now. */
  heldCount(): number {
    return this.waiting.length;
  }

  /** Lets every held request go on; how many there were. */
  release(): number {
    const released = this.waiting;
    this.waiting = [];
    for (const resolve of released) resolve();
    return released.length;
  }

  override clear(): void {
    super.clear();
    this.release();
  }
}

function normalisePath(path: string): string {
  const bare = path.split("?")[0];
  return bare.length > 1 && bare.endsWith("/") ? bare.slice(0, -1) : bare;
}

interface ScriptedTaskBody {
  type?: string;
  steps?: number;
  step_ms?: number;
  total?: number;
  fail_at_step?: number;
  fail_message?: string;
  result?: Record<string, unknown>;
  report?: TaskProgress;
  // Waits before its first step until released, so a test sees the queue as it stands.
  hold?: boolean;
}

function abortable(promise: Promise<void>, signal: AbortSignal): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    if (signal.aborted) return reject(signal.reason);
    signal.addEventListener("abort", () => reject(signal.reason), { once: true });
    promise.then(resolve);
  });
}

function positiveInteger(value: unknown, fallback: number, name: string): number {
  if (value === undefined) return fallback;
  if (typeof value !== "number" || !Number.isInteger(value) || value < 0) throw badRequest(`${name} must be a whole number`);
  return value;
}

export function installScriptedReplies(app: FastifyInstance, replies: ScriptedReplies, delays: ScriptedDelays): void {
  app.addHook("onRequest", async (request: FastifyRequest, reply: FastifyReply) => {
    const delay = delays.take(request.method, request.url);
    if (delay) await delays.wait(delay);
    const scripted = replies.take(request.method, request.url);
    if (!scripted) return;
    reply.code(scripted.status).headers(scripted.headers);
    if (scripted.body === null || scripted.body === undefined) return reply.send();
    if (typeof scripted.body === "string") return reply.type("text/plain").send(scripted.body);
    return reply.send(scripted.body);
  });
}

export interface TestControlParts {
  tasks: TaskQueue;
  replies: ScriptedReplies;
  delays: ScriptedDelays;
  log: RequestLog;
  connections: ConnectionService;
  shells: ShellSessions;
  liveShells: Set<MongoshProcess>;
}

export function testControlRoutes({ tasks, replies, delays, log, connections, shells, liveShells }: TestControlParts) {
  const heldTasks = new Map<string, () => void>();
  return async (app: FastifyInstance): Promise<void> => {
    app.post<{ Body: ScriptedTaskBody }>("/tasks", async (request) => {
      const { uid } = requestScope(request);
      const body = request.body ?? {};
      const steps = positiveInteger(body.steps, 3, "steps");
      const stepMs = positiveInteger(body.step_ms, 50, "step_ms");
      const total = positiveInteger(body.total, steps, "total");
      const failAt = body.fail_at_step === undefined ? undefined : positiveInteger(body.fail_at_step, 0, "fail_at_step");
      let releaseHeld: (() => void) | undefined;
      const release = body.hold === true ? new Promise<void>((resolve) => (releaseHeld = resolve)) : undefined;
      const record = tasks.submit(uid, body.type ?? "export", total, async ({ signal, progress }) => {
        if (release) await abortable(release, signal);
        for (let step = 1; step <= steps; step++) {
          await sleep(stepMs, undefined, { signal });
          if (step === failAt) throw new Error(body.fail_message ?? "Scripted task failed");
          progress({ phase: `step ${step} of ${steps}`, ...body.report, processed: Math.round((step / steps) * total) });
        }
        return body.result;
      });
      if (releaseHeld) heldTasks.set(record.task_id, releaseHeld);
      return { task_id: record.task_id, queue_position: record.queue_position, total_documents: total };
    });

    app.post<{ Params: { taskId: string } }>("/tasks/:taskId/release", async (request) => {
      const resolve = heldTasks.get(request.params.taskId);
      heldTasks.delete(request.params.taskId);
      resolve?.();
      return { released: resolve !== undefined };
    });

    app.post<{ Body: Partial<ScriptedReply> }>("/replies", async (request) => {
      const body = request.body ?? {};
      if (typeof body.path !== "string" || typeof body.status !== "number") throw badRequest("path and status are required");
      replies.add({
        method: (body.method ?? "*").toUpperCase(),
        path: body.path,
        status: body.status,
        body: body.body ?? null,
        headers: body.headers ?? {},
        times: positiveInteger(body.times, 1, "times") || 1,
      });
      return { scripted: true };
    });

    app.delete("/replies", async () => {
      replies.clear();
      return { cleared: true };
    });

    app.post<{ Body: Partial<ScriptedDelay> }>("/delays", async (request) => {
      const body = request.body ?? {};
      if (typeof body.path !== "string") throw badRequest("path is required");
      delays.add({
        method: (body.method ?? "*").toUpperCase(),
        path: body.path,
        ms: positiveInteger(body.ms, 1000, "ms"),
        times: positiveInteger(body.times, 1, "times") || 1,
        held: body.held === true,
      });
      return { scripted: true };
    });

    app.get("/delays/held", async () => ({ held: delays.heldCount() }));

    app.post("/delays/release", async () => ({ released: delays.release() }));

    app.delete("/delays", async () => {
      delays.clear();
      return { cleared: true };
    });

    // Drops the connection's open client as a backend restart would, keeping its saved record.
    app.post<{ Body: { connection_id?: unknown } }>("/forget-client", async (request) => {
      const id = request.body?.connection_id;
      if (typeof id !== "string" || id === "") throw badRequest("connection_id is required");
      return { forgotten: await connections.forget(requestScope(request), id) };
    });

    app.get("/requests", async () => log.entries());

    app.delete("/requests", async () => {
      log.clear();
      return { cleared: true };
    });

    // Ends the process at once, with no reply and no clean-up, as a crash would.
    // Shell controls: a lower capture limit, a refused next connect, and the shell processes' ids.
    app.post<{ Body: { capture_limit?: unknown; fail_next_connect?: unknown } }>("/shell", async (request) => {
      const body = request.body ?? {};
      if (typeof body.capture_limit === "number" && body.capture_limit > 0) shells.captureLimit = body.capture_limit;
      if (body.fail_next_connect === true) shells.failNextConnect = true;
      return { capture_limit: shells.captureLimit, fail_next_connect: shells.failNextConnect };
    });

    app.get("/shell/pids", async () => ({
      sessions: shells.pids(),
      live: [...liveShells].map((shell) => shell.pid).filter((pid) => pid !== undefined),
    }));

    app.post<{ Body: { code?: number } }>("/exit", async (request) => {
      process.exit(request.body?.code ?? 1);
    });
  };
}
