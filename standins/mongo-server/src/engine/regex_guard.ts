// Regular expressions under an operation's budget. A pattern V8 can run in linear time runs here in that form;
// any other (backreferences, lookaround, case-insensitive and Unicode forms) runs in a worker thread, which is
// stopped when the operation's time is up, so that no pattern holds the server's only thread.
import v8 from "node:v8";
import { MessageChannel, receiveMessageOnPort, Worker, type MessagePort } from "node:worker_threads";
import { activeBudget, NeedsTime, whenAnOperationExpires, type Budget } from "./budget.js";

v8.setFlagsFromString("--enable-experimental-regexp-engine");

// How long one evaluation may hold the thread waiting for the worker before the operation waits asynchronously.
const SYNC_WAIT_MS = 10;
const CACHE_LIMIT = 20000;

interface ExecResult {
  strings: (string | undefined)[] | null;
  index?: number;
  groups?: Record<string, string | undefined>;
  lastIndex: number;
}

const WORKER_SOURCE = `
const { workerData } = require("node:worker_threads");
const signal = new Int32Array(workerData.signal);
workerData.requests.on("message", ({ id, source, flags, input, lastIndex }) => {
  let out;
  try {
    const re = new RegExp(source, flags);
    re.lastIndex = lastIndex;
    const m = re.exec(input);
    out = { strings: m ? [...m] : null, index: m ? m.index : undefined, groups: m && m.groups ? { ...m.groups } : undefined, lastIndex: re.lastIndex };
  } catch (e) {
    out = { strings: null, lastIndex: 0 };
  }
  workerData.replies.postMessage({ id, out });
  Atomics.add(signal, 0, 1);
  Atomics.notify(signal, 0);
});
`;

class RegexWorker {
  private readonly worker: Worker;
  private readonly requests: MessagePort;
  private readonly replies: MessagePort;
  private readonly signal = new Int32Array(new SharedArrayBuffer(4));
  private readonly waiting = new Map<number, (out: ExecResult | undefined) => void>();
  private nextId = 1;

  constructor() {
    const requests = new MessageChannel();
    const replies = new MessageChannel();
    this.requests = requests.port1;
    this.replies = replies.port1;
    this.worker = new Worker(WORKER_SOURCE, {
      eval: true,
      workerData: { signal: this.signal.buffer, requests: requests.port2, replies: replies.port2 },
      transferList: [requests.port2, replies.port2],
    });
    this.worker.unref();
    this.replies.on("message", (m: { id: number; out: ExecResult }) => this.settle(m));
    this.replies.unref();
    this.requests.unref();
  }

  private settle(m: { id: number; out: ExecResult }): void {
    this.waiting.get(m.id)?.(m.out);
    this.waiting.delete(m.id);
  }

  // The result within SYNC_WAIT_MS, or the promise of it.
  exec(source: string, flags: string, input: string, lastIndex: number, budget: Budget | undefined): ExecResult | Promise<ExecResult | undefined> {
    const id = this.nextId++;
    let mine: ExecResult | undefined;
    const promise = new Promise<ExecResult | undefined>((resolve) => this.waiting.set(id, (out) => {
      mine = out;
      resolve(out);
    }));
    this.requests.postMessage({ id, source, flags, input, lastIndex });
    const until = performance.now() + Math.min(SYNC_WAIT_MS, budget ? Math.max(0, budget.remaining()) : SYNC_WAIT_MS);
    for (;;) {
      for (let m = receiveMessageOnPort(this.replies); m; m = receiveMessageOnPort(this.replies)) this.settle(m.message);
      if (mine) return mine;
      const left = until - performance.now();
      if (left <= 0) return promise;
      const seen = Atomics.load(this.signal, 0);
      Atomics.wait(this.signal, 0, seen, left);
    }
  }

  // Stops whatever runs there; its callers find no result and evaluate again on a new worker.
  stop(): void {
    void this.worker.terminate();
    this.replies.close();
    this.requests.close();
    for (const settle of this.waiting.values()) settle(undefined);
    this.waiting.clear();
  }
}

let worker: RegexWorker | undefined;

whenAnOperationExpires(() => {
  worker?.stop();
  worker = undefined;
});

// Per pattern: its linear-time form, or null where V8 has none.
const linearForms = new Map<string, RegExp | null>();
const results = new Map<string, ExecResult>();

// V8's linear engine takes no case-insensitive pattern. Outside Unicode mode, an ASCII pattern's letters match
// exactly their two ASCII cases, so the pattern with each letter written as [Aa] is the same pattern without the
// flag; a class with no letter in it ([+-], [\d.]) matches the same either way and is kept as it is. Classes with
// letters, escapes that carry letters of their own (\x41, \u0041, \cJ, \p{L}, \k<n>) and group names are left to
// the worker. The BSON library's own number patterns are of this kind, and ran in the worker for every decimal a
// pipeline read.
// Digit escapes are left there too: an octal escape (\101) names a letter.
// (No regular expression here: this runs inside the guarded exec.)
const isAsciiLetter = (ch: string) => (ch >= "a" && ch <= "z") || (ch >= "A" && ch <= "Z");
const isDigit = (ch: string) => ch >= "0" && ch <= "9";

function withoutIgnoreCase(source: string): string | null {
  let out = "";
  for (let i = 0; i < source.length; i++) {
    const ch = source[i]!;
    if (ch.charCodeAt(0) > 0x7f) return null;
    if (ch === "\\") {
      const next = source[i + 1] ?? "";
      if (next === "" || "xucpPk".includes(next) || isDigit(next)) return null;
      // any other escaped letter that names no class or control character stands for itself, in both cases
      out += isAsciiLetter(next) && !"dDsSwWbBfnrtv".includes(next) ? `[${next.toUpperCase()}${next.toLowerCase()}]` : ch + next;
      i++;
    } else if (ch === "[") {
      const end = classEnd(source, i);
      if (end < 0) return null;
      out += source.slice(i, end + 1);
      i = end;
    } else if (ch === "(" && source.startsWith("(?<", i) && !source.startsWith("(?<=", i) && !source.startsWith("(?<!", i)) {
      return null;
    } else if (isAsciiLetter(ch)) {
      out += `[${ch.toUpperCase()}${ch.toLowerCase()}]`;
    } else {
      out += ch;
    }
  }
  return out;
}

// Where the class opening at `start` closes, or -1 when a letter or a letter-carrying escape is in it.
function classEnd(source: string, start: number): number {
  for (let i = start + 1; i < source.length; i++) {
    const ch = source[i]!;
    if (ch.charCodeAt(0) > 0x7f || isAsciiLetter(ch)) return -1;
    if (ch === "\\") {
      const next = source[i + 1] ?? "";
      // \d \D \s \S \w \W \b name the same characters in either case; another non-digit escape stands for itself
      if (next === "" || isDigit(next) || (isAsciiLetter(next) && !"dDsSwWb".includes(next))) return -1;
      i++;
    } else if (ch === "]" && i > start + 1) {
      return i;
    } else if (ch === "]") {
      return -1;
    }
  }
  return -1;
}

export function linearFormOf(re: RegExp): RegExp | null {
  const key = `${re.flags}/${re.source}`;
  let form = linearForms.get(key);
  if (form === undefined) {
    try {
      form = new RegExp(re.source, `${re.flags}l`);
    } catch {
      const folded = re.ignoreCase && !re.unicode && !re.flags.includes("v") ? withoutIgnoreCase(re.source) : null;
      try {
        form = folded === null ? null : new RegExp(folded, `${re.flags.replace("i", "")}l`);
      } catch {
        form = null;
      }
    }
    if (linearForms.size > CACHE_LIMIT) linearForms.clear();
    linearForms.set(key, form);
  }
  return form;
}

function asMatch(out: ExecResult, input: string): RegExpExecArray | null {
  if (!out.strings) return null;
  return Object.assign([...out.strings], { index: out.index ?? 0, input, groups: out.groups }) as RegExpExecArray;
}

const nativeExec = RegExp.prototype.exec;

function guardedExec(re: RegExp, input: string, budget: Budget): RegExpExecArray | null {
  const linear = linearFormOf(re);
  if (linear) {
    linear.lastIndex = re.lastIndex;
    const m = nativeExec.call(linear, input);
    re.lastIndex = linear.lastIndex;
    return m;
  }
  const usesLastIndex = re.global || re.sticky;
  const key = `${re.flags}/${re.source}/${usesLastIndex ? re.lastIndex : 0}/${input}`;
  let out = results.get(key);
  if (!out) {
    budget.check();
    worker ??= new RegexWorker();
    const answer = worker.exec(re.source, re.flags, input, usesLastIndex ? re.lastIndex : 0, budget);
    if (answer instanceof Promise) {
      throw new NeedsTime(answer.then((late) => {
        if (late) remember(key, late);
      }));
    }
    out = answer;
    remember(key, out);
  }
  if (usesLastIndex) re.lastIndex = out.lastIndex;
  return asMatch(out, input);
}

function remember(key: string, out: ExecResult): void {
  if (results.size > CACHE_LIMIT) results.clear();
  results.set(key, out);
}

// Every regular expression run while an operation's synchronous part runs (mingo's $regex, $in, $regexMatch,
// the string operators) goes through here; outside operations nothing changes.
RegExp.prototype.exec = function exec(this: RegExp, input: string): RegExpExecArray | null {
  const budget = activeBudget();
  if (!budget) return nativeExec.call(this, input);
  return guardedExec(this, String(input), budget);
};
