// One mongosh child over pipes: no terminal, no shell, --quiet, a private HOME whose config turns
// off telemetry, update checks, snippets and logging (else it calls the vendor's hosts). The
// connection string, credentials included, goes in on standard input, never in the arguments.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { randomUUID } from "node:crypto";
import { EventEmitter } from "node:events";

export const MONGOSH_CONFIG = { enableTelemetry: false, updateURL: "", snippetAutoload: false, disableLogging: true };
const PROMPT = /^(?:(?:[^\s>]*> )|(?:\.\.\. ))+/;
export const MARK = "\u0001tw:";
const TERMINAL_CODES = /\u001b\[[0-9;?]*[A-Za-z]/g;

/** A private HOME with mongosh's quiet config; the caller removes it. */
export function privateHome(): string {
  const home = mkdtempSync(path.join(tmpdir(), "tarnwick-mongosh."));
  mkdirSync(path.join(home, ".mongodb", "mongosh"), { recursive: true });
  writeFileSync(path.join(home, ".mongodb", "mongosh", "config"), JSON.stringify(MONGOSH_CONFIG));
  return home;
}

export function quietEnv(home: string): NodeJS.ProcessEnv {
  return { PATH: process.env.PATH ?? "", HOME: home, LANG: "C.UTF-8", NO_COLOR: "1", MONGOSH_NO_UPDATE_CHECK: "1" };
}

/** A prompt-free line as mongosh wrote it. */
export function withoutPrompt(line: string): string {
  // the prompt redraws with carriage returns and cursor moves even without a terminal
  return line.replace(TERMINAL_CODES, "").replace(/\r/g, "").replace(PROMPT, "");
}

export class MongoshProcess extends EventEmitter {
  readonly child: ChildProcessWithoutNullStreams;
  private readonly home: string;
  private pending = "";
  private exitedFlag = false;

  constructor(binary: string) {
    super();
    this.home = privateHome();
    this.child = spawn(binary, ["--quiet", "--nodb"], { env: quietEnv(this.home), stdio: ["pipe", "pipe", "pipe"], shell: false });
    this.child.stdout.setEncoding("utf8");
    this.child.stderr.setEncoding("utf8");
    this.child.stdout.on("data", (chunk: string) => this.split(chunk, "stdout"));
    this.child.stderr.on("data", (chunk: string) => {
      for (const line of chunk.split("\n")) if (line !== "") this.emit("line", line, "stderr");
    });
    this.child.stdin.on("error", () => undefined);
    this.child.on("error", () => this.finish(null));
    this.child.on("exit", (code) => this.finish(code));
  }

  get pid(): number | undefined {
    return this.child.pid;
  }

  get alive(): boolean {
    return !this.exitedFlag;
  }

  private finish(code: number | null): void {
    if (this.exitedFlag) return;
    this.exitedFlag = true;
    rmSync(this.home, { recursive: true, force: true });
    this.emit("exit", code);
  }

  private split(chunk: string, stream: "stdout"): void {
    this.pending += chunk;
    let index: number;
    while ((index = this.pending.indexOf("\n")) >= 0) {
      const line = this.pending.slice(0, index);
      this.pending = this.pending.slice(index + 1);
      this.emit("line", line, stream);
    }
  }

  write(text: string): void {
    if (this.alive) this.child.stdin.write(text.endsWith("\n") ? text : `${text}\n`);
  }

  /** Connects the shell's `db`; the address travels as a JSON string literal on stdin. */
  connect(uri: string, database: string): void {
    this.write(`db = connect(${JSON.stringify(uri)}).getSiblingDB(${JSON.stringify(database)}); void 0`);
  }

  kill(): void {
    if (this.alive) this.child.kill("SIGKILL");
  }

  static token(): string {
    return randomUUID().replace(/-/g, "");
  }
}
