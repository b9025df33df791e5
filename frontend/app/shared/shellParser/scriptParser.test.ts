import { afterEach, describe, expect, it, vi } from "vitest";
import { ARRAY_LENGTH_MESSAGE } from "./interpreter.ts";
import { USER_CODE_ERROR_PREFIX } from "./mongoQueryParser.ts";
import { answerParse, FUNCTION_VALUE_MESSAGE, RESULT_SIZE_MESSAGE, type ParseRequest, type WorkerMessage } from "./scriptParse.ts";
import { PARSE_TIME_LIMIT_MS, ScriptParser, TIME_LIMIT_MESSAGE, WORKER_FAILED_MESSAGE, type ParseWorker } from "./scriptParser.ts";

// A worker the test drives: it says it is ready, answers (through a copy, as a
// real thread boundary does) or hangs, as told.
class FakeWorker implements ParseWorker {
  onmessage: ((event: MessageEvent<WorkerMessage>) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  readonly received: ParseRequest[] = [];
  terminated = false;
  constructor(private readonly answers: boolean) {}
  postMessage(request: ParseRequest): void {
    this.received.push(structuredClone(request));
    if (this.answers) queueMicrotask(() => this.send(answerParse(structuredClone(request))));
  }
  terminate(): void {
    this.terminated = true;
  }
  send(message: WorkerMessage): void {
    if (!this.terminated) this.onmessage?.({ data: structuredClone(message) } as MessageEvent<WorkerMessage>);
  }
  ready(): void {
    this.send({ ready: true });
  }
}

function fleet(...answers: boolean[]) {
  const started: FakeWorker[] = [];
  const make = () => {
    const worker = new FakeWorker(answers[started.length] ?? true);
    started.push(worker);
    queueMicrotask(() => worker.ready());
    return worker;
  };
  return { started, make };
}

const outcome = (promise: Promise<unknown>) =>
  promise.then(
    (value) => ({ value }),
    (error: Error) => ({ error: error.message }),
  );

afterEach(() => {
  vi.useRealTimers();
});

describe("ScriptParser answers", () => {
  const cases: Array<[string, string, unknown]> = [
    ["a script's queries", "const n = 2; db.users.find({ n }).limit(n)", { value: [{ collection: "users", operation: "FIND", filter: { n: 2 }, limit: 2 }] }],
    ["dates and patterns as values", "db.c.find({ at: new Date(0), name: /^a/i })", { value: [{ collection: "c", operation: "FIND", filter: { at: new Date(0), name: /^a/i } }] }],
    ["the interpreter's own error", 'var a = []; a.length = 4294967295; a.join(",")', { error: USER_CODE_ERROR_PREFIX + ARRAY_LENGTH_MESSAGE }],
    ["a function in a query as an error", "db.c.find({ $where: function () { return true } })", { error: USER_CODE_ERROR_PREFIX + FUNCTION_VALUE_MESSAGE }],
    // Cheap for the interpreter, but 2^40 values (or no end of them) for whoever walks the result.
    ["a result of one array shared forty times over", "var a = [1]; for (let i = 0; i < 40; i++) a = [a, a]; db.c.find({ a })", { error: USER_CODE_ERROR_PREFIX + RESULT_SIZE_MESSAGE }],
    ["a result that holds itself", "var a = {}; a.self = a; db.c.find(a)", { error: USER_CODE_ERROR_PREFIX + RESULT_SIZE_MESSAGE }],
    ["a large but finite shared result", "var a = [1]; for (let i = 0; i < 10; i++) a = [a, a]; db.c.find({ a })", { value: [{ collection: "c" }] }],
    ["an empty script", "  ", { error: "Empty input string, nothing to parse." }],
  ];

  it.each(cases)("in a worker: %s", async (_name, script, expected) => {
    const workers = fleet();
    const parser = new ScriptParser(workers.make);
    expect(await outcome(parser.parse(script))).toMatchObject(expected as object);
    expect(workers.started).toHaveLength(1);
  });

  it.each(cases)("on the page without workers: %s", async (_name, script, expected) => {
    expect(await outcome(new ScriptParser(null).parse(script))).toMatchObject(expected as object);
  });

  it("keeps one worker for many scripts and answers each its own", async () => {
    const workers = fleet();
    const parser = new ScriptParser(workers.make);
    const answers = await Promise.all(["db.a.find()", "db.b.count()", "db.c.drop()"].map((s) => outcome(parser.parse(s))));
    expect(answers).toMatchObject([
      { value: [{ collection: "a", operation: "FIND" }] },
      { error: expect.stringContaining("count") },
      { value: [{ collection: "c", operation: "DROP" }] },
    ]);
    expect(workers.started).toHaveLength(1);
    expect(workers.started[0]!.received.map((r) => r.id)).toEqual([1, 2, 3]);
    expect(parser.thread).toBe("worker");
  });

  it("reads on the page when the worker cannot load", async () => {
    const broken = new FakeWorker(false);
    let made = 0;
    const parser = new ScriptParser(() => {
      made += 1;
      queueMicrotask(() => broken.onerror?.(new Event("error")));
      return broken;
    });
    expect(await outcome(parser.parse("db.a.find()"))).toMatchObject({ value: [{ collection: "a" }] });
    expect(await outcome(parser.parse("db.b.find()"))).toMatchObject({ value: [{ collection: "b" }] });
    expect(made).toBe(1);
    expect(parser.thread).toBe("page");
  });

  it("reads on the page when a worker cannot even be made", async () => {
    const parser = new ScriptParser(() => {
      throw new Error("SecurityError");
    });
    expect(await outcome(parser.parse("db.a.find()"))).toMatchObject({ value: [{ collection: "a" }] });
  });
});

describe("ScriptParser time limit", () => {
  it("ends a script over the limit with its worker, and the next starts fresh", async () => {
    vi.useFakeTimers();
    const workers = fleet(false, true);
    const parser = new ScriptParser(workers.make);
    const hung = outcome(parser.parse("for (;;) {}"));
    const next = outcome(parser.parse("db.after.find()"));
    await vi.advanceTimersByTimeAsync(PARSE_TIME_LIMIT_MS - 1);
    expect(workers.started[0]!.terminated).toBe(false);

    await vi.advanceTimersByTimeAsync(1);
    expect(await hung).toEqual({ error: USER_CODE_ERROR_PREFIX + TIME_LIMIT_MESSAGE });
    expect(workers.started[0]!.terminated).toBe(true);
    expect(await next).toMatchObject({ value: [{ collection: "after" }] });
    expect(workers.started).toHaveLength(2);
  });

  it("does not count the worker's start-up or the wait in the queue", async () => {
    vi.useFakeTimers();
    const slow = new FakeWorker(false);
    const parser = new ScriptParser(() => slow);
    const first = outcome(parser.parse("db.a.find()"));
    const second = outcome(parser.parse("db.b.find()"));
    await vi.advanceTimersByTimeAsync(5 * PARSE_TIME_LIMIT_MS);
    expect(slow.received).toEqual([]);

    slow.ready();
    await vi.advanceTimersByTimeAsync(PARSE_TIME_LIMIT_MS - 1);
    slow.send(answerParse(slow.received[0]!));
    await vi.advanceTimersByTimeAsync(PARSE_TIME_LIMIT_MS - 1);
    slow.send(answerParse(slow.received[1]!));
    expect(await first).toMatchObject({ value: [{ collection: "a" }] });
    expect(await second).toMatchObject({ value: [{ collection: "b" }] });
    expect(slow.terminated).toBe(false);
  });

  it("ignores a late answer of an ended worker", async () => {
    vi.useFakeTimers();
    const workers = fleet(false, false);
    const parser = new ScriptParser(workers.make);
    const hung = outcome(parser.parse("db.a.find()"));
    await vi.advanceTimersByTimeAsync(PARSE_TIME_LIMIT_MS);
    const [ended] = workers.started;
    ended!.terminated = false;
    ended!.send(answerParse({ id: 1, text: "db.a.find()" }));
    expect(await hung).toEqual({ error: USER_CODE_ERROR_PREFIX + TIME_LIMIT_MESSAGE });
  });

  it("answers a worker that dies mid-run as an error and goes on", async () => {
    vi.useFakeTimers();
    const workers = fleet(false, true);
    const parser = new ScriptParser(workers.make);
    const died = outcome(parser.parse("db.a.find()"));
    await vi.advanceTimersByTimeAsync(0);
    workers.started[0]!.onerror?.(new Event("error"));
    expect(await died).toEqual({ error: USER_CODE_ERROR_PREFIX + WORKER_FAILED_MESSAGE });
    expect(await outcome(parser.parse("db.b.find()"))).toMatchObject({ value: [{ collection: "b" }] });
  });
});
