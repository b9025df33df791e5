// Runs scripts in one mongosh process and reads pages of their last value back. Replies are the
// helpers' marked lines; "Uncaught ..." on the way there means the script failed.
import { EJSON, type Document } from "bson";
import { MARK, MongoshProcess, withoutPrompt } from "./mongosh-process.js";
import { captureLastValue } from "./last-value.js";
import { HELPER_LINES, countLine, pageLine, startLine } from "./page-helper.js";

export const SHELL_EXITED = "The shell process ended";
export const SHELL_TIMED_OUT = "The shell did not answer in time";
const UNCAUGHT = "Uncaught";
const DEFAULT_TIMEOUT_MS = 120000;
/** mongosh starts slowly on a busy machine; the first answer may take a while. */
const START_TIMEOUT_MS = 120000;

export interface PageResult {
  docs: unknown[];
  more: boolean;
  none: boolean;
  db: string;
  output: string[];
}

export type RunOutcome = { ok: true; page: PageResult } | { ok: false; error: string };

interface Waiter {
  token: string;
  output: string[];
  errors: string[];
  resolve: (outcome: { ok: true; body: Document; output: string[] } | { ok: false; error: string }) => void;
  timer: NodeJS.Timeout;
}

export class ShellRunner {
  readonly process: MongoshProcess;
  private waiter: Waiter | null = null;
  private queue: Promise<unknown> = Promise.resolve();
  /** Documents handed out from the current value so far. */
  delivered = 0;
  /** Whether the current value has been read to its end. */
  exhausted = true;

  constructor(binary: string, uri: string, database: string) {
    this.process = new MongoshProcess(binary);
    this.process.on("line", (line: string) => this.onLine(line));
    this.process.on("exit", () => this.settle({ ok: false, error: SHELL_EXITED }));
    this.process.connect(uri, database);
    for (const line of HELPER_LINES) this.process.write(line);
  }

  get alive(): boolean {
    return this.process.alive;
  }

  private onLine(raw: string): void {
    const waiter = this.waiter;
    if (!waiter) return;
    const line = withoutPrompt(raw);
    const marker = line.indexOf(MARK);
    if (marker >= 0) {
      const rest = line.slice(marker + MARK.length);
      if (!rest.startsWith(`${waiter.token} `)) return;
      if (waiter.errors.length > 0) return this.settle({ ok: false, error: waiter.errors.join("\n") });
      try {
        const body = EJSON.parse(rest.slice(waiter.token.length + 1), { relaxed: false }) as Document;
        this.settle({ ok: true, body, output: waiter.output });
      } catch (error) {
        this.settle({ ok: false, error: String(error) });
      }
      return;
    }
    if (line.startsWith(UNCAUGHT)) waiter.errors.push(line);
    else if (line.trim() !== "") waiter.output.push(line);
  }

  private settle(outcome: Parameters<Waiter["resolve"]>[0]): void {
    const waiter = this.waiter;
    if (!waiter) return;
    this.waiter = null;
    clearTimeout(waiter.timer);
    waiter.resolve(outcome);
  }

  /** Sends the lines and waits for the marked reply; one exchange at a time. */
  private exchange(lines: string[], token: string, timeoutMs: number) {
    const next = this.queue.then(
      () =>
        new Promise<Parameters<Waiter["resolve"]>[0]>((resolve) => {
          if (!this.alive) return resolve({ ok: false, error: SHELL_EXITED });
          const timer = setTimeout(() => {
            this.settle({ ok: false, error: SHELL_TIMED_OUT });
            this.process.kill();
          }, timeoutMs);
          this.waiter = { token, output: [], errors: [], resolve, timer };
          for (const line of lines) this.process.write(line);
        }),
    );
    this.queue = next.catch(() => undefined);
    return next;
  }

  private pageOf(body: Document, output: string[]): PageResult {
    const docs = Array.isArray(body.docs) ? body.docs : [];
    this.delivered += docs.length;
    this.exhausted = body.more !== true;
    return { docs, more: body.more === true, none: body.none === true, db: String(body.db ?? ""), output };
  }

  async run(script: string, limit: number, timeoutMs = DEFAULT_TIMEOUT_MS): Promise<RunOutcome> {
    const token = MongoshProcess.token();
    this.delivered = 0;
    const captured = captureLastValue(script);
    const outcome = await this.exchange([captured ?? script, startLine(token, limit, captured !== null)], token, Math.max(timeoutMs, START_TIMEOUT_MS));
    if (!outcome.ok) return outcome;
    return { ok: true, page: this.pageOf(outcome.body, outcome.output) };
  }

  async page(limit: number, timeoutMs = DEFAULT_TIMEOUT_MS): Promise<RunOutcome> {
    const token = MongoshProcess.token();
    const outcome = await this.exchange([pageLine(token, limit)], token, timeoutMs);
    if (!outcome.ok) return outcome;
    return { ok: true, page: this.pageOf(outcome.body, outcome.output) };
  }

  /** Documents not handed out yet; reads the cursor to its end (they stay buffered for later pages). */
  async remaining(timeoutMs = DEFAULT_TIMEOUT_MS): Promise<number | null> {
    const token = MongoshProcess.token();
    const outcome = await this.exchange([countLine(token)], token, timeoutMs);
    if (!outcome.ok) return null;
    return Number(outcome.body.rest ?? 0);
  }

  kill(): void {
    this.process.kill();
  }
}
