import { describe, expect, it } from "vitest";
import { ARRAY_LENGTH_MESSAGE, STEP_LIMIT_MESSAGE, STRING_LENGTH_MESSAGE } from "./interpreter.ts";
import { MongoQueryParser, USER_CODE_ERROR_PREFIX } from "./mongoQueryParser.ts";

// Scripts pasted, loaded or received (an AI reply) run in the page: one step of the script may
// not make the host walk or build without bound. Each of these once held the window for seconds
// to minutes or took gigabytes; now each ends at once with a clear error.
const outcome = (script: string) => {
  const started = performance.now();
  let message = "no error";
  try {
    MongoQueryParser.parse(script);
  } catch (error) {
    message = (error as Error).message;
  }
  return { message, ms: performance.now() - started };
};

// Generous for a loaded two-core machine; the unbounded runs took from 60 s to many minutes.
const PROMPT_MS = 5000;

describe("host work counts against the step budget", () => {
  it.each([
    ["a join over a length of 2^32-1", 'var a = []; a.length = 4294967295; a.join(",")', ARRAY_LENGTH_MESSAGE],
    ["a filter over a length of 200 million", "var a = []; a.length = 200000000; a.filter((x) => x)", ARRAY_LENGTH_MESSAGE],
    ["an index far past the end", "var a = []; a[4294967294] = 1; a.join()", ARRAY_LENGTH_MESSAGE],
    ["joins repeated over a large array", 'var a = []; a.length = 900000; for (let i = 0; i < 1000; i++) a.join(",")', STEP_LIMIT_MESSAGE],
    ["maps repeated over a large array", "var a = []; a.length = 900000; for (let i = 0; i < 1000; i++) a.map((x) => x)", STEP_LIMIT_MESSAGE],
    ["for...of repeated over a large array", "var a = []; a.length = 900000; for (let i = 0; i < 1000; i++) { for (const x of a) {} }", STEP_LIMIT_MESSAGE],
    ["spreads repeated over a large array", "var a = []; a.length = 900000; for (let i = 0; i < 1000; i++) [...a]", STEP_LIMIT_MESSAGE],
    ["an array doubled by concat", "var a = [1]; for (let i = 0; i < 40; i++) a = a.concat(a)", STEP_LIMIT_MESSAGE],
    ["a large array doubled by concat", "var a = []; a.length = 600000; a.concat(a)", ARRAY_LENGTH_MESSAGE],
    ["conversions of a large array to text", "var a = []; a.length = 900000; for (let i = 0; i < 1000; i++) a + ''", STEP_LIMIT_MESSAGE],
    ["a text doubled by +", "var s = 'x'; for (let i = 0; i < 40; i++) s = s + s", STRING_LENGTH_MESSAGE],
    ["a text doubled in a template", "var s = 'x'; for (let i = 0; i < 40; i++) s = `${s}${s}`", STEP_LIMIT_MESSAGE],
    ["scans of a long text", "var s = 'x'; for (let i = 0; i < 23; i++) s += s; for (let i = 0; i < 1000; i++) s.toUpperCase()", STEP_LIMIT_MESSAGE],
  ])("stops %s at once", (_name, script, message) => {
    const { message: got, ms } = outcome(script);
    expect(got).toBe(USER_CODE_ERROR_PREFIX + message);
    expect(ms).toBeLessThan(PROMPT_MS);
  });

  it("cannot catch the length or step errors' cause and go on", () => {
    const { message } = outcome("var a = []; a.length = 900000; for (;;) { try { a.join() } catch (e) {} }");
    expect(message).toBe(USER_CODE_ERROR_PREFIX + STEP_LIMIT_MESSAGE);
  });

  it("still runs ordinary work on arrays and texts", () => {
    expect(
      MongoQueryParser.parse(
        'var ids = []; for (let i = 0; i < 1000; i++) ids.push(i); var names = ids.map((i) => "n" + i).join(","); db.c.find({ n: { $in: names.split(",").slice(0, 3) } })',
      ),
    ).toEqual([{ collection: "c", operation: "FIND", filter: { n: { $in: ["n0", "n1", "n2"] } } }]);
  });
});
