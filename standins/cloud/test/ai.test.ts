import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { bearer, Cloud } from "./cloud.js";

// AI query generation: the documented rules, the body checks, sign-in, and scripted provider faults.
describe("POST /ai/generate-query", () => {
  let cloud: Cloud;
  let token: string;
  const ask = (payload: unknown, headers: Record<string, string> = bearer(token)) => cloud.api("POST", "/ai/generate-query", payload, headers);

  const FIND = {
    collection_name: "orders",
    total_documents_in_collection: 3,
    fields: [{ name: "status" }, { name: "total" }, { name: "customer_id" }, { name: "placed_at" }],
  };
  const AGG = {
    collections_context: [
      { collection_name: "orders", fields: FIND.fields, relations: [{ field: "customer_id", collection: "customers" }] },
      { collection_name: "customers", fields: [{ name: "name" }], relations: [] },
    ],
  };
  const fenced = (text: string) => "```mongodb\n" + text + "\n```";

  beforeAll(async () => {
    cloud = await Cloud.start();
  });
  afterAll(() => cloud.close());
  beforeEach(async () => {
    await cloud.control("POST", "/reset");
    await cloud.seedUser({ email: "ada@example.test" });
    token = (await cloud.signIn("ada@example.test")).body.data.token;
  });

  it.each([
    ["where status is shipped", "find", FIND, 'db.orders.find({"status":"shipped"})'],
    ["where STATUS is 'on hold' and total greater than 10", "find", FIND, 'db.orders.find({"status":"on hold","total":{"$gt":10}})'],
    ["total greater than 5 and total less than 50, sorted by placed_at descending, top 3", "find", FIND, 'db.orders.find({"total":{"$gt":5,"$lt":50}}).sort({"placed_at":-1}).limit(3)'],
    ["only status and total where status is 7", "find", FIND, 'db.orders.find({"status":7}, {"status":1,"total":1})'],
    ["count by status", "aggregation", AGG, 'db.orders.aggregate([\n  {\n    "$group": {\n      "_id": "$status",\n      "count": {\n        "$sum": 1\n      }\n    }\n  }\n])'],
  ])("%s (%s)", async (question, queryType, context, expected) => {
    const answer = await ask({ context, naturalLanguageQuery: question, queryType });
    expect(answer.status).toBe(200);
    expect(answer.body.data.query).toBe(fenced(expected));
  });

  it("joins by the context's relation and averages by a field", async () => {
    const answer = await ask({ context: AGG, naturalLanguageQuery: "join customers then average total by status", queryType: "aggregation" });
    const text: string = answer.body.data.query;
    const pipeline = JSON.parse(text.slice(text.indexOf("["), text.lastIndexOf("]") + 1));
    expect(pipeline).toEqual([
      { $lookup: { from: "customers", localField: "customer_id", foreignField: "_id", as: "customers" } },
      { $group: { _id: "$status", average: { $avg: "$total" } } },
    ]);
  });

  it.each([
    [{ naturalLanguageQuery: "where status is a", queryType: "find" }, "context"],
    [{ context: FIND, naturalLanguageQuery: "  ", queryType: "find" }, "naturalLanguageQuery"],
    [{ context: FIND, naturalLanguageQuery: "where status is a", queryType: "update" }, "queryType"],
    [{ context: FIND, naturalLanguageQuery: "count by status", queryType: "find" }, "queryType"],
  ])("refuses %j with AI_INVALID_REQUEST on %s", async (payload, field) => {
    const answer = await ask(payload);
    expect(answer.status).toBe(400);
    expect(answer.body).toMatchObject({ success: false, code: "AI_INVALID_REQUEST", field });
  });

  it.each([
    [{ context: FIND, naturalLanguageQuery: "tell me a joke", queryType: "find" }],
    [{ context: FIND, naturalLanguageQuery: "where colour is red", queryType: "find" }],
    [{ context: AGG, naturalLanguageQuery: "tell me a joke", queryType: "aggregation" }],
  ])("answers a question no rule reads %j with AI_QUESTION_NOT_UNDERSTOOD", async (payload) => {
    const answer = await ask(payload);
    expect(answer.status).toBe(422);
    expect(answer.body).toMatchObject({ success: false, code: "AI_QUESTION_NOT_UNDERSTOOD", field: "naturalLanguageQuery" });
  });

  it("answers 401 without a token", async () => {
    const answer = await ask({ context: FIND, naturalLanguageQuery: "where status is a", queryType: "find" }, {});
    expect(answer.status).toBe(401);
    expect(answer.body.success).toBe(false);
  });

  it("plays a scripted answer or provider fault once, then follows the rules again", async () => {
    const question = { context: FIND, naturalLanguageQuery: "where status is a", queryType: "find" };
    await cloud.control("POST", "/faults", { path: "/api/v1/ai/generate-query", status: 429, body: { success: false, error: "Rate limited", code: "AI_PROVIDER_RATE_LIMIT" } });
    expect(await ask(question)).toMatchObject({ status: 429, body: { code: "AI_PROVIDER_RATE_LIMIT" } });
    await cloud.control("POST", "/faults", { path: "/api/v1/ai/generate-query", status: 200, body: { success: true, data: { query: "db.a.find({}); db.a.find({})" } } });
    expect((await ask(question)).body.data.query).toBe("db.a.find({}); db.a.find({})");
    expect((await ask(question)).body.data.query).toBe(fenced('db.orders.find({"status":"a"})'));
    const log = await cloud.control("GET", "/requests");
    expect(JSON.stringify(log)).not.toContain("placed_at");
  });
});
