// The message protocol between the page and the parser's worker, and the one
// answer both sides give: the worker for the page, the page itself where no
// worker can start (unit tests, a page that refuses to load it).
import { MongoQueryParser, USER_CODE_ERROR_PREFIX } from "./mongoQueryParser.ts";
import type { ParsedQuery } from "./operations.ts";

export const FUNCTION_VALUE_MESSAGE = "A query cannot hold a function";
export const MAX_RESULT_VALUES = 1_000_000;
export const RESULT_SIZE_MESSAGE = `The script's result is too large: at most ${MAX_RESULT_VALUES} values`;

export interface ParseRequest {
  id: number;
  text: string;
}

export type ParseReply = { id: number; operations: ParsedQuery[] } | { id: number; error: string };

/** What the worker posts: once, that it is ready to take requests; then one reply per request. */
export type WorkerMessage = { ready: true } | ParseReply;

// The values of a result counted as the page will walk it: as a tree. A script can
// share one array in both halves of the next ([a, a], forty times over) in a few
// steps, and its tree would then hold 2^40 values; a cycle holds no end of them.
function withinSize(result: unknown): boolean {
  let left = MAX_RESULT_VALUES;
  const pending = [result];
  while (pending.length > 0) {
    const value = pending.pop();
    if (--left < 0) return false;
    if (typeof value !== "object" || value === null || value instanceof Date || value instanceof RegExp) continue;
    for (const member of Array.isArray(value) ? value : Object.values(value)) pending.push(member);
  }
  return true;
}

// Only what crosses between threads counts as a result: a function, a closure or
// a proxy of the script's world fails the copy here, on both paths alike.
export function answerParse({ id, text }: ParseRequest): ParseReply {
  let operations: ParsedQuery[];
  try {
    operations = MongoQueryParser.parse(text);
  } catch (error) {
    return { id, error: error instanceof Error ? error.message : String(error) };
  }
  if (!withinSize(operations)) return { id, error: USER_CODE_ERROR_PREFIX + RESULT_SIZE_MESSAGE };
  try {
    return { id, operations: structuredClone(operations) };
  } catch {
    return { id, error: USER_CODE_ERROR_PREFIX + FUNCTION_VALUE_MESSAGE };
  }
}
