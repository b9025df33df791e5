// 10,000 documents made into a data source: seconds from the generate request to the cloud's
// source reading "ready" (analysis and the task's reading, typing, file and hand-over included).
import { MongoClient } from "mongodb";
import { afterAll, beforeAll, expect, it } from "vitest";
import { startCloudStandin, type RunningCloud } from "../test/cloud-standin.js";
import { startMongoStandin, type RunningMongo } from "../test/mongo-standin.js";
import { api, openLocalConnection, startStandin, type RunningStandin } from "../test/standin.js";

const COUNT = 10_000;
let cloud: RunningCloud;
let mongo: RunningMongo;
let backend: RunningStandin;
let person: { id: string; token: string; orgId: string };
let c = "";

beforeAll(async () => {
  [cloud, mongo] = await Promise.all([startCloudStandin(), startMongoStandin()]);
  backend = await startStandin(["--test-controls", "--cloud-origin", cloud.url]);
  person = await cloud.person("bench@example.test", "Bench Person");
  const direct = new MongoClient(mongo.uri);
  await direct
    .db("bench")
    .collection("orders")
    .insertMany(Array.from({ length: COUNT }, (_, i) => ({ n: i, city: ["Oslo", "Rome", "Lima"][i % 3], total: i + 0.25, at: new Date(1_700_000_000_000 + i * 1000), address: { zip: String(10000 + i) } })));
  await direct.close();
  c = await openLocalConnection(backend, mongo.port, person.id, person.orgId);
});
afterAll(async () => {
  await backend?.stop();
  await Promise.all([cloud?.stop(), mongo?.stop()]);
});

it("generate to ready", async () => {
  const post = (pathname: string, body: unknown) =>
    api(backend, "/api/v1" + pathname, { method: "POST", uid: person.id, org: person.orgId, headers: { Authorization: `Bearer ${person.token}` }, body: JSON.stringify(body) });
  const query = Buffer.from(encodeURIComponent(JSON.stringify({ filter: {}, limit: 0, skip: 0 }))).toString("base64");
  const plan = (await post(`/data-sources/${c}/analyze`, { database: "bench", collection: "orders", query_type: "find", query, sample_size: 1000 })).body.report_plan;
  const report_plan = { ...plan, query_metadata: { database: "bench", collection: "orders", query_type: "find", query: { filter: {} } } };
  const started = performance.now();
  const reply = await post(`/data-sources/${c}/generate`, { report_plan, name: "Bench", source_type: "collection" });
  for (;;) {
    const source = (await cloud.api("GET", `/data-sources/${reply.body.data_source_id}`, person.token, person.orgId)).body.data;
    if (source.status === "ready") {
      expect(source.row_count).toBe(COUNT);
      break;
    }
    expect(source.status).toBe("generating");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const seconds = (performance.now() - started) / 1000;
  console.log(`${COUNT} documents, ${plan.fields.length} fields: generate to ready in ${seconds.toFixed(2)} s (${Math.round(COUNT / seconds)} documents/s)`);
});
