// Reads shell scripts in a worker with a clock on each one: a script pasted,
// loaded or received may be built to run long, and on the page's thread it
// would hold the window. One request runs at a time; one over its time is
// ended with its worker, and the next request starts a fresh worker.
import { USER_CODE_ERROR_PREFIX } from "./mongoQueryParser.ts";
import type { ParsedQuery } from "./operations.ts";
import { answerParse, type ParseReply, type ParseRequest, type WorkerMessage } from "./scriptParse.ts";

// The worker keeps the window free whatever the script does; the clock only ends a script
// the step budget missed. It is generous, because a busy machine slows an ordinary parse
// (a second was passed by a plain pipeline on loaded cores).
export const PARSE_TIME_LIMIT_MS = 10_000;
export const TIME_LIMIT_MESSAGE = "The script ran for more than 10 seconds and was stopped";
export const WORKER_FAILED_MESSAGE = "The script stopped the interpreter";

/** The part of a Worker the client uses. */
export interface ParseWorker {
  postMessage(request: ParseRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<WorkerMessage>) => void) | null;
  onerror: ((event: Event) => void) | null;
}

export type ParseWorkerFactory = () => ParseWorker;

interface Job {
  text: string;
  resolve: (operations: ParsedQuery[]) => void;
  reject: (error: Error) => void;
}

const settle = (job: Job, reply: ParseReply) =>
  "error" in reply ? job.reject(new Error(reply.error)) : job.resolve(reply.operations);

export class ScriptParser {
  private readonly queue: Job[] = [];
  private worker: ParseWorker | null = null;
  private ready = false;
  private running: { job: Job; id: number; timer: ReturnType<typeof setTimeout> } | null = null;
  private nextId = 0;

  /** Without a factory (or once a worker fails to start) scripts are read on this thread. */
  constructor(
    private makeWorker: ParseWorkerFactory | null,
    private readonly limitMs = PARSE_TIME_LIMIT_MS,
  ) {}

  /** Where scripts are read: "page" once no worker can be had. */
  get thread(): "worker" | "page" {
    return this.makeWorker ? "worker" : "page";
  }

  parse(text: string): Promise<ParsedQuery[]> {
    return new Promise((resolve, reject) => {
      this.queue.push({ text, resolve, reject });
      this.pump();
    });
  }

  private pump(): void {
    if (this.running || this.queue.length === 0) return;
    if (!this.makeWorker) {
      const job = this.queue.shift()!;
      settle(job, answerParse({ id: 0, text: job.text }));
      this.pump();
      return;
    }
    if (!this.worker) this.start(this.makeWorker);
    // The clock starts once the worker has loaded, so a slow start-up is not the script's time.
    if (!this.worker || !this.ready) return;
    const job = this.queue.shift()!;
    const id = ++this.nextId;
    this.running = { job, id, timer: setTimeout(() => this.fail(TIME_LIMIT_MESSAGE), this.limitMs) };
    this.worker.postMessage({ id, text: job.text });
  }

  private start(make: ParseWorkerFactory): void {
    let worker: ParseWorker;
    try {
      worker = make();
    } catch {
      this.fallBack();
      return;
    }
    this.worker = worker;
    this.ready = false;
    worker.onmessage = (event) => this.receive(worker, event.data);
    worker.onerror = () => (this.ready ? this.fail(WORKER_FAILED_MESSAGE) : this.fallBack());
  }

  private receive(worker: ParseWorker, message: WorkerMessage): void {
    if (worker !== this.worker) return;
    if ("ready" in message) {
      this.ready = true;
      this.pump();
      return;
    }
    const running = this.running;
    if (!running || message.id !== running.id) return;
    clearTimeout(running.timer);
    this.running = null;
    settle(running.job, message);
    this.pump();
  }

  private stopWorker(): void {
    this.worker?.terminate();
    this.worker = null;
    this.ready = false;
  }

  /** Ends the running script with its worker; the queue goes on in a fresh one. */
  private fail(message: string): void {
    const running = this.running;
    this.stopWorker();
    this.running = null;
    if (running) {
      clearTimeout(running.timer);
      running.job.reject(new Error(USER_CODE_ERROR_PREFIX + message));
    }
    this.pump();
  }

  // A worker that never loaded (no worker support, a refused script) is not tried again.
  private fallBack(): void {
    this.stopWorker();
    this.makeWorker = null;
    this.pump();
  }
}

const browserWorker: ParseWorkerFactory | null =
  typeof Worker === "undefined"
    ? null
    : () => new Worker(new URL("./parseWorker.ts", import.meta.url), { type: "module" }) as unknown as ParseWorker;

let shared: ScriptParser | null = null;
const sharedParser = () => (shared ??= new ScriptParser(browserWorker));

/** The queries a shell script makes, read off the page's thread within the time limit. */
export function parseShellScript(text: string): Promise<ParsedQuery[]> {
  return sharedParser().parse(text);
}

/** Where the shared parser reads scripts (a worker that failed to load leaves "page"). */
export const shellScriptThread = () => sharedParser().thread;
