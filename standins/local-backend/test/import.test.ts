import { readFileSync } from "node:fs";
import path from "node:path";
import ExcelJS from "exceljs";
import { Long, MongoClient, MongoNetworkError, ObjectId, type Document } from "mongodb";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { planWrites, writeGroup } from "../src/import/import-task.js";
import { api, openLocalConnection, startStandin, until, type RunningStandin } from "./standin.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const uid = "import-user";
const FIXTURES = path.resolve(import.meta.dirname, "../fixtures/import");
const fixture = (name: string) => readFileSync(path.join(FIXTURES, name));

let mongo: RunningMongo;
let backend: RunningStandin;
let direct: MongoClient;
let c = "";

async function upload(route: "import-plan" | "import", file: Buffer | string, name: string, config: Record<string, unknown>, db = "imports") {
  const form = new FormData();
  form.append("file", new Blob([file]), name);
  form.append("config", JSON.stringify(config));
  const response = await fetch(`${backend.base}/api/v1/data/${c}/${db}/${route}`, { method: "POST", body: form, headers: { uid, "X-Backend-Secret": backend.secret } });
  return { status: response.status, body: await response.json() };
}

const status = async (taskId: string) => (await api(backend, `/api/v1/tasks/status/${taskId}`, { uid })).body;
const finished = (taskId: string) =>
  until(() => status(taskId), (record) => ["completed", "failed", "aborted"].includes(record.status), 120_000);

async function runImport(file: Buffer | string, name: string, config: Record<string, unknown>) {
  const started = await upload("import", file, name, config);
  expect(started.status).toBe(200);
  return finished(started.body.task_id);
}

const docs = (collection: string) => direct.db("imports").collection(collection).find({}, { projection: { _id: 0 } }).toArray();

async function workbook(rows: unknown[][]): Promise<Buffer> {
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet("People");
  for (const row of rows) sheet.addRow(row);
  book.addWorksheet("Ignored").addRow(["other"]);
  return Buffer.from(await book.xlsx.writeBuffer());
}

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin(["--test-controls"], { LOCAL_BACKEND_IMPORT_MAX_BYTES: "65536" })]);
  direct = new MongoClient(mongo.uri);
  c = await openLocalConnection(backend, mongo.port, uid);
}, 60000);
afterAll(async () => {
  await direct?.close();
  await Promise.all([backend?.stop(), mongo?.stop()]);
});
beforeEach(async () => {
  await direct.db("imports").dropDatabase();
});

describe("import plan", () => {
  it("reads each format's file: types, first values, documents, count", async () => {
    const csv = await upload("import-plan", fixture("people.csv"), "people.csv", { file_format: "CSV", collection_name: "people", delimiter: "COMMA" });
    expect(csv.status).toBe(200);
    expect(csv.body.count).toBe(2);
    expect(csv.body.file_stats.total_documents).toBe(2);
    const types = Object.fromEntries(Object.entries(csv.body.detected_fields).map(([name, field]: [string, any]) => [name, field.type]));
    // a leading zero keeps a postal code as text; long digits give an exact Int64
    expect(types).toEqual({ name: "string", age: "integer", balance: "number", zip: "mixed", joined: "date", account: "long" });
    expect(csv.body.detected_fields.zip.sample_values).toEqual(["01234", 90210]);
    expect(csv.body.detected_fields.account.sample_values[0]).toEqual({ $numberLong: "9007199254740993" });
    expect(csv.body.sample_docs[1].name).toBe("Lovelace, Byron");

    const json = await upload("import-plan", fixture("people.json"), "people.json", { file_format: "JSON", collection_name: "people", json_type: "documents" });
    expect(json.body.count).toBe(2);
    expect(json.body.detected_fields.account).toEqual({ type: "long", sample_values: [{ $numberLong: "9007199254740993" }, 42] });
    expect(json.body.detected_fields.tags.type).toBe("array");
    expect(json.body.detected_fields.address.type).toBe("object");

    // the analysis asks for lines with "JSON" and the JSON type
    const lines = await upload("import-plan", fixture("people.jsonl"), "people.jsonl", { file_format: "JSON", collection_name: "people", json_type: "lines" });
    expect(lines.body.count).toBe(2);
    expect(lines.body.detected_fields.price.type).toBe("decimal");

    const xlsx = await upload("import-plan", await workbook([["name", "age"], ["Ada", 36], ["Byron"]]), "people.xlsx", { file_format: "EXCEL", collection_name: "people" });
    expect(xlsx.body.count).toBe(2);
    expect(xlsx.body.sample_docs).toEqual([{ name: "Ada", age: 36 }, { name: "Byron" }]);
  });

  it.each([
    ["unclosed-quote.csv", { file_format: "CSV", collection_name: "x" }, "Line 3: A quoted field is not closed"],
    ["wrong-count.csv", { file_format: "CSV", collection_name: "x" }, "Line 3: Expected 2 fields but found 3"],
    ["bad.json", { file_format: "JSON", collection_name: "x", json_type: "documents" }, "Line 3:"],
    ["not-a-document.json", { file_format: "JSON", collection_name: "x", json_type: "documents" }, "Line 3: Item 2 of the array is not a JSON document"],
    ["not-a-document.jsonl", { file_format: "JSON", collection_name: "x", json_type: "lines" }, "Line 2: Each line must hold one JSON document"],
    ["broken.xlsx", { file_format: "EXCEL", collection_name: "x" }, "Row 1: The file is not a readable .xlsx workbook"],
  ])("%s fails the plan with 400 naming its line", async (name, config, detail) => {
    const reply = await upload("import-plan", fixture(name), name, config);
    expect(reply.status).toBe(400);
    expect(reply.body.detail).toMatch(new RegExp(`^${detail.replace(/[.]/g, "\\.")}`));
  });

  // The export's JSON layouts, read under the form's default "Documents Array".
  const ada = '{"name":"Ada","account":{"$numberLong":"9007199254740993"}}';
  const byron = '{"name":"Byron","tags":["x"]}';
  it.each([
    ["one document a line", `${ada}\n${byron}\n`, ["Ada", "Byron"]],
    ["documents joined by commas", `${ada},\n${byron}\n`, ["Ada", "Byron"]],
    ["a single document", `${ada}\n`, ["Ada"]],
  ])("%s is analysed and imported under the default JSON type", async (_, text, names) => {
    const config = { file_format: "JSON", collection_name: "people", json_type: "documents" };
    const plan = await upload("import-plan", text, "people.json", config);
    expect(plan.status).toBe(200);
    expect(plan.body.count).toBe(names.length);
    expect(plan.body.detected_fields.account.type).toBe("long");
    expect(await runImport(text, "people.json", config)).toMatchObject({ status: "completed", processed_documents: names.length });
    expect((await docs("people")).map((d) => d.name)).toEqual(names);
  });

  it("names the bad line of a JSON Lines file read under the default JSON type", async () => {
    const reply = await upload("import-plan", `${ada}\n${byron}\n{"name": }\n`, "people.json", { file_format: "JSON", collection_name: "x", json_type: "documents" });
    expect(reply.status).toBe(400);
    expect(reply.body.detail).toMatch(/^Line 3: /);
  });

  it("refuses a file over the size cap with 413, and a bad config with 400", async () => {
    const big = "a\n" + "x\n".repeat(40000);
    expect((await upload("import-plan", big, "big.csv", { file_format: "CSV", collection_name: "x" })).status).toBe(413);
    expect((await upload("import-plan", "a\n1\n", "a.csv", { file_format: "XML", collection_name: "x" })).status).toBe(400);
    expect((await upload("import-plan", "a\n1\n", "a.csv", { file_format: "CSV", collection_name: "system.x" })).status).toBe(400);
  });
});

describe("import task", () => {
  it("imports each format's file with its values exact", async () => {
    expect((await runImport(fixture("people.csv"), "people.csv", { file_format: "CSV", collection_name: "csv" })).status).toBe("completed");
    const [ada] = await direct.db("imports").collection("csv").find({ name: "Ada" }).toArray();
    expect(ada!.account).toEqual(Long.fromString("9007199254740993"));
    expect(ada!.zip).toBe("01234");
    expect(ada!.joined).toEqual(new Date("2024-05-01"));

    const json = await runImport(fixture("people.json"), "people.json", { file_format: "JSON", collection_name: "json", json_type: "documents" });
    expect(json).toMatchObject({ status: "completed", processed_documents: 2 });
    expect((await docs("json"))[0]!.account.toString()).toBe("9007199254740993");

    expect((await runImport(fixture("people.jsonl"), "people.jsonl", { file_format: "JSONL", collection_name: "jsonl", json_type: "lines" })).status).toBe("completed");
    expect((await docs("jsonl")).map((d) => d.name)).toEqual(["Ada", "Byron"]);

    const xlsx = await workbook([["name", "when"], ["Ada", new Date("2024-01-02T03:04:05Z")]]);
    expect((await runImport(xlsx, "p.xlsx", { file_format: "EXCEL", collection_name: "xlsx" })).status).toBe("completed");
    expect(await docs("xlsx")).toEqual([{ name: "Ada", when: new Date("2024-01-02T03:04:05Z") }]);
  });

  it.each([
    ["a malformed row", "name,age\nAda,36\n\"Byron,29\n", {}, "Line 3: A quoted field is not closed"],
    ["a forced type the value cannot take", "name,age\nAda,36\nByron,abc\n", { age: "integer" }, 'Line 3: The value "abc" of "age" is not a valid integer'],
  ])("%s fails the task before any write", async (_, text, conversions, error) => {
    const record = await runImport(text, "p.csv", { file_format: "CSV", collection_name: "people", type_conversions: conversions });
    expect(record).toMatchObject({ status: "failed", error });
    expect(await direct.db("imports").collection("people").countDocuments()).toBe(0);
  });

  it("converts forced types", async () => {
    const text = "code,flag,when,n\n007,yes,2024-05-01,12\n";
    const conversions = { code: "integer", flag: "boolean", when: "string", n: "number" };
    expect((await runImport(text, "p.csv", { file_format: "CSV", collection_name: "typed", type_conversions: conversions })).status).toBe("completed");
    const [doc] = await direct.db("imports").collection("typed").find({}).toArray();
    expect(doc).toMatchObject({ code: 7, flag: true, when: "2024-05-01T00:00:00.000Z", n: 12 });
  });

  it("leaves rows a unique index refuses out, and says so", async () => {
    await direct.db("imports").collection("users").createIndex({ email: 1 }, { unique: true });
    await direct.db("imports").collection("users").insertOne({ email: "e2@x" });
    const lines = ["email", ...Array.from({ length: 9 }, (_, i) => `e${i}@x`), "e5@x"];
    const record = await runImport(lines.join("\n"), "u.csv", { file_format: "CSV", collection_name: "users" });
    expect(record).toMatchObject({ status: "completed", processed_documents: 8, write_errors: 2, skipped: 2 });
    expect(record.warnings).toHaveLength(2);
    expect(record.warnings[0]).toMatch(/^Line 4: .*E11000/);
    expect(await direct.db("imports").collection("users").countDocuments()).toBe(9);

    const none = await runImport("email\ne1@x\n", "u.csv", { file_format: "CSV", collection_name: "users" });
    expect(none).toMatchObject({ status: "failed", write_errors: 1 });
  });

  const existing = new ObjectId("65f000000000000000000001");
  it.each([
    ["override", [{ _id: existing, name: "new" }]],
    ["skip", [{ _id: existing, name: "old", kept: true }]],
    ["merge", [{ _id: existing, name: "new", kept: true }]],
  ])("%s on an existing _id", async (mode, expected) => {
    await direct.db("imports").collection("modes").insertOne({ _id: existing, name: "old", kept: true });
    const text = JSON.stringify([{ _id: { $oid: existing.toHexString() }, name: "new" }]);
    const record = await runImport(text, "m.json", { file_format: "JSON", collection_name: "modes", import_mode: mode });
    expect(record.status).toBe("completed");
    expect(await direct.db("imports").collection("modes").find({}).toArray()).toEqual(expected);
  });

  it("create_new gives a clashing row a new ObjectId; rows without _id are inserted", async () => {
    await direct.db("imports").collection("modes").insertOne({ _id: existing, name: "old" });
    const text = JSON.stringify([{ _id: { $oid: existing.toHexString() }, name: "new" }, { name: "plain" }]);
    const record = await runImport(text, "m.json", { file_format: "JSON", collection_name: "modes", import_mode: "create_new" });
    expect(record).toMatchObject({ status: "completed", processed_documents: 2 });
    const all = await direct.db("imports").collection("modes").find({}).toArray();
    expect(all.map((d) => d.name).sort()).toEqual(["new", "old", "plain"]);
    expect(all.find((d) => d.name === "new")!._id).not.toEqual(existing);
  });

  it("a file's own repeated _id: the later row wins under override", async () => {
    const text = JSON.stringify([{ _id: 1, v: "first" }, { _id: 1, v: "second" }]);
    const record = await runImport(text, "d.json", { file_format: "JSON", collection_name: "dups", import_mode: "override" });
    expect(record).toMatchObject({ status: "completed", processed_documents: 2 });
    expect(await direct.db("imports").collection("dups").find({}).toArray()).toEqual([{ _id: 1, v: "second" }]);
  });

  it("cancel stops between batches: aborted, processed equals the documents written", async () => {
    const text = "n\n" + Array.from({ length: 3000 }, (_, i) => String(i)).join("\n");
    const started = await upload("import", text, "n.csv", { file_format: "CSV", collection_name: "slow", batch_size: 1 });
    await until(() => status(started.body.task_id), (record) => record.processed_documents > 0);
    const cancelled = await api(backend, `/api/v1/data/${c}/import/${started.body.task_id}/cancel`, { method: "POST", uid });
    expect(cancelled.status).toBe(200);
    const record = await finished(started.body.task_id);
    expect(record.status).toBe("aborted");
    const count = await direct.db("imports").collection("slow").countDocuments();
    expect(count).toBeLessThan(3000);
    expect(record.processed_documents).toBe(count);
    expect((await api(backend, `/api/v1/data/${c}/import/${started.body.task_id}/cancel`, { method: "POST", uid })).status).toBe(409);
    expect((await api(backend, `/api/v1/data/${c}/import/no-such-task/cancel`, { method: "POST", uid })).status).toBe(404);
  });

  it("a batch retried after a lost reply counts its own duplicate ids as written", async () => {
    const collection = direct.db("imports").collection<Document>("retry");
    const rows = [1, 2, 3].map((n) => ({ where: `Line ${n + 1}`, doc: { n } }));
    const writes = await planWrites(collection, rows, "skip");
    let calls = 0;
    // the first attempt writes, then its reply is lost
    const outcome = await writeGroup(collection, writes, async (target, ops) => {
      calls++;
      await target.bulkWrite(ops, { ordered: false });
      if (calls === 1) throw new MongoNetworkError("connection reset");
    });
    expect(calls).toBe(2);
    expect(outcome).toEqual({ written: 3, failures: [] });
    expect(await collection.countDocuments()).toBe(3);
  });
});
