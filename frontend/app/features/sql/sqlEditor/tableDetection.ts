// Which collections a SQL statement names, for field suggestions: read by hand from the text,
// with literals and comments blanked first so their words never count.
import type { DetectedTable } from "./sqlEditorConstants.ts";

const NOT_AN_ALIAS = new Set([
  "AS", "WHERE", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "ON", "USING", "GROUP", "ORDER", "HAVING",
  "LIMIT", "OFFSET", "UNION", "INTERSECT", "EXCEPT", "WINDOW", "FETCH", "FOR", "WITH", "NATURAL", "SET", "VALUES", "RETURNING",
]);

/** The text with single-quoted literals and comments replaced by blanks, so offsets stay. */
export function blankLiteralsAndComments(sql: string): string {
  const out = sql.split("");
  const blank = (from: number, to: number) => {
    for (let i = from; i < to; i += 1) if (out[i] !== "\n") out[i] = " ";
  };
  let i = 0;
  while (i < sql.length) {
    const ch = sql[i];
    if (ch === "'") {
      let j = i + 1;
      while (j < sql.length) {
        if (sql[j] === "\\") j += 2;
        else if (sql[j] === "'" && sql[j + 1] === "'") j += 2;
        else if (sql[j] === "'") break;
        else j += 1;
      }
      const end = Math.min(j + 1, sql.length);
      blank(i, end);
      i = end;
    } else if (ch === "-" && sql[i + 1] === "-") {
      const eol = sql.indexOf("\n", i);
      const end = eol < 0 ? sql.length : eol;
      blank(i, end);
      i = end;
    } else if (ch === "/" && sql[i + 1] === "*") {
      const close = sql.indexOf("*/", i + 2);
      const end = close < 0 ? sql.length : close + 2;
      blank(i, end);
      i = end;
    } else i += 1;
  }
  return out.join("");
}

const TABLE_AFTER = /\b(?:FROM|JOIN)\s+(\w+)/gi;
// Read with a sticky pattern at the end of the name, so a keyword taken for an alias is never consumed.
const ALIAS_AFTER = /\s+(?:AS\s+)?(\w+)/iy;

export function detectTables(sql: string): DetectedTable[] {
  const text = blankLiteralsAndComments(sql);
  const found: DetectedTable[] = [];
  const seen = new Set<string>();
  for (const match of text.matchAll(TABLE_AFTER)) {
    const tableName = match[1]!;
    ALIAS_AFTER.lastIndex = match.index + match[0].length;
    const candidate = ALIAS_AFTER.exec(text)?.[1];
    const alias = candidate && !NOT_AN_ALIAS.has(candidate.toUpperCase()) ? candidate : tableName;
    const key = `${alias}\u0000${tableName}`;
    if (seen.has(key)) continue;
    seen.add(key);
    found.push({ alias, tableName });
  }
  return found;
}
