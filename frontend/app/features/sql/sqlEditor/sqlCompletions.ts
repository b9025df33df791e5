// What the SQL editor offers at the cursor, decided from the text before it and the loaded schemas.
import { snippetCompletion, type Completion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { blankLiteralsAndComments } from "./tableDetection.ts";

/** Loaded schemas by alias, each with the collection it names. */
export type LoadedSchemas = ReadonlyMap<string, { tableName: string; fields: readonly string[] }>;

// Higher boosts sort first when the typed word matches equally.
export const COMPLETION_BOOST = { field: 99, function: 60, keyword: 40, statement: 20, sample: 0 } as const;

const STATEMENTS: ReadonlyArray<[string, string]> = [
  ["SELECT", "SELECT ${columns} FROM ${table};"],
  ["SELECT WHERE", "SELECT ${columns} FROM ${table} WHERE ${condition};"],
  ["SELECT JOIN", "SELECT ${columns} FROM ${table} t1 JOIN ${other} t2 ON t1.${id} = t2.${foreign_id};"],
  ["SELECT ORDER BY", "SELECT ${columns} FROM ${table} ORDER BY ${column} ${DESC};"],
  ["SELECT GROUP BY", "SELECT ${column}, COUNT(*) FROM ${table} GROUP BY ${column};"],
  ["SELECT DISTINCT", "SELECT DISTINCT ${column} FROM ${table};"],
  ["SELECT LIMIT", "SELECT ${columns} FROM ${table} LIMIT ${10};"],
  ["INSERT", "INSERT INTO ${table} (${columns}) VALUES (${values});"],
  ["UPDATE", "UPDATE ${table} SET ${column} = ${value} WHERE ${condition};"],
  ["UPDATE MULTIPLE", "UPDATE ${table} SET ${column1} = ${value1}, ${column2} = ${value2} WHERE ${condition};"],
  ["DELETE", "DELETE FROM ${table} WHERE ${condition};"],
];

const AGGREGATES = ["COUNT", "SUM", "AVG", "MIN", "MAX"];
const DATE_FUNCTIONS = ["DATE", "YEAR", "MONTH", "DAY", "DAYOFWEEK", "DAYOFYEAR", "WEEK", "HOUR", "MINUTE", "SECOND"];

export const COMPLETION_KEYWORDS = [
  "SELECT", "FROM", "WHERE", "ORDER BY", "GROUP BY", "HAVING", "LIMIT", "OFFSET", "INSERT", "INTO", "VALUES", "UPDATE", "SET",
  "DELETE", "JOIN", "INNER", "LEFT", "RIGHT", "OUTER", "FULL", "ON", "AS", "AND", "OR", "NOT", "IN", "BETWEEN", "LIKE", "ILIKE",
  "IS", "NULL", "DISTINCT", "ASC", "DESC",
] as const;

const SAMPLE_TABLES = ["users", "products", "orders", "customers", "employees", "transactions", "accounts", "posts", "comments", "categories"];
const SAMPLE_COLUMNS = ["*", "id", "name", "email", "created_at", "updated_at"];

// The clause keywords whose operands are columns, and those that end a column position.
const CLAUSE = /\b(SELECT|FROM|WHERE|ORDER\s+BY|GROUP\s+BY|HAVING|SET|ON|AND|OR|LIMIT|OFFSET|JOIN|INTO|VALUES|UPDATE|USING)\b/gi;
const COLUMN_CLAUSES = new Set(["SELECT", "WHERE", "ORDER BY", "GROUP BY", "HAVING", "SET", "ON", "AND", "OR"]);

function lastClause(text: string): string | null {
  let last: string | null = null;
  for (const match of text.matchAll(CLAUSE)) last = match[1]!.toUpperCase().replace(/\s+/, " ");
  return last;
}

const statementSnippets = (): Completion[] =>
  STATEMENTS.map(([label, template]) => snippetCompletion(template, { label, type: "text", detail: "SQL statement", boost: COMPLETION_BOOST.statement }));

const functionSnippets = (): Completion[] => [
  ...AGGREGATES.map((name) => snippetCompletion(`${name}(\${})`, { label: `${name}()`, type: "function", detail: "Aggregate function", boost: COMPLETION_BOOST.function })),
  ...DATE_FUNCTIONS.map((name) =>
    snippetCompletion(`${name}(\${})`, { label: `${name}()`, type: "function", detail: "Supported date function", boost: COMPLETION_BOOST.function }),
  ),
];

export interface SqlCompletions {
  /** How many characters before the cursor the completion replaces. */
  back: number;
  options: Completion[];
}

export function sqlCompletionsFor(before: string, schemas: LoadedSchemas): SqlCompletions {
  const text = blankLiteralsAndComments(before);
  const dotted = /(\w+)\.(\w*)$/.exec(text);
  if (dotted) {
    const schema = schemas.get(dotted[1]!);
    if (!schema) return { back: dotted[2]!.length, options: [] };
    // rule 3: after an alias and a dot, only that table's fields
    const fields = schema.fields.map((field) => ({ label: field, type: "property", detail: `Field from ${dotted[1]}`, boost: COMPLETION_BOOST.field }));
    return { back: dotted[2]!.length, options: fields };
  }
  const word = /\w*$/.exec(text)![0];
  const head = text.slice(0, text.length - word.length);
  const line = head.slice(head.lastIndexOf("\n") + 1);
  const options: Completion[] = [];

  // rule 1: a new statement
  if (line.trim() === "" || line.trimEnd().endsWith(";")) options.push(...statementSnippets());
  // rule 2: where a value or column expression starts
  if (/(\bSELECT|\bWHERE|\bORDER\s+BY|\bGROUP\s+BY)\s$/i.test(head) || /,\s*$/.test(head)) options.push(...functionSnippets());
  // rule 4: fields of every loaded table in a column position
  const clause = lastClause(head);
  if (clause && COLUMN_CLAUSES.has(clause)) {
    const typed = word.toLowerCase();
    for (const { fields } of schemas.values()) {
      for (const field of fields) {
        if (field.toLowerCase().startsWith(typed)) options.push({ label: field, type: "property", detail: "Collection Field", boost: COMPLETION_BOOST.field });
      }
    }
  }
  // rule 5: the keywords, always
  options.push(...COMPLETION_KEYWORDS.map((keyword) => ({ label: keyword, type: "keyword", info: `SQL ${keyword} keyword`, boost: COMPLETION_BOOST.keyword })));
  // rule 6: sample names right after FROM or SELECT
  if (/\bFROM\s$/i.test(head)) options.push(...SAMPLE_TABLES.map((label) => ({ label, type: "class", boost: COMPLETION_BOOST.sample })));
  if (/\bSELECT\s$/i.test(head)) options.push(...SAMPLE_COLUMNS.map((label) => ({ label, type: "variable", boost: COMPLETION_BOOST.sample })));

  const seen = new Set<string>();
  return { back: word.length, options: options.filter((option) => !seen.has(option.label) && (seen.add(option.label), true)) };
}

/** The completion source for the editor; `schemas` is read at every request, so loading a schema takes effect at once. */
export function sqlCompletionSource(schemas: () => LoadedSchemas) {
  return (context: CompletionContext): CompletionResult | null => {
    const before = context.state.sliceDoc(0, context.pos);
    const last = before.at(-1) ?? "";
    const triggered = context.explicit || /[\w .(,]/.test(last) || before === "";
    if (!triggered) return null;
    const { back, options } = sqlCompletionsFor(before, schemas());
    if (options.length === 0) return null;
    return { from: context.pos - back, options, validFor: /^\w*$/ };
  };
}
