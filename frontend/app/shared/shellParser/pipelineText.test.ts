import { afterEach, describe, expect, it } from "vitest";
import { buildAggregationPipeline, parsePipelineInput, pipelineToShellCommand, PIPELINE_TEXTS } from "./pipelineText.ts";

const stage = (operator: string, query: string, enabled = true) => ({ operator, query, enabled });
const previousZone = process.env.TZ;
afterEach(() => {
  process.env.TZ = previousZone;
});

describe("buildAggregationPipeline", () => {
  it.each([
    ["no stage", [], []],
    ["disabled stages only", [stage("$match", "{a: 1}", false)], []],
    ["a trailing comment in a stage", [stage("$match", "{a: 1} // only ones"), stage("$limit", "5")], [{ $match: { a: 1 } }, { $limit: 5 }]],
    ["a disabled stage between two", [stage("$match", "{a: 1}"), stage("$skip", "2", false), stage("$limit", "5")], [{ $match: { a: 1 } }, { $limit: 5 }]],
    ["ISODate of a day", [stage("$match", '{at: {$gte: ISODate("2024-01-02")}}')], [{ $match: { at: { $gte: { $date: "2024-01-02T00:00:00.000Z" } } } }]],
    ["a regular expression", [stage("$match", "{name: /^a.b/i}")], [{ $match: { name: { $regularExpression: { pattern: "^a.b", options: "i" } } } }]],
  ])("%s", async (_name, stages, expected) => {
    expect(await buildAggregationPipeline("orders", stages)).toEqual(expected);
  });

  it.each([
    ["a blank body", [stage("$match", "{a: 1}"), stage("$group", "  \n ")], "Enter a query for $group."],
    ["a body that is not a value", [stage("$match", "{a: ")], "Error executing user code: "],
  ])("fails on %s", async (_name, stages, message) => {
    await expect(buildAggregationPipeline("orders", stages)).rejects.toThrow(message);
  });

  it.each(["UTC", "Asia/Tokyo"])("new Date reads local time and a bad one fails in %s", async (zone) => {
    process.env.TZ = zone;
    const midnight = new Date(2024, 0, 1).toISOString();
    expect(await buildAggregationPipeline("c", [stage("$match", "{d: new Date(2024, 0, 1)}")])).toEqual([{ $match: { d: { $date: midnight } } }]);
    await expect(buildAggregationPipeline("c", [stage("$match", '{d: new Date("not a date")}')])).rejects.toThrow(PIPELINE_TEXTS.invalidDate);
  });

  it("quotes a collection name that would end the call", async () => {
    expect(await buildAggregationPipeline('a"), db.x.drop(); ("', [stage("$limit", "1")])).toEqual([{ $limit: 1 }]);
  });
});

describe("parsePipelineInput", () => {
  it.each([
    ["a bare list with a semicolon", '  [{$match: {a: 1}}, {$limit: 2}];  ', { pipeline: [{ $match: { a: 1 } }, { $limit: 2 }] }],
    ["a bare empty list", "[]", { pipeline: [] }],
    ["an aggregate command", 'db.getCollection("sales").aggregate([{$sort: {at: -1}}])', { collection: "sales", pipeline: [{ $sort: { at: -1 } }] }],
    ["a dotted command with a regex", "db.users.aggregate([{$match: {n: /x/}}]);", { collection: "users", pipeline: [{ $match: { n: { $regularExpression: { pattern: "x", options: "" } } } }] }],
  ])("reads %s", async (_name, text, expected) => {
    expect(await parsePipelineInput(text)).toEqual(expected);
  });

  it.each([
    ["options", "db.c.aggregate([{$limit: 1}], {allowDiskUse: true})", "Aggregation options are not supported in the stage builder. Use Shell to run this command with its options."],
    ["two commands", "db.a.aggregate([]); db.b.aggregate([])", PIPELINE_TEXTS.notOnePipeline],
    ["a find", "db.a.find({})", PIPELINE_TEXTS.notOnePipeline],
    ["a bad date", '[{$match: {d: new Date("nope")}}]', PIPELINE_TEXTS.invalidDate],
  ])("refuses %s", async (_name, text, message) => {
    await expect(parsePipelineInput(text)).rejects.toThrow(message);
  });
});

describe("pipelineToShellCommand", () => {
  it("writes the built pipeline in shell syntax with the name JSON-quoted", async () => {
    const text = await pipelineToShellCommand('we"ird', [
      stage("$match", '{_id: ObjectId("65a1b2c3d4e5f60718293a4b"), n: /a/g, at: ISODate("2024-01-02")}'),
      stage("$limit", "3", false),
    ]);
    expect(text).toBe(
      'db.getCollection("we\\"ird").aggregate([{$match: {_id: ObjectId("65a1b2c3d4e5f60718293a4b"), n: BSONRegExp("a", "g"), at: ISODate("2024-01-02T00:00:00.000Z")}}]);',
    );
    expect(await parsePipelineInput(text)).toEqual({
      collection: 'we"ird',
      pipeline: [{ $match: { _id: { $oid: "65a1b2c3d4e5f60718293a4b" }, n: { $regularExpression: { pattern: "a", options: "g" } }, at: { $date: "2024-01-02T00:00:00.000Z" } } }],
    });
  });
});
