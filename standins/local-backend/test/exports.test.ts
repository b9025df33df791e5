// Exports through the real driver against the MongoDB stand-in: every file format read back,
// format limits that fail by name and keep the old file, the seven ways into a collection,
// and a paged shell result exported whole.
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { EJSON } from "bson";
import { Decimal128, Double, Int32, Long, MongoClient, ObjectId, type Document } from "mongodb";
import ExcelJS from "exceljs";
import * as XLSX from "xlsx";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CELL_TOO_LONG, XLS_TOO_MANY_ROWS } from "../src/exports/export-files.js";
import { api, openLocalConnection, startStandin, taskOutcome, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const MONGOSH = fileURLToPath(new URL("../node_modules/.bin/mongosh", import.meta.url));
const uid = "export-user";
let mongo: RunningMongo;
let backend: RunningStandin;
let direct: MongoClient;
let c = "";
const post = (p: string, body?: unknown) => api(backend, p, { method: "POST", uid, ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
const outcome = (taskId: string) => taskOutcome(backend, uid, taskId);
const folder = () => mkdtempSync(path.join(tmpdir(), "export-test."));

const when = new Date("2024-02-29T12:34:56.789Z");
const tricky = 'comma, "quote"\nand a new line';
const items: Document[] = [
  {
    _id: new ObjectId("65f000000000000000000001"),
    name: tricky,
    big: Long.fromString("9007199254740993"),
    small: Long.fromNumber(7),
    count: new Int32(5),
    ratio: new Double(1.5),
    price: Decimal128.fromString("1.10"),
    at: when,
    nested: { a: { b: 1 } },
    tags: [1, "x"],
    none: null,
  },
  { _id: new ObjectId("65f000000000000000000002"), name: "plain", big: Long.fromString("-9223372036854775808"), count: new Int32(6), at: new Date(0) },
];

// The same value whatever the reader made of it: exact integers as text, dates as ISO text.
function normal(value: unknown): unknown {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) return `date:${value.toISOString()}`;
  const tag = typeof value === "object" ? (value as { _bsontype?: string })._bsontype : undefined;
  if (tag === "Long") return `int:${String(value)}`;
  if (tag === "Int32" || tag === "Double") return normal((value as { value: number }).value);
  if (typeof value === "number") return Number.isInteger(value) ? `int:${value}` : value;
  if (tag === "Decimal128") return `dec:${String(value)}`;
  if (tag === "ObjectId") return `oid:${(value as ObjectId).toHexString()}`;
  if (Array.isArray(value)) return value.map(normal);
  if (typeof value === "object") return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, normal(v)]));
  return value;
}

const driverItems = async () => (await direct.db("shop").collection("items").find({}, { promoteValues: false }).sort({ _id: 1 }).toArray()).map(normal);

async function exportFile(exportOptions: Record<string, unknown>, operationData: Record<string, unknown> = { query: {}, sort: { _id: 1 } }) {
  const started = await post("/api/v1/exports/export", {
    connectionId: c,
    dbName: "shop",
    collectionName: "items",
    operationType: "FIND",
    operationData: { type: "FIND", collection: "items", database: "shop", ...operationData },
    exportOptions,
  });
  expect(started.status, JSON.stringify(started.body)).toBe(200);
  return { started: started.body, record: await outcome(started.body.task_id) };
}

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  direct = new MongoClient(mongo.uri);
  await direct.db("shop").collection("items").insertMany(items);
  c = await openLocalConnection(backend, mongo.port, uid);
}, 240000);
afterAll(async () => {
  await direct?.close();
  await Promise.all([backend?.stop(), mongo?.stop()]);
});

describe("export plan", () => {
  it("names the result's fields (nested ones dotted), both counts and samples", async () => {
    const plan = await post(`/api/v1/export-plan/get-export-plan?connection_id=${c}`, { operation: "FIND", collection: "items", database: "shop", query: { name: "plain" } });
    expect(plan.status).toBe(200);
    expect(plan.body.counts).toEqual({ estimated: 2, filtered: 1 });
    expect(plan.body.schema.fields).toEqual(["_id", "name", "big", "count", "at"]);
    expect(plan.body.samples).toHaveLength(1);
    const all = await post(`/api/v1/export-plan/get-export-plan?connection_id=${c}`, { operation: "AGGREGATE", collection: "items", database: "shop", pipeline: [{ $match: {} }] });
    expect(all.body.schema.fields).toEqual(expect.arrayContaining(["nested", "nested.a", "nested.a.b", "tags", "none"]));
    expect(all.body.counts.filtered).toBe(2);
    // the client leaves an empty pipeline out
    const bare = await post(`/api/v1/export-plan/get-export-plan?connection_id=${c}`, { operation: "AGGREGATE", collection: "items", database: "shop" });
    expect(bare.body.counts).toEqual({ estimated: 2, filtered: 2 });
  });

  it("refuses a pipeline that writes", async () => {
    const plan = await post(`/api/v1/export-plan/get-export-plan?connection_id=${c}`, { operation: "AGGREGATE", collection: "items", database: "shop", pipeline: [{ $out: "x" }] });
    expect(plan.status).toBe(400);
  });
});

describe("files read back", () => {
  const jsonCases: Array<[string, (text: string) => string[]]> = [
    ["withoutCommas", (text) => text.trimEnd().split("\n")],
    ["withCommas", (text) => (JSON.parse(`[${text}]`) as unknown[]).map((d) => JSON.stringify(d))],
    ["documentArray", (text) => (JSON.parse(text) as unknown[]).map((d) => JSON.stringify(d))],
  ];
  it.each(jsonCases)("JSON %s: every document equals the driver's, big Int64 exact", async (jsonFormat, split) => {
    const file = path.join(folder(), "items.json");
    const { record } = await exportFile({ type: "JSON", fields: [], path: file, format: { jsonFormat } });
    expect(record).toMatchObject({ status: "completed", result: { file_path: file, file_name: "items.json", documents: 2 } });
    const text = readFileSync(file, "utf8");
    expect(text).toContain('{"$numberLong":"9007199254740993"}');
    expect(text).toContain('"small":7');
    const back = split(text).map((line) => normal(EJSON.parse(line, { relaxed: false })));
    expect(back).toEqual(await driverItems());
  });

  const fields = ["_id", "name", "big", "price", "at", "nested", "none"];
  const expectedRow = ["65f000000000000000000001", tricky, "9007199254740993", "1.10", when.toISOString(), '{"a":{"b":1}}', ""];

  it.each([
    ["comma", ","],
    ["semicolon", ";"],
    ["tab", "\t"],
  ])("CSV %s: RFC 4180 quoting round-trips, header of the fields, exact numbers as text", async (csvSeparator, delimiter) => {
    const file = path.join(folder(), "items.csv");
    const { record } = await exportFile({ type: "CSV", fields, path: file, format: { csvSeparator } });
    expect(record.status).toBe("completed");
    const raw = readFileSync(file, "utf8");
    expect(raw.startsWith(fields.join(delimiter) + "\r\n")).toBe(true);
    const workbook = new ExcelJS.Workbook();
    const sheet = await workbook.csv.readFile(file, { map: (value: unknown) => value, parserOptions: { delimiter } } as never);
    const rows = (sheet.getSheetValues() as unknown[][]).filter(Boolean).map((row) => row.slice(1).map((v) => v ?? ""));
    expect(rows[0]).toEqual(fields);
    expect(rows[1]).toEqual(expectedRow);
    expect(rows).toHaveLength(3);
  });

  it("XLSX: typed cells where Excel holds the value exactly, text where it would round", async () => {
    const file = path.join(folder(), "items.xlsx");
    const { record } = await exportFile({ type: "EXCEL", fields: [...fields, "count", "ratio"], path: file, format: { excelFormat: "xlsx" } });
    expect(record.status).toBe("completed");
    const workbook = new ExcelJS.Workbook();
    await workbook.xlsx.readFile(file);
    const sheet = workbook.worksheets[0]!;
    expect(sheet.rowCount).toBe(3);
    const row = (sheet.getRow(2).values as unknown[]).slice(1);
    expect(row.slice(0, 4)).toEqual(expectedRow.slice(0, 4));
    expect((row[4] as Date).toISOString()).toBe(when.toISOString());
    expect(row[5]).toBe(expectedRow[5]);
    expect(row.slice(7)).toEqual([5, 1.5]);
  });

  it("XLS: the same rows through the xls writer", async () => {
    const file = path.join(folder(), "items.xls");
    const { record } = await exportFile({ type: "EXCEL", fields, path: file, format: { excelFormat: "xls" } });
    expect(record.status).toBe("completed");
    const book = XLSX.read(readFileSync(file), { cellDates: true });
    const rows = XLSX.utils.sheet_to_json<unknown[]>(book.Sheets[book.SheetNames[0]!]!, { header: 1, defval: "" });
    expect(rows[0]).toEqual(fields);
    expect(rows[1]!.slice(0, 4)).toEqual(expectedRow.slice(0, 4));
    expect(Math.abs((rows[1]![4] as Date).getTime() - when.getTime())).toBeLessThan(1000);
  });
});

describe("failed exports", () => {
  it.each([
    ["a cell over 32,767 characters (xlsx)", "xlsx", 1, CELL_TOO_LONG("name", 1)],
    ["more rows than XLS holds", "xls", 65_536, XLS_TOO_MANY_ROWS(65_536)],
  ])("%s fails by name and keeps the old file byte-identical", async (_, excelFormat, count, message) => {
    const source = `limits_${excelFormat}`;
    const docs = count === 1 ? [{ name: "x".repeat(32_768) }] : Array.from({ length: count }, (_, i) => ({ n: i }));
    await direct.db("shop").collection(source).insertMany(docs);
    const dir = folder();
    const file = path.join(dir, "old.xlsx");
    const before = Buffer.from([0, 1, 2, 3, 254, 255]);
    writeFileSync(file, before);
    const started = await post("/api/v1/exports/export", {
      connectionId: c,
      dbName: "shop",
      collectionName: source,
      operationType: "FIND",
      operationData: { type: "FIND", collection: source, database: "shop", query: {} },
      exportOptions: { type: "EXCEL", fields: count === 1 ? ["name"] : ["n"], path: file, format: { excelFormat } },
    });
    const record = await outcome(started.body.task_id);
    expect(record).toMatchObject({ status: "failed", error: message });
    expect(readFileSync(file).equals(before)).toBe(true);
    expect(readdirSync(dir)).toEqual(["old.xlsx"]);
  }, 60000);

  it("refuses a relative path or a missing folder before starting", async () => {
    for (const p of ["items.json", "/nonexistent-folder-for-export/items.json"]) {
      const started = await post("/api/v1/exports/export", {
        connectionId: c,
        dbName: "shop",
        collectionName: "items",
        operationType: "FIND",
        operationData: { query: {} },
        exportOptions: { type: "JSON", fields: [], path: p, format: {} },
      });
      expect(started.status).toBe(400);
    }
  });
});

describe("export to a collection", () => {
  const A = new ObjectId("65f0000000000000000000aa");
  const B = new ObjectId("65f0000000000000000000bb");
  // dest holds A ("old") with a secondary index; the source sends A ("new") and B.
  const cases: Array<[string, string, { count: number; aValue?: string; newCopies?: number; index?: boolean; failed?: boolean }]> = [
    ["insert_new_id_if_exists", "m1", { count: 3, aValue: "old", newCopies: 1 }],
    ["upsert", "m2", { count: 2, aValue: "new" }],
    ["skip_existing", "m3", { count: 2, aValue: "old" }],
    ["always_new_id", "m4", { count: 3, aValue: "old", newCopies: 2 }],
    ["drop_first", "m5", { count: 2, aValue: "new", index: false }],
    ["clear_first", "m6", { count: 2, aValue: "new", index: true }],
    ["abort_on_conflict", "m7", { count: 1, aValue: "old", failed: true }],
  ];

  beforeAll(async () => {
    await direct.db("shop").collection("source").insertMany([
      { _id: A, v: "new" },
      { _id: B, v: "b" },
    ]);
  });

  it.each(cases)("%s", async (method, dest, expected) => {
    const target = direct.db("copies").collection(dest);
    await target.insertOne({ _id: A, v: "old" });
    await target.createIndex({ v: 1 }, { name: "v_1" });
    const started = await post("/api/v1/exports/export-to-collection", {
      source_connection_id: c,
      source_db_name: "shop",
      source_collection_name: "source",
      operation_type: "FIND",
      operation_data: { type: "FIND", collection: "source", database: "shop", query: {} },
      fields: ["_id", "v"],
      dest_connection_id: c,
      dest_db_name: "copies",
      dest_collection_name: dest,
      insertion_method: method,
    });
    expect(started.status, JSON.stringify(started.body)).toBe(200);
    const record = await outcome(started.body.task_id);
    expect(record.status).toBe(expected.failed ? "failed" : "completed");
    if (expected.failed) expect(record.error).toContain("65f0000000000000000000aa");
    expect(await target.countDocuments()).toBe(expected.count);
    expect((await target.findOne({ _id: A }))?.v).toBe(expected.aValue);
    if (expected.newCopies !== undefined) {
      expect(await target.countDocuments({ _id: { $nin: [A, B] } })).toBe(expected.newCopies);
    }
    if (expected.index !== undefined) {
      expect((await target.indexes()).some((index) => index.name === "v_1")).toBe(expected.index);
    }
  });

  it("abort_on_conflict writes everything when no _id clashes", async () => {
    const started = await post("/api/v1/exports/export-to-collection", {
      source_connection_id: c,
      source_db_name: "shop",
      source_collection_name: "source",
      operation_type: "FIND",
      operation_data: { query: {} },
      fields: [],
      dest_connection_id: c,
      dest_db_name: "copies",
      dest_collection_name: "fresh",
      insertion_method: "abort_on_conflict",
    });
    expect((await outcome(started.body.task_id)).status).toBe("completed");
    expect(await direct.db("copies").collection("fresh").countDocuments()).toBe(2);
  });

  it.each(["a$b", "system.x", "x".repeat(121), " "])("refuses the destination name %j", async (name) => {
    const started = await post("/api/v1/exports/export-to-collection", {
      source_connection_id: c,
      source_db_name: "shop",
      source_collection_name: "source",
      operation_type: "FIND",
      operation_data: {},
      dest_connection_id: c,
      dest_db_name: "copies",
      dest_collection_name: name,
      insertion_method: "upsert",
    });
    expect(started.status).toBe(400);
  });
});

describe("shell results", () => {
  it("exports a paged shell result whole, pages not yet read included", async () => {
    expect((await api(backend, "/api/v1/settings/mongosh-path", { method: "PUT", uid, body: JSON.stringify({ path: MONGOSH }) })).status).toBe(200);
    await direct.db("shop").collection("many").insertMany(Array.from({ length: 120 }, (_, i) => ({ n: i })));
    const query = Buffer.from("db.many.find({}).sort({ n: 1 })").toString("base64");
    const run = await post(`/api/v1/shell/${c}/execute-shell`, { database_name: "shop", query, skip: 0, limit: 50, pagination_key: null, tab_id: "t1" });
    const key = run.body.result._metadata.pagination_key as string;
    expect(run.body.result._metadata.hasNext).toBe(true);
    const plan = await post(`/api/v1/shell-export/generate-export-plan?pagination_key=${key}&tab_id=t1&connection_id=${c}`);
    expect(plan.body.counts).toEqual({ estimated: 120, filtered: 120 });
    const file = path.join(folder(), "shell.json");
    const started = await post("/api/v1/shell-export/export", {
      connection_id: c,
      exportOptions: { type: "JSON", fields: ["n"], path: file, format: { jsonFormat: "withoutCommas" } },
      pagination_key: key,
      tab_id: "t1",
    });
    expect(started.body).toMatchObject({ status: "queued", total_documents: 120 });
    expect((await outcome(started.body.task_id)).status).toBe("completed");
    const lines = readFileSync(file, "utf8").trimEnd().split("\n");
    expect(lines).toHaveLength(120);
    expect(lines[119]).toBe('{"n":119}');
    const stale = await post(`/api/v1/shell-export/generate-export-plan?pagination_key=other&tab_id=t1&connection_id=${c}`);
    expect(stale.status).toBe(404);
  }, 120000);
});
