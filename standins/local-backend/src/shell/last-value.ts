// The prompt displays a script's last value, and displaying a cursor reads its first batch. So
// when the script ends in a JavaScript expression, that expression is assigned to a variable the
// pager reads instead; the text before it (which may hold shell commands such as "use") is sent
// unchanged.
import { parse, type Program } from "acorn";

export const LAST_VALUE = "__twLast";

function program(text: string): Program | null {
  try {
    return parse(text, { ecmaVersion: "latest", allowAwaitOutsideFunction: true, allowReturnOutsideFunction: false });
  } catch {
    return null;
  }
}

/** The script with its last expression captured, or null when its end is not a plain expression. */
export function captureLastValue(script: string): string | null {
  const lines = script.replace(/\s+$/, "").split("\n");
  for (let first = lines.length - 1; first >= 0; first--) {
    const chunk = lines.slice(first).join("\n");
    const parsed = program(chunk);
    if (!parsed) continue;
    const last = parsed.body.at(-1);
    // only comments or blank lines so far: the script's end is further up
    if (!last) continue;
    if (last.type !== "ExpressionStatement") return null;
    const head = lines.slice(0, first).join("\n");
    const before = chunk.slice(0, last.start);
    const expression = chunk.slice(last.expression.start, last.expression.end);
    return `${head}${head ? "\n" : ""}${before}${LAST_VALUE} = (${expression}); void 0`;
  }
  return null;
}
