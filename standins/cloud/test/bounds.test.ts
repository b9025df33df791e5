import ExcelJS from "exceljs";
import { describe, expect, it } from "vitest";
import { INGEST_CODES, readXlsx } from "../src/data-source-ingest.js";
import { QUERY_LIMITS, runQuery } from "../src/report-query.js";

// What one upload or one report query may cost: a workbook is bounded by what it expands to
// and how many cells and rows it holds; a query by time, memory, threads and rows.

async function workbook(rows: unknown[][]): Promise<Buffer> {
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet("First");
  rows.forEach((row) => sheet.addRow(row));
  return Buffer.from(await book.xlsx.writeBuffer());
}

/** The archive with every size its directory and local headers declare set to 1 byte. */
function withLyingSizes(bytes: Buffer): Buffer {
  const copy = Buffer.from(bytes);
  for (let at = 0; at + 4 <= copy.length; at += 1) {
    const signature = copy.readUInt32LE(at);
    if (signature === 0x02014b50) copy.writeUInt32LE(1, at + 24);
    if (signature === 0x04034b50 && (copy.readUInt16LE(at + 6) & 8) === 0) copy.writeUInt32LE(1, at + 22);
  }
  return copy;
}

const failure = (promise: Promise<unknown>) =>
  promise.then(
    () => {
      throw new Error("expected a refusal");
    },
    (error: { message: string; code: string }) => ({ message: error.message, code: error.code }),
  );

describe("workbook bounds", () => {
  const big = () => workbook([["text"], ...Array.from({ length: 40 }, (_, i) => [`${i}`.padEnd(50_000, "x")])]);

  it("refuses a workbook that expands past the bound, whatever its headers declare", async () => {
    const bytes = await big();
    expect(bytes.length).toBeLessThan(200_000);
    for (const upload of [bytes, withLyingSizes(bytes)]) {
      expect(await failure(readXlsx(upload, 100, { inflatedBytes: 1024 * 1024, cells: 1000 }))).toEqual({
        message: "The workbook expands to more than 1 MB",
        code: INGEST_CODES.tooLarge,
      });
    }
  });

  it.each([
    ["cells", 100_000, 50, "The workbook has more than 50 cells", INGEST_CODES.tooLarge],
    ["rows", 5, 10_000, "The file has more than 5 rows", INGEST_CODES.tooLong],
  ])("refuses a workbook with too many %s while it streams", async (_what, maxRows, cells, message, code) => {
    const bytes = await workbook([["a", "b", "c"], ...Array.from({ length: 30 }, (_, i) => [i, i * 2, `r${i}`])]);
    expect(await failure(readXlsx(bytes, maxRows, { inflatedBytes: 64 * 1024 * 1024, cells }))).toEqual({ message, code });
  });

  it("reads a workbook inside the bounds as before", async () => {
    const bytes = await workbook([["city", "orders", "since"], ["Oslo", 3, new Date("2024-05-06T00:00:00Z")]]);
    const table = await readXlsx(bytes, 10);
    expect(table.columns).toEqual([
      { name: "city", type: "VARCHAR" },
      { name: "orders", type: "BIGINT" },
      { name: "since", type: "TIMESTAMP" },
    ]);
    expect(table.rows).toEqual([["Oslo", 3, "2024-05-06T00:00:00.000Z"]]);
  });

  it("answers a file that is no workbook with the parse error", async () => {
    expect(await failure(readXlsx(Buffer.from("not a zip at all, just text"), 10))).toEqual({
      message: "The workbook could not be read",
      code: INGEST_CODES.parse,
    });
  });
});

describe("report query limits", () => {
  it("runs on the set threads and memory limit", async () => {
    const outcome = await runQuery([], "SELECT current_setting('threads') AS threads, current_setting('memory_limit') AS memory");
    expect(outcome.success).toBe(true);
    expect(outcome.data[0]![0]).toBe(QUERY_LIMITS.threads);
    expect(String(outcome.data[0]![1])).toMatch(/^2\d\d\.\d MiB$/);
  });

  it.each([
    [
      "time",
      "SELECT count(*) FROM range(20000000000) t(x) WHERE x % 7 = 3",
      { timeMs: 200 },
      "The query ran longer than 0.2 seconds and was stopped",
    ],
    [
      "memory",
      "SELECT string_agg(x::VARCHAR || repeat('x', 100), ',') FROM range(50000000) t(x)",
      { memory: "64MB" },
      "The query needs more than 64MB of memory",
    ],
    ["rows", "SELECT * FROM range(100)", { rows: 10 }, "The query returns more than 10 rows; add a LIMIT or aggregate"],
  ])("stops a query past its %s limit with a clear error", async (_what, sql, limit, error) => {
    const outcome = await runQuery([], sql, { ...QUERY_LIMITS, ...limit });
    expect(outcome).toMatchObject({ success: false, data: [], error });
  });

  it("answers a query of exactly the row cap", async () => {
    const outcome = await runQuery([], "SELECT * FROM range(10)", { ...QUERY_LIMITS, rows: 10 });
    expect([outcome.success, outcome.rowCount]).toEqual([true, 10]);
  });
});
