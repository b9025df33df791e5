// The "sql" language: tokens for highlighting, defined once per page.
import { StreamLanguage, type StringStream } from "@codemirror/language";

export const SQL_KEYWORDS = [
  "SELECT", "FROM", "WHERE", "ORDER BY", "GROUP BY", "HAVING", "LIMIT", "OFFSET", "INSERT", "INTO", "VALUES", "UPDATE", "SET",
  "DELETE", "CREATE", "TABLE", "DROP", "ALTER", "ADD", "COLUMN", "PRIMARY KEY", "FOREIGN KEY", "REFERENCES", "INDEX", "UNIQUE",
  "NOT NULL", "DEFAULT", "CHECK", "CONSTRAINT", "CASCADE", "RESTRICT", "ON", "AS", "JOIN", "INNER", "LEFT", "RIGHT", "OUTER",
  "FULL", "CROSS", "NATURAL", "USING", "AND", "OR", "NOT", "IN", "EXISTS", "BETWEEN", "LIKE", "IS", "NULL", "DISTINCT", "ALL",
  "ANY", "SOME", "UNION", "INTERSECT", "EXCEPT", "CASE", "WHEN", "THEN", "ELSE", "END", "WITH", "RECURSIVE",
] as const;

export const SQL_FUNCTIONS = [
  "COUNT", "SUM", "AVG", "MIN", "MAX", "ROUND", "FLOOR", "CEIL", "ABS", "SQRT", "POWER", "LENGTH", "SUBSTR", "SUBSTRING", "TRIM",
  "LTRIM", "RTRIM", "UPPER", "LOWER", "CONCAT", "REPLACE", "COALESCE", "NULLIF", "CAST", "CONVERT", "DATE", "TIME", "TIMESTAMP",
  "EXTRACT", "YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "NOW",
] as const;

// Two-word keywords highlight word by word.
const KEYWORD_WORDS = new Set(SQL_KEYWORDS.flatMap((keyword) => keyword.split(" ")));
const FUNCTION_WORDS = new Set<string>(SQL_FUNCTIONS);

export function sqlToken(stream: StringStream, state: { inBlock: boolean }): string | null {
  if (state.inBlock) {
    if (stream.skipTo("*/")) {
      stream.match("*/");
      state.inBlock = false;
    } else stream.skipToEnd();
    return "comment";
  }
  if (stream.eatSpace()) return null;
  if (stream.match("--")) {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match("/*")) {
    state.inBlock = true;
    return sqlToken(stream, state) ?? "comment";
  }
  const quote = stream.peek();
  if (quote === "'" || quote === '"') {
    stream.next();
    for (let ch = stream.next(); ch !== undefined; ch = stream.next()) {
      if (ch === "\\") stream.next();
      else if (ch === quote) {
        if (stream.peek() === quote) stream.next();
        else break;
      }
    }
    return "string";
  }
  if (stream.match(/^\d+(\.\d+)?([eE][+-]?\d+)?/)) return "number";
  const word = stream.match(/^[A-Za-z_]\w*/) as RegExpMatchArray | null;
  if (word) {
    const upper = word[0].toUpperCase();
    if (FUNCTION_WORDS.has(upper)) return "function(variableName)";
    if (KEYWORD_WORDS.has(upper)) return "keyword";
    return "variableName";
  }
  if (stream.match(/^(<>|<=|>=|!=|\|\||[=<>+\-*/%])/)) return "operator";
  stream.next();
  return null;
}

export const sqlLanguage = StreamLanguage.define<{ inBlock: boolean }>({
  name: "sql",
  startState: () => ({ inBlock: false }),
  token: sqlToken,
  languageData: {
    commentTokens: { line: "--", block: { open: "/*", close: "*/" } },
    closeBrackets: { brackets: ["(", "[", "'", '"'] },
  },
});
