// The codec against a real database: what the editor sends is stored with its types, and reads
// back (with promoteValues off) in the result and clipboard forms the fixture gives.
import { readFileSync } from "node:fs";
import { EJSON } from "bson";
import { MongoClient } from "mongodb";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { decodeWriteValue, encodeDocuments } from "../src/document-format.js";
import { startMongoStandin, type RunningMongo } from "./mongo-standin.js";

const fixture = JSON.parse(readFileSync(new URL("../fixtures/document-format.json", import.meta.url), "utf8"));
const overTheWire = (value: unknown) => JSON.parse(JSON.stringify(value));

let mongo: RunningMongo;
let client: MongoClient;
beforeAll(async () => {
  mongo = await startMongoStandin();
  client = await MongoClient.connect(mongo.uri, { serverSelectionTimeoutMS: 5000 });
}, 400000);
afterAll(async () => {
  await client?.close();
  await mongo?.stop();
});

describe("document format through the MongoDB stand-in", () => {
  it.each(fixture.documents.map((entry: any) => [entry.name, entry]))("%s", async (_name, entry: any) => {
    const collection = client.db("format").collection(`c${Math.random().toString(36).slice(2)}`);
    await collection.insertOne(decodeWriteValue(entry.editing_document) as Record<string, unknown>);
    const read = await collection.find({}, { promoteValues: false }).toArray();
    const encoded = encodeDocuments(read);
    expect(overTheWire(encoded.documents)).toEqual([entry.result]);
    expect(EJSON.serialize(read, { relaxed: false })).toEqual([entry.stored]);
    expect(encoded.result_type_schemas.t0).toEqual(entry.result_type_schema);
  });

  it("applies a decoded $set update with its types", async () => {
    const collection = client.db("format").collection("updates");
    await collection.insertOne({ _id: "d1" as never, n: 1 });
    const update = fixture.writes.find((entry: any) => entry.name.startsWith("an update")).sent;
    await collection.updateOne({ _id: "d1" as never }, decodeWriteValue(update) as Record<string, unknown>);
    const [stored] = EJSON.serialize(await collection.find({ _id: "d1" as never }, { promoteValues: false }).toArray(), { relaxed: false });
    expect(stored).toMatchObject({
      n: { $numberInt: "6" },
      when: { $date: { $numberLong: "1704153600000" } },
      deep: { x: { $numberDouble: "0.5" } },
      count: { $numberInt: "1" },
    });
  });
});
