import type ExcelJS from "exceljs";
import Papa from "papaparse";
import { EJSON } from "bson";
import { parse as parseLossless } from "lossless-json";
import { inferText } from "./values.js";

// A file read into rows, each with where it stood ("Line 3", "Row 3" in a workbook), or the
// first malformed row as "Line {n}: {reason}".
export type FileFormat = "CSV" | "EXCEL" | "JSON" | "JSONL";
export type JsonType = "documents" | "single" | "lines";

export interface Row {
  where: string;
  doc: Record<string, unknown>;
}

export type Parsed = { ok: true; rows: Row[]; fields: string[] } | { ok: false; error: string };

export const DELIMITERS: Record<string, string> = { COMMA: ",", TAB: "\t", SEMICOLON: ";", PIPE: "|" };

const failed = (where: string, reason: string): Parsed => ({ ok: false, error: `${where}: ${reason}` });

function headerNames(cells: unknown[], where: string): { ok: true; names: string[] } | { ok: false; error: string } {
  const names = cells.map((cell, index) => String(cell ?? "").trim() || `field${index + 1}`);
  const seen = new Set<string>();
  for (const name of names) {
    // a second column of one name would silently overwrite the first
    if (seen.has(name)) return { ok: false, error: `${where}: The column name "${name}" appears twice` };
    seen.add(name);
  }
  return { ok: true, names };
}

function lineAt(text: string, offset: number): number {
  let line = 1;
  for (let i = 0; i < offset && i < text.length; i++) if (text.charCodeAt(i) === 10) line++;
  return line;
}

const PAPA_REASONS: Record<string, string> = {
  MissingQuotes: "A quoted field is not closed",
  InvalidQuotes: "A quote stands inside an unquoted field",
};

export function parseCsv(input: string, delimiter: string): Parsed {
  const text = input.replace(/^\uFEFF/, "");
  const rows: Row[] = [];
  let names: string[] | null = null;
  let failure: string | null = null;
  let line = 1;
  let consumed = 0;
  Papa.parse<string[]>(text, {
    delimiter,
    skipEmptyLines: true,
    step: (result, parser) => {
      // the row's first line: newlines up to where the previous row ended, and the blank lines after it
      const start = consumed;
      const end = result.meta.cursor;
      let rowStart = start;
      while (rowStart < end && (text[rowStart] === "\n" || text[rowStart] === "\r")) rowStart++;
      for (let i = start; i < rowStart; i++) if (text.charCodeAt(i) === 10) line++;
      const where = `Line ${line}`;
      for (let i = rowStart; i < end; i++) if (text.charCodeAt(i) === 10) line++;
      consumed = end;
      const error = result.errors[0];
      if (error) {
        failure = `${where}: ${PAPA_REASONS[error.code] ?? error.message}`;
        parser.abort();
        return;
      }
      const cells = result.data;
      if (names === null) {
        const header = headerNames(cells, where);
        if (!header.ok) {
          failure = header.error;
          parser.abort();
          return;
        }
        names = header.names;
        return;
      }
      if (cells.length !== names.length) {
        failure = `${where}: Expected ${names.length} fields but found ${cells.length}`;
        parser.abort();
        return;
      }
      const doc: Record<string, unknown> = {};
      names.forEach((name, index) => (doc[name] = inferText(cells[index] as string)));
      rows.push({ where, doc });
    },
  });
  if (failure) return { ok: false, error: failure };
  return { ok: true, rows, fields: names ?? [] };
}

function cellValue(value: ExcelJS.CellValue): unknown {
  if (value === null || value === undefined) return undefined;
  if (typeof value === "string") return inferText(value);
  if (typeof value === "number" || typeof value === "boolean" || value instanceof Date) return value;
  if (typeof value === "object") {
    if ("richText" in value) return inferText(value.richText.map((part) => part.text).join(""));
    if ("formula" in value || "sharedFormula" in value) return cellValue((value as { result?: ExcelJS.CellValue }).result ?? null);
    if ("hyperlink" in value) return inferText(String((value as { text: unknown }).text ?? ""));
    if ("error" in value) return null;
  }
  return String(value);
}

// The first sheet, its first row the header; an empty cell leaves its field out.
export async function parseWorkbook(bytes: Buffer): Promise<Parsed> {
  // loaded on first use: the workbook library takes about a second to load, which the
  // backend's start should not wait for
  const { default: Excel } = await import("exceljs");
  const workbook = new Excel.Workbook();
  try {
    await workbook.xlsx.load(bytes as unknown as ExcelJS.Buffer);
  } catch {
    return failed("Row 1", "The file is not a readable .xlsx workbook");
  }
  const sheet = workbook.worksheets[0];
  if (!sheet) return { ok: true, rows: [], fields: [] };
  const rows: Row[] = [];
  let names: string[] | null = null;
  let failure: string | null = null;
  sheet.eachRow({ includeEmpty: false }, (row, number) => {
    if (failure) return;
    const where = `Row ${number}`;
    const cells = (row.values as ExcelJS.CellValue[]).slice(1);
    if (names === null) {
      const header = headerNames(cells, where);
      if (header.ok) names = header.names;
      else failure = header.error;
      return;
    }
    if (cells.length > names.length) {
      failure = `${where}: Expected ${names.length} fields but found ${cells.length}`;
      return;
    }
    const doc: Record<string, unknown> = {};
    names.forEach((name, index) => {
      const value = cellValue(cells[index] ?? null);
      if (value !== undefined) doc[name] = value;
    });
    rows.push({ where, doc });
  });
  if (failure) return { ok: false, error: failure };
  return { ok: true, rows, fields: names ?? [] };
}

// Numbers keep their exact text (Node's JSON.parse rounds 9007199254740993): whole numbers
// become Int32 or Int64 by size, others doubles, all through Extended JSON's own markers.
function numberMarker(text: string): unknown {
  if (/^-?\d+$/.test(text)) {
    const big = BigInt(text);
    if (big >= -(2n ** 31n) && big < 2n ** 31n) return { $numberInt: text };
    if (big >= -(2n ** 63n) && big < 2n ** 63n) return { $numberLong: text };
  }
  return { $numberDouble: String(Number(text)) };
}

type JsonParse = { ok: true; value: unknown } | { ok: false; position: number | null; reason: string };

function parseJsonText(text: string): JsonParse {
  let raw: unknown;
  try {
    raw = parseLossless(text, null, numberMarker);
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    const position = /position (\d+)/.exec(message);
    return { ok: false, position: position ? Number(position[1]) : null, reason: message.replace(/ at position \d+$/, "") };
  }
  try {
    return { ok: true, value: EJSON.deserialize(raw as object, { relaxed: false }) };
  } catch (error) {
    return { ok: false, position: null, reason: error instanceof Error ? error.message : String(error) };
  }
}

const isDocument = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value) && (value as { _bsontype?: unknown })._bsontype === undefined;

// Where each element of the top-level array starts, so a bad element is named by its line.
function elementOffsets(text: string): number[] {
  const offsets: number[] = [];
  let depth = 0;
  let inString = false;
  let expectValue = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i] as string;
    if (inString) {
      if (ch === "\\") i++;
      else if (ch === '"') inString = false;
      continue;
    }
    if (/\s/.test(ch)) continue;
    if (depth === 1 && expectValue && ch !== "]") {
      offsets.push(i);
      expectValue = false;
    }
    if (ch === '"') inString = true;
    else if (ch === "[" || ch === "{") {
      depth++;
      if (depth === 1) expectValue = true;
    } else if (ch === "]" || ch === "}") depth--;
    else if (ch === "," && depth === 1) expectValue = true;
  }
  return offsets;
}

function parseLines(source: string): Parsed {
  const rows: Row[] = [];
  const lines = source.split("\n");
  for (let i = 0; i < lines.length; i++) {
    const line = (lines[i] as string).trim();
    if (line === "") continue;
    const where = `Line ${i + 1}`;
    const parsed = parseJsonText(line);
    if (!parsed.ok) return failed(where, parsed.reason);
    if (!isDocument(parsed.value)) return failed(where, "Each line must hold one JSON document");
    rows.push({ where, doc: parsed.value });
  }
  return { ok: true, rows, fields: fieldsOf(rows) };
}

function arrayRows(source: string, items: unknown[]): Parsed {
  const offsets = elementOffsets(source);
  const rows: Row[] = [];
  for (let i = 0; i < items.length; i++) {
    const where = `Line ${lineAt(source, offsets[i] ?? 0)}`;
    const value: unknown = items[i];
    if (!isDocument(value)) return failed(where, `Item ${i + 1} of the array is not a JSON document`);
    rows.push({ where, doc: value });
  }
  return { ok: true, rows, fields: fieldsOf(rows) };
}

// A file whose first line is a whole document and which goes on after it is JSON Lines, as
// the export writes by default.
function looksLikeLines(source: string): boolean {
  const lines = source.split("\n").map((line) => line.trim()).filter((line) => line !== "");
  if (lines.length < 2) return false;
  const first = parseJsonText(lines[0] as string);
  return first.ok && isDocument(first.value);
}

// "documents" is the form's default, so it also takes the other layouts the export writes:
// one document per line, documents joined by commas without brackets, and a lone document.
function parseDocuments(source: string): Parsed {
  const parsed = parseJsonText(source);
  if (parsed.ok && Array.isArray(parsed.value)) return arrayRows(source, parsed.value);
  if (parsed.ok && isDocument(parsed.value)) return { ok: true, rows: [{ where: "Line 1", doc: parsed.value }], fields: Object.keys(parsed.value) };
  if (parsed.ok) return failed("Line 1", "The file must hold an array of JSON documents");
  const failure = failed(`Line ${parsed.position === null ? 1 : lineAt(source, parsed.position)}`, parsed.reason);
  if (source.trim() === "") return failure;
  const bracketed = `[${source}]`;
  const joined = parseJsonText(bracketed);
  if (joined.ok && Array.isArray(joined.value)) return arrayRows(bracketed, joined.value);
  return looksLikeLines(source) ? parseLines(source) : failure;
}

export function parseJson(text: string, type: JsonType): Parsed {
  const source = text.replace(/^\uFEFF/, "");
  if (type === "lines") return parseLines(source);
  if (type === "documents") return parseDocuments(source);
  const parsed = parseJsonText(source);
  if (!parsed.ok) return failed(`Line ${parsed.position === null ? 1 : lineAt(source, parsed.position)}`, parsed.reason);
  if (!isDocument(parsed.value)) return failed("Line 1", "The file must hold one JSON document");
  return { ok: true, rows: [{ where: "Line 1", doc: parsed.value }], fields: Object.keys(parsed.value) };
}

function fieldsOf(rows: Row[]): string[] {
  const fields = new Set<string>();
  for (const row of rows) for (const key of Object.keys(row.doc)) fields.add(key);
  return [...fields];
}

export interface ParseRequest {
  format: FileFormat;
  delimiter?: string;
  jsonType?: JsonType;
}

export async function parseFile(bytes: Buffer, request: ParseRequest): Promise<Parsed> {
  switch (request.format) {
    case "CSV":
      return parseCsv(bytes.toString("utf8"), DELIMITERS[request.delimiter ?? "COMMA"] ?? ",");
    case "EXCEL":
      return parseWorkbook(bytes);
    case "JSONL":
      return parseJson(bytes.toString("utf8"), "lines");
    case "JSON":
      return parseJson(bytes.toString("utf8"), request.jsonType ?? "documents");
  }
}
