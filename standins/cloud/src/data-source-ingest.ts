import { Readable } from "node:stream";
import ExcelJS from "exceljs";
import Papa from "papaparse";
import { inflatedSize, ZipBoundError } from "./zip-bounds.js";

// Reads an uploaded file into typed columns and rows for the report queries. The rules:
// the first row names the columns (a blank or repeated name is replaced, with a warning);
// a column whose non-empty values are all integers is BIGINT, all numbers DOUBLE, all
// true/false BOOLEAN, all ISO dates TIMESTAMP, anything else VARCHAR (a column that mixes
// numbers with text is read as text, with a warning); empty cells are null.

export class IngestError extends Error {
  constructor(
    message: string,
    readonly code: string,
  ) {
    super(message);
  }
}

export interface IngestedTable {
  columns: { name: string; type: string }[];
  rows: unknown[][];
  warnings: { column?: string; message: string }[];
}

export const INGEST_CODES = {
  parse: "INGEST_PARSE_ERROR",
  tooLong: "INGEST_TOO_MANY_ROWS",
  format: "UNSUPPORTED_FORMAT",
  empty: "INGEST_EMPTY_FILE",
  tooLarge: "INGEST_TOO_LARGE",
} as const;

// A small upload can expand a thousandfold: a workbook is bounded by what it expands to, not by
// what was sent.
export const XLSX_BOUNDS = { inflatedBytes: 128 * 1024 * 1024, cells: 2_000_000 } as const;


const INTEGER = /^[+-]?\d+$/;
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const BOOLEAN = /^(true|false)$/i;
const ISO_DATE = /^\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?$/;

type Cell = string | number | boolean | Date | null;

function kindOf(value: Cell): "integer" | "number" | "boolean" | "date" | "text" {
  if (typeof value === "number") return Number.isInteger(value) ? "integer" : "number";
  if (typeof value === "boolean") return "boolean";
  if (value instanceof Date) return "date";
  const text = String(value).trim();
  if (INTEGER.test(text)) return "integer";
  if (NUMBER.test(text)) return "number";
  if (BOOLEAN.test(text)) return "boolean";
  if (ISO_DATE.test(text) && Number.isFinite(Date.parse(text))) return "date";
  return "text";
}

function columnType(kinds: Set<string>): string {
  if (kinds.size === 0) return "VARCHAR";
  if ([...kinds].every((k) => k === "integer")) return "BIGINT";
  if ([...kinds].every((k) => k === "integer" || k === "number")) return "DOUBLE";
  if (kinds.size === 1 && kinds.has("boolean")) return "BOOLEAN";
  if (kinds.size === 1 && kinds.has("date")) return "TIMESTAMP";
  return "VARCHAR";
}

function convert(value: Cell, type: string): unknown {
  if (value === null) return null;
  switch (type) {
    case "BIGINT":
    case "DOUBLE":
      return typeof value === "number" ? value : Number(String(value).trim());
    case "BOOLEAN":
      return typeof value === "boolean" ? value : /^true$/i.test(String(value).trim());
    case "TIMESTAMP":
      return (value instanceof Date ? value : new Date(String(value).trim())).toISOString();
    default:
      return value instanceof Date ? value.toISOString() : String(value);
  }
}

function headerNames(raw: Cell[], warnings: IngestedTable["warnings"]): string[] {
  const seen = new Set<string>();
  return raw.map((cell, i) => {
    let name = cell === null ? "" : String(cell).trim();
    if (!name) {
      name = `column_${i + 1}`;
      warnings.push({ column: name, message: `Column ${i + 1} has no name; it is called ${name}` });
    }
    if (seen.has(name)) {
      let n = 2;
      while (seen.has(`${name}_${n}`)) n += 1;
      warnings.push({ column: `${name}_${n}`, message: `The name ${name} is used twice; the second is called ${name}_${n}` });
      name = `${name}_${n}`;
    }
    seen.add(name);
    return name;
  });
}

/** Header row and data rows → typed columns; `label` names a data row in errors ("Line 3", "Row 3"). */
export function tableOf(grid: Cell[][], label: (index: number) => string, maxRows: number): IngestedTable {
  const warnings: IngestedTable["warnings"] = [];
  const [head, ...body] = grid;
  if (!head || head.length === 0) throw new IngestError("The file has no header row", INGEST_CODES.empty);
  if (body.length > maxRows) throw new IngestError(`The file has more than ${maxRows} rows`, INGEST_CODES.tooLong);
  const names = headerNames(head, warnings);
  body.forEach((row, i) => {
    if (row.length !== names.length) {
      throw new IngestError(`${label(i + 2)}: expected ${names.length} fields but found ${row.length}`, INGEST_CODES.parse);
    }
  });
  const columns = names.map((name, c) => {
    const kinds = new Set(body.map((row) => row[c] ?? null).filter((v): v is Exclude<Cell, null> => v !== null).map(kindOf));
    const type = columnType(kinds);
    const numeric = kinds.has("integer") || kinds.has("number");
    if (type === "VARCHAR" && numeric && kinds.has("text")) warnings.push({ column: name, message: "Numbers and text are mixed; the column is read as text" });
    return { name, type };
  });
  const rows = body.map((row) => columns.map((column, c) => convert(row[c] ?? null, column.type)));
  return { columns, rows, warnings };
}

export function readCsv(bytes: Buffer, maxRows: number): IngestedTable {
  const text = bytes.toString("utf8").replace(/^\uFEFF/, "");
  const parsed = Papa.parse<string[]>(text, { skipEmptyLines: "greedy" });
  // a one-column file has no delimiter to detect; that is not a fault of the file
  const failure = parsed.errors.find((e) => e.code !== "UndetectableDelimiter");
  if (failure) throw new IngestError(`Line ${(failure.row ?? 0) + 1}: ${failure.message}`, INGEST_CODES.parse);
  const grid = parsed.data.map((row) => row.map((cell) => (cell.trim() === "" ? null : cell)));
  return tableOf(grid, (n) => `Line ${n}`, maxRows);
}

function excelCell(value: ExcelJS.CellValue): Cell {
  if (value === null || value === undefined || value === "") return null;
  if (typeof value === "string" || typeof value === "number" || typeof value === "boolean" || value instanceof Date) return value;
  if (typeof value === "object") {
    if ("richText" in value) return value.richText.map((part) => part.text).join("");
    if ("text" in value && typeof value.text === "string") return value.text;
    if ("result" in value) return excelCell(value.result as ExcelJS.CellValue);
    if ("error" in value) return String(value.error);
  }
  return String(value);
}

/** The first sheet, read row by row as it streams; refused past the bounds before it is all in memory. */
export async function readXlsx(bytes: Buffer, maxRows: number, bounds: { inflatedBytes: number; cells: number } = XLSX_BOUNDS): Promise<IngestedTable> {
  try {
    inflatedSize(bytes, bounds.inflatedBytes);
  } catch (error) {
    if (error instanceof ZipBoundError && error.message === "expands past its bound") {
      throw new IngestError(`The workbook expands to more than ${bounds.inflatedBytes / (1024 * 1024)} MB`, INGEST_CODES.tooLarge);
    }
    throw new IngestError("The workbook could not be read", INGEST_CODES.parse);
  }
  const reader = new ExcelJS.stream.xlsx.WorkbookReader(Readable.from([bytes]), {
    sharedStrings: "cache",
    styles: "cache",
    hyperlinks: "ignore",
    worksheets: "emit",
    entries: "ignore",
  });
  const grid: Cell[][] = [];
  let width = 0;
  let cells = 0;
  let sheets = 0;
  try {
    for await (const sheet of reader) {
      sheets += 1;
      if (sheets > 1) continue; // later sheets are drained, not read
      for await (const row of sheet as unknown as AsyncIterable<ExcelJS.Row>) {
        if (!row.hasValues) continue;
        if (grid.length === 0) width = row.number === 1 ? row.cellCount : 0;
        const length = Math.max(width, row.cellCount);
        cells += length;
        if (cells > bounds.cells) throw new IngestError(`The workbook has more than ${bounds.cells} cells`, INGEST_CODES.tooLarge);
        // the header and one row past the limit are enough to tell
        if (grid.length > maxRows + 1) throw new IngestError(`The file has more than ${maxRows} rows`, INGEST_CODES.tooLong);
        grid.push(Array.from({ length }, (_, i) => excelCell(row.getCell(i + 1).value)));
      }
    }
  } catch (error) {
    if (error instanceof IngestError) throw error;
    throw new IngestError("The workbook could not be read", INGEST_CODES.parse);
  }
  if (sheets === 0) throw new IngestError("The workbook has no sheet", INGEST_CODES.empty);
  // trailing empty cells past the header's width are not fields
  const trimmed = grid.map((row) => (row.length > width && row.slice(width).every((c) => c === null) ? row.slice(0, width) : row));
  return tableOf(trimmed, (n) => `Row ${n}`, maxRows);
}

export async function ingest(format: string, bytes: Buffer, maxRows: number): Promise<IngestedTable> {
  if (format === "csv") return readCsv(bytes, maxRows);
  if (format === "xlsx") return readXlsx(bytes, maxRows);
  throw new IngestError(`${format} files are not read by this service`, INGEST_CODES.format);
}
