// Export files: JSON (relaxed Extended JSON), CSV (RFC 4180), XLSX (exceljs) and XLS (xlsx,
// used for writing only). A file is written beside its target under a temporary name and
// renamed over it at the end, so a failed or stopped export leaves the old file as it was.
// A format limit fails the export by name; nothing is cut or dropped silently.
import { once } from "node:events";
import { createWriteStream, type WriteStream } from "node:fs";
import { rename, rm, stat } from "node:fs/promises";
import { randomUUID } from "node:crypto";
import { basename, dirname, isAbsolute, join } from "node:path";
import { EJSON, type Document } from "bson";
import { createRequire } from "node:module";
import type ExcelJSModule from "exceljs";
import type * as XLSXModule from "xlsx";
import { badRequest } from "../errors.js";
import type { Json } from "../document-format.js";
import { isNested, pickFields, valueAt, type DocumentSource } from "./export-source.js";

// The spreadsheet writers load on first use: together they take over a second to load, which
// every start of the backend would otherwise pay.
const load = createRequire(import.meta.url);
const excel = () => load("exceljs") as typeof ExcelJSModule;
const xls = () => load("xlsx") as typeof XLSXModule;

export type ExportType = "JSON" | "CSV" | "EXCEL";
export type JsonLayout = "withoutCommas" | "withCommas" | "documentArray";

export interface FileOptions {
  type: ExportType;
  path: string;
  fields: string[] | null;
  jsonFormat: JsonLayout;
  separator: string;
  excelFormat: "xlsx" | "xls";
}

export const XLS_MAX_ROWS = 65_536;
export const XLSX_MAX_ROWS = 1_048_576;
export const EXCEL_MAX_CELL = 32_767;
export const XLS_TOO_MANY_ROWS = (count: number) =>
  `XLS files hold at most 65,536 rows (65,535 documents and the header row); this export has ${count} documents. Export as XLSX, CSV or JSON instead.`;
export const XLSX_TOO_MANY_ROWS = (count: number) =>
  `XLSX files hold at most 1,048,576 rows (1,048,575 documents and the header row); this export has ${count} documents. Export as CSV or JSON instead.`;
export const CELL_TOO_LONG = (field: string, row: number) =>
  `Field "${field}" of document ${row} has more than 32,767 characters, the most an Excel cell holds. Export as CSV or JSON instead.`;
export const NOT_ABSOLUTE = "The export path must be an absolute file path";
export const NO_FOLDER = (folder: string) => `The folder ${folder} does not exist`;

const SEPARATORS: Record<string, string> = { comma: ",", semicolon: ";", tab: "\t" };
const JSON_LAYOUTS: readonly JsonLayout[] = ["withoutCommas", "withCommas", "documentArray"];
const PROGRESS_EVERY = 1000;

/** The export options of a request, checked before any work is queued. */
export async function fileOptionsOf(exportOptions: unknown): Promise<FileOptions> {
  const options = (typeof exportOptions === "object" && exportOptions !== null ? exportOptions : {}) as Record<string, unknown>;
  const format = (typeof options.format === "object" && options.format !== null ? options.format : {}) as Record<string, unknown>;
  const type = options.type;
  if (type !== "JSON" && type !== "CSV" && type !== "EXCEL") throw badRequest(`Unsupported export type: ${String(type)}`);
  const path = options.path;
  if (typeof path !== "string" || !isAbsolute(path) || path.endsWith("/")) throw badRequest(NOT_ABSOLUTE);
  const folder = dirname(path);
  const folderStat = await stat(folder).catch(() => null);
  if (!folderStat?.isDirectory()) throw badRequest(NO_FOLDER(folder));
  const fields = options.fields;
  if (fields !== undefined && fields !== null && (!Array.isArray(fields) || !fields.every((f) => typeof f === "string" && f !== ""))) {
    throw badRequest("fields must be a list of field names");
  }
  const jsonFormat = JSON_LAYOUTS.includes(format.jsonFormat as JsonLayout) ? (format.jsonFormat as JsonLayout) : "withoutCommas";
  const separator = SEPARATORS[String(format.csvSeparator ?? "comma")] ?? ",";
  const excelFormat = format.excelFormat === "xls" ? "xls" : "xlsx";
  return { type, path, fields: Array.isArray(fields) && fields.length > 0 ? (fields as string[]) : null, jsonFormat, separator, excelFormat };
}

const SAFE = BigInt(Number.MAX_SAFE_INTEGER);

/** Relaxed Extended JSON, except that an Int64 a double cannot hold keeps its exact $numberLong. */
export function relaxedValue(value: unknown): Json {
  const tag = typeof value === "object" && value !== null ? (value as { _bsontype?: string })._bsontype : undefined;
  if (tag === "Long") {
    const big = BigInt(String(value));
    return big > SAFE || big < -SAFE ? { $numberLong: String(value) } : Number(big);
  }
  if (Array.isArray(value)) return value.map(relaxedValue);
  if (isNested(value)) return Object.fromEntries(Object.entries(value).map(([key, member]) => [key, relaxedValue(member)]));
  if (value === undefined) return null;
  return EJSON.serialize({ v: value }, { relaxed: true }).v as Json;
}

type Cell = string | number | boolean | Date | null;

/** A value as one CSV field or Excel cell: scalars as themselves, exact numbers as text, the rest as Extended JSON. */
export function cellValue(value: unknown): Cell {
  if (value === undefined || value === null) return null;
  if (typeof value === "string" || typeof value === "boolean") return value;
  if (typeof value === "number") return Number.isFinite(value) ? value : String(value);
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  switch ((value as { _bsontype?: string })._bsontype) {
    case "Int32":
    case "Double":
      return cellValue((value as { value: number }).value);
    case "Long":
    case "Decimal128":
      return String(value);
    case "ObjectId":
      return (value as { toHexString(): string }).toHexString();
  }
  return JSON.stringify(relaxedValue(value));
}

function csvField(cell: Cell, separator: string): string {
  const text = cell === null ? "" : cell instanceof Date ? cell.toISOString() : String(cell);
  return text.includes(separator) || /["\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

interface RowWriter {
  write(document: Document, index: number): Promise<void>;
  finish(): Promise<void>;
}

async function put(stream: WriteStream, text: string): Promise<void> {
  if (!stream.write(text)) await once(stream, "drain");
}

async function close(stream: WriteStream): Promise<void> {
  await new Promise<void>((resolve, reject) => {
    stream.once("error", reject);
    stream.end(() => resolve());
  });
}

function jsonWriter(temp: string, layout: JsonLayout): RowWriter {
  const stream = createWriteStream(temp, { flags: "wx" });
  let first = true;
  return {
    async write(document) {
      const text = JSON.stringify(relaxedValue(document));
      if (layout === "withoutCommas") await put(stream, `${text}\n`);
      else if (layout === "withCommas") await put(stream, `${first ? "" : ",\n"}${text}`);
      else await put(stream, `${first ? "[\n" : ",\n"}${text}`);
      first = false;
    },
    async finish() {
      if (layout === "documentArray") await put(stream, first ? "[]\n" : "\n]\n");
      else if (layout === "withCommas" && !first) await put(stream, "\n");
      await close(stream);
    },
  };
}

function csvWriter(temp: string, fields: string[], separator: string): RowWriter {
  const stream = createWriteStream(temp, { flags: "wx" });
  const line = (cells: Cell[]) => `${cells.map((cell) => csvField(cell, separator)).join(separator)}\r\n`;
  let started = false;
  return {
    async write(document) {
      if (!started) await put(stream, line(fields));
      started = true;
      await put(stream, line(fields.map((field) => cellValue(valueAt(document, field)))));
    },
    async finish() {
      if (!started) await put(stream, line(fields));
      await close(stream);
    },
  };
}

function excelRow(document: Document, fields: string[], index: number): Cell[] {
  return fields.map((field) => {
    const cell = cellValue(valueAt(document, field));
    if (typeof cell === "string" && cell.length > EXCEL_MAX_CELL) throw new Error(CELL_TOO_LONG(field, index + 1));
    return cell;
  });
}

function xlsxWriter(temp: string, fields: string[]): RowWriter {
  const workbook = new (excel().stream.xlsx.WorkbookWriter)({ filename: temp, useStyles: false, useSharedStrings: false });
  const sheet = workbook.addWorksheet("Export");
  sheet.addRow(fields).commit();
  return {
    async write(document, index) {
      if (index + 2 > XLSX_MAX_ROWS) throw new Error(XLSX_TOO_MANY_ROWS(index + 1));
      sheet.addRow(excelRow(document, fields, index)).commit();
    },
    async finish() {
      sheet.commit();
      await workbook.commit();
    },
  };
}

// The xls writer builds its workbook in memory; its row limit keeps that small.
function xlsWriter(temp: string, fields: string[]): RowWriter {
  const rows: Cell[][] = [fields];
  return {
    async write(document, index) {
      if (index + 2 > XLS_MAX_ROWS) throw new Error(XLS_TOO_MANY_ROWS(index + 1));
      rows.push(excelRow(document, fields, index));
    },
    async finish() {
      const XLSX = xls();
      const workbook = XLSX.utils.book_new();
      XLSX.utils.book_append_sheet(workbook, XLSX.utils.aoa_to_sheet(rows, { cellDates: true }), "Export");
      XLSX.writeFile(workbook, temp, { bookType: "xls", cellDates: true });
    },
  };
}

export interface ExportProgress {
  signal: AbortSignal;
  progress(change: { processed: number; total?: number; phase?: string }): void;
}

/** Writes the source's documents to the file; the target changes only when every document is written. */
export async function writeExport(source: DocumentSource, options: FileOptions, context: ExportProgress): Promise<{ file_path: string; file_name: string; documents: number }> {
  const total = await source.count();
  if (options.type === "EXCEL" && options.excelFormat === "xls" && total + 1 > XLS_MAX_ROWS) throw new Error(XLS_TOO_MANY_ROWS(total));
  context.progress({ processed: 0, total, phase: "writing" });
  // CSV and Excel need their columns before the first row: the chosen fields, else those of the documents.
  const fields = options.fields ?? (options.type === "JSON" ? [] : await allFields(source));
  const temp = join(dirname(options.path), `.${basename(options.path)}.${randomUUID()}.tmp`);
  let written = 0;
  try {
    const writer =
      options.type === "JSON"
        ? jsonWriter(temp, options.jsonFormat)
        : options.type === "CSV"
          ? csvWriter(temp, fields, options.separator)
          : options.excelFormat === "xls"
            ? xlsWriter(temp, fields)
            : xlsxWriter(temp, fields);
    for await (const document of source.documents(context.signal)) {
      const shown = options.type === "JSON" && options.fields ? pickFields(document, options.fields) : document;
      await writer.write(shown, written);
      written += 1;
      if (written % PROGRESS_EVERY === 0) context.progress({ processed: written });
    }
    if (context.signal.aborted) throw new Error("aborted");
    await writer.finish();
    await rename(temp, options.path);
  } catch (error) {
    await rm(temp, { force: true });
    throw error;
  }
  context.progress({ processed: written, total: written, phase: "completed" });
  return { file_path: options.path, file_name: basename(options.path), documents: written };
}

async function allFields(source: DocumentSource): Promise<string[]> {
  const names = new Set<string>();
  for await (const document of source.documents()) for (const key of Object.keys(document)) names.add(key);
  return [...names];
}
