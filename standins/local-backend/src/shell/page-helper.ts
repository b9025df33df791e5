// The helpers each shell process defines once. After a script its last value (captured, else
// `_`) is kept: a cursor so later pages read on from it, a list or single value as a buffer.
// Each reply is one marked line of canonical Extended JSON.
import { MARK } from "./mongosh-process.js";
import { LAST_VALUE } from "./last-value.js";

const HELPERS = String.raw`
globalThis.__twState = { cursor: null, buf: [] };
globalThis.__twEmit = function (token, body) { print(${JSON.stringify(MARK)} + token + " " + EJSON.stringify(body, { relaxed: false })); };
globalThis.__twIsCursor = function (v) { return v !== null && typeof v === "object" && typeof v.hasNext === "function" && typeof v.next === "function"; };
globalThis.__twStart = function (v, token, limit) {
  const s = __twState; s.cursor = null; s.buf = [];
  if (__twIsCursor(v)) s.cursor = v;
  else if (Array.isArray(v)) s.buf = v.slice();
  else if (v !== undefined) s.buf = [v];
  __twPage(token, limit, v === undefined);
};
globalThis.__twPage = function (token, limit, none) {
  const s = __twState; const docs = [];
  while (docs.length < limit) {
    if (s.buf.length > 0) { docs.push(s.buf.shift()); continue; }
    if (s.cursor !== null && s.cursor.hasNext()) { docs.push(s.cursor.next()); continue; }
    break;
  }
  const more = s.buf.length > 0 || (s.cursor !== null && s.cursor.hasNext());
  __twEmit(token, { docs: docs, more: more, none: none === true, db: db.getName() });
};
globalThis.__twCount = function (token) {
  const s = __twState;
  while (s.cursor !== null && s.cursor.hasNext()) s.buf.push(s.cursor.next());
  __twEmit(token, { rest: s.buf.length });
};
`;

/** The helpers as one line each, so the prompt never waits on a continuation. */
export const HELPER_LINES = HELPERS.split("\n")
  .map((line) => line.trim())
  .filter((line) => line !== "")
  .reduce<string[]>((lines, line) => {
    if (line.startsWith("globalThis.") || lines.length === 0) lines.push(line);
    else lines[lines.length - 1] += ` ${line}`;
    return lines;
  }, []);

export const startLine = (token: string, limit: number, captured: boolean) =>
  `__twStart(${captured ? LAST_VALUE : "_"}, ${JSON.stringify(token)}, ${limit}); ${LAST_VALUE} = undefined`;
export const pageLine = (token: string, limit: number) => `__twPage(${JSON.stringify(token)}, ${limit}, false)`;
export const countLine = (token: string) => `__twCount(${JSON.stringify(token)})`;
