// Shell text is saved without its comments; a "//" or "/*" inside a string literal is text.
export function removeShellComments(script: string): string {
  let out = "";
  let i = 0;
  while (i < script.length) {
    const ch = script[i]!;
    const next = script[i + 1];
    if (ch === '"' || ch === "'" || ch === "`") {
      let j = i + 1;
      while (j < script.length && script[j] !== ch) j += script[j] === "\\" ? 2 : 1;
      out += script.slice(i, j + 1);
      i = j + 1;
    } else if (ch === "/" && next === "/") {
      while (i < script.length && script[i] !== "\n") i++;
    } else if (ch === "/" && next === "*") {
      const end = script.indexOf("*/", i + 2);
      i = end < 0 ? script.length : end + 2;
    } else {
      out += ch;
      i++;
    }
  }
  const cleaned = out
    .split("\n")
    .map((line) => line.trimEnd())
    .join("\n")
    .trim();
  // A script of nothing but comments is kept as the user wrote it.
  return cleaned === "" ? script.trim() : cleaned;
}
