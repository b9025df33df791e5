// Formats a shell script on request; the formatter and its plugins load on first use.
import { tokenizer, type Options } from "acorn";

const ACORN_OPTIONS: Options = { ecmaVersion: "latest", allowAwaitOutsideFunction: true, allowReturnOutsideFunction: true };

interface Formatter {
  format: (text: string, options: Record<string, unknown>) => Promise<string>;
  plugins: unknown[];
}

let formatter: Promise<Formatter> | null = null;

function loadFormatter(): Promise<Formatter> {
  formatter ??= Promise.all([import("prettier/standalone"), import("prettier/plugins/babel"), import("prettier/plugins/estree")]).then(
    ([standalone, babel, estree]) => ({ format: standalone.format, plugins: [babel, estree] }),
  );
  return formatter;
}

// Ranges that keep their text as it is: strings, templates, regular expressions and block comments.
function protectedRanges(text: string): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  const onComment = (block: boolean, _text: string, start: number, end: number) => {
    if (block) ranges.push([start, end]);
  };
  for (const token of tokenizer(text, { ...ACORN_OPTIONS, onComment })) {
    const label = token.type.label;
    if (label === "string" || label === "template" || label === "regexp") ranges.push([token.start, token.end]);
  }
  return ranges;
}

export function removeBlankLines(text: string): string {
  const ranges = protectedRanges(text);
  const kept: string[] = [];
  let offset = 0;
  for (const line of text.split("\n")) {
    const start = offset;
    offset += line.length + 1;
    const inside = ranges.some(([from, to]) => from < start && start < to);
    if (!inside && /^[ \t]*$/.test(line)) continue;
    kept.push(line);
  }
  return kept.join("\n");
}

// Single-quoted literals become JSON strings of the same value.
export function doubleQuoteStrings(text: string): string {
  let out = "";
  let last = 0;
  for (const token of tokenizer(text, ACORN_OPTIONS)) {
    if (token.type.label !== "string" || text[token.start] !== "'") continue;
    out += text.slice(last, token.start) + JSON.stringify((token as { value?: unknown }).value);
    last = token.end;
  }
  return out + text.slice(last);
}

export async function formatShellQuery(text: string): Promise<string> {
  if (text.trim() === "") return "";
  const { format, plugins } = await loadFormatter();
  await format(text, { parser: "babel", plugins });
  const formatted = await format(removeBlankLines(text), {
    parser: "babel",
    plugins,
    tabWidth: 2,
    printWidth: 90,
    trailingComma: "none",
    semi: true,
  });
  return doubleQuoteStrings(formatted);
}
