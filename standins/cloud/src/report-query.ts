import { DuckDBInstance } from "@duckdb/node-api";

// Runs a report block's SQL (DuckDB's dialect) over the datasets attached to its report.
// Each query gets a fresh in-memory database holding only those tables; files, URLs and
// extensions are out of reach (external access off, configuration locked) before the
// user's SQL runs, and only one statement runs. Each query is bounded: it is interrupted past
// its time limit, holds at most its memory limit on a few threads, and may bring back at most
// a reply's worth of rows; each bound answers with its own error.

export interface QueryTable {
  /** The name the SQL uses: "dataset" for the block's own source, else an alias. */
  name: string;
  columns: { name: string; type: string }[];
  rows: unknown[][];
}

export interface QueryOutcome {
  success: boolean;
  columns: string[];
  data: unknown[][];
  rowCount: number;
  executionTime: number;
  error?: string;
}

export interface QueryLimits {
  timeMs: number;
  /** DuckDB's memory_limit, e.g. "256MB". */
  memory: string;
  threads: number;
  rows: number;
}

export const QUERY_LIMITS: QueryLimits = { timeMs: 10_000, memory: "256MB", threads: 2, rows: 50_000 };

export const QUERY_TEXTS = {
  oneStatement: "Only one SQL statement can run at a time",
  empty: "The query is empty",
  tooSlow: (ms: number) => `The query ran longer than ${ms / 1000} seconds and was stopped`,
  tooMuchMemory: (memory: string) => `The query needs more than ${memory} of memory`,
  tooManyRows: (rows: number) => `The query returns more than ${rows} rows; add a LIMIT or aggregate`,
} as const;

const TYPES = new Set(["BIGINT", "DOUBLE", "BOOLEAN", "TIMESTAMP", "VARCHAR"]);
export const DATASET_TABLE = "dataset";

export const quoteIdentifier = (name: string) => `"${name.replaceAll('"', '""')}"`;

/** "{{DATASET}}", quoted or not, names the block's table. */
export function withDatasetTable(sql: string): string {
  return sql.replace(/'\{\{DATASET\}\}'|"\{\{DATASET\}\}"|\{\{DATASET\}\}/g, quoteIdentifier(DATASET_TABLE));
}

const asText = (value: unknown): string | null => (value === null || value === undefined ? null : typeof value === "string" ? value : JSON.stringify(value));

function jsonSafe(value: unknown): unknown {
  if (typeof value === "bigint") return Number.isSafeInteger(Number(value)) ? Number(value) : value.toString();
  if (Array.isArray(value)) return value.map(jsonSafe);
  return value;
}

const isOutOfMemory = (message: string) => /Out of Memory Error|could not allocate|memory limit/i.test(message);

export async function runQuery(tables: QueryTable[], sql: string, limits: QueryLimits = QUERY_LIMITS): Promise<QueryOutcome> {
  const started = performance.now();
  const failure = (error: string): QueryOutcome => ({ success: false, columns: [], data: [], rowCount: 0, executionTime: performance.now() - started, error });
  const text = withDatasetTable(sql).trim();
  if (!text) return failure(QUERY_TEXTS.empty);
  const instance = await DuckDBInstance.create(":memory:", {
    enable_external_access: "false",
    autoinstall_known_extensions: "false",
    autoload_known_extensions: "false",
    allow_community_extensions: "false",
    memory_limit: limits.memory,
    threads: String(limits.threads),
    // nothing spills to disk: the memory limit is the whole budget
    max_temp_directory_size: "0B",
  });
  const connection = await instance.connect();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let interrupted = false;
  try {
    for (const table of tables) {
      // Loaded as text, then cast: one path for every column type.
      const staging = quoteIdentifier(`__load_${table.name}`);
      await connection.run(`CREATE TABLE ${staging} (${table.columns.map((c) => `${quoteIdentifier(c.name)} VARCHAR`).join(", ") || "__empty VARCHAR"})`);
      const appender = await connection.createAppender(`__load_${table.name}`);
      for (const row of table.rows) {
        table.columns.forEach((_c, i) => {
          const value = asText(row[i]);
          if (value === null) appender.appendNull();
          else appender.appendVarchar(value);
        });
        appender.endRow();
      }
      appender.closeSync();
      const casts = table.columns.map((c) => `CAST(${quoteIdentifier(c.name)} AS ${TYPES.has(c.type) ? c.type : "VARCHAR"}) AS ${quoteIdentifier(c.name)}`);
      await connection.run(`CREATE TABLE ${quoteIdentifier(table.name)} AS SELECT ${casts.join(", ") || "*"} FROM ${staging}`);
      await connection.run(`DROP TABLE ${staging}`);
    }
    await connection.run("SET lock_configuration = true");
    const statements = await connection.extractStatements(text);
    if (statements.count !== 1) return failure(QUERY_TEXTS.oneStatement);
    timer = setTimeout(() => {
      interrupted = true;
      connection.interrupt();
    }, limits.timeMs);
    // Read one row past the cap, no more: whether there are more is all that is needed.
    const reader = await (await statements.prepare(0)).streamAndReadUntil(limits.rows + 1);
    if (reader.currentRowCount > limits.rows) return failure(QUERY_TEXTS.tooManyRows(limits.rows));
    const data = reader.getRowsJS().map((row) => row.map(jsonSafe));
    return { success: true, columns: reader.columnNames(), data, rowCount: data.length, executionTime: performance.now() - started };
  } catch (error) {
    if (interrupted) return failure(QUERY_TEXTS.tooSlow(limits.timeMs));
    const message = error instanceof Error ? error.message : String(error);
    return failure(isOutOfMemory(message) ? QUERY_TEXTS.tooMuchMemory(limits.memory) : message);
  } finally {
    clearTimeout(timer);
    connection.closeSync();
    instance.closeSync();
  }
}
