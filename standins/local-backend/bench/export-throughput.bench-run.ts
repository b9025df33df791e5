// 100,000 documents exported through the task path in each format: seconds, file size, MB/s.
import { mkdtempSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { Decimal128, Long, MongoClient } from "mongodb";
import { afterAll, beforeAll, expect, it } from "vitest";
import { api, openLocalConnection, startStandin, taskOutcome, type RunningStandin } from "../test/standin.js";
import { startMongoStandin, type RunningMongo } from "../test/mongo-standin.js";

const COUNT = 100_000;
const uid = "bench-user";
let mongo: RunningMongo;
let backend: RunningStandin;
let c = "";

beforeAll(async () => {
  [mongo, backend] = await Promise.all([startMongoStandin(), startStandin()]);
  const direct = new MongoClient(mongo.uri);
  const orders = direct.db("bench").collection("orders");
  for (let start = 0; start < COUNT; start += 10_000) {
    await orders.insertMany(
      Array.from({ length: 10_000 }, (_, i) => ({
        n: start + i,
        city: ["Oslo", "Rome", "Lima"][i % 3],
        total: Decimal128.fromString(`${i}.25`),
        big: Long.fromString("9007199254740993"),
        at: new Date(1_700_000_000_000 + i * 1000),
        address: { street: `Street ${i}`, zip: String(10000 + (i % 90000)) },
        tags: ["a", "b"],
      })),
    );
  }
  await direct.close();
  c = await openLocalConnection(backend, mongo.port, uid);
});
afterAll(async () => Promise.all([backend?.stop(), mongo?.stop()]));

it.each([
  ["JSON", "json", { jsonFormat: "withoutCommas" }],
  ["CSV", "csv", { csvSeparator: "comma" }],
  ["EXCEL", "xlsx", { excelFormat: "xlsx" }],
])("%s (%s)", async (type, extension, format) => {
  const file = path.join(mkdtempSync(path.join(tmpdir(), "export-bench.")), `orders.${extension}`);
  const started = performance.now();
  const reply = await api(backend, "/api/v1/exports/export", {
    method: "POST",
    uid,
    body: JSON.stringify({
      connectionId: c,
      dbName: "bench",
      collectionName: "orders",
      operationType: "FIND",
      operationData: { type: "FIND", database: "bench", collection: "orders", query: {} },
      exportOptions: { type, fields: [], path: file, format },
    }),
  });
  const record = await taskOutcome(backend, uid, reply.body.task_id, 800_000);
  const seconds = (performance.now() - started) / 1000;
  expect(record.status).toBe("completed");
  const megabytes = statSync(file).size / 1e6;
  console.log(`${type} ${extension}: ${COUNT} documents, ${megabytes.toFixed(1)} MB in ${seconds.toFixed(1)} s = ${(megabytes / seconds).toFixed(2)} MB/s, ${Math.round(COUNT / seconds)} documents/s`);
});
