import { afterEach, describe, expect, it, vi } from "vitest";
import { AiRequestError, AiService, generateAiQuery } from "./aiService.ts";
import { aiErrorText } from "./aiErrors.ts";

afterEach(() => vi.restoreAllMocks());

const answering = (query: unknown) => vi.spyOn(AiService, "generateQuery").mockResolvedValue({ query });
const ask = (queryType: "find" | "aggregation") => generateAiQuery({ context: {}, naturalLanguageQuery: "q", queryType });

describe("generateAiQuery", () => {
  it.each([
    ["a mongodb fence", "```mongodb\ndb.orders.find({ status: \"a\" }).sort({ total: -1 }).limit(5).skip(2)\n```", { filter: { status: "a" }, sort: { total: -1 }, projection: {}, limit: 5, skip: 2 }],
    ["a bare object", '{ "total": { "$gt": 10 } }', { filter: { total: { $gt: 10 } }, projection: {}, sort: {}, limit: 100, skip: 0 }],
    ["findOne", "db.orders.findOne({ a: 1 }, { a: 1 })", { filter: { a: 1 }, projection: { a: 1 }, limit: 1, skip: 0 }],
  ])("accepts %s as a find", async (_name, text, expected) => {
    answering(text);
    const query = await ask("find");
    expect(query).toMatchObject(expected);
    expect((query as { originalShellString: string }).originalShellString).toMatch(/^db\.\w+\.find/);
  });

  it("accepts a fenced pipeline and keeps its text", async () => {
    answering("```js\n[{ $match: { a: 1 } }, { $limit: 2 }]\n```");
    const pipeline = await ask("aggregation");
    expect([...(pipeline as object[])]).toEqual([{ $match: { a: 1 } }, { $limit: 2 }]);
    expect((pipeline as { originalShellString?: string }).originalShellString).toBe("db.collection.aggregate([{ $match: { a: 1 } }, { $limit: 2 }])");
  });

  it.each([
    ["two statements", "find", "db.a.find({}); db.b.find({})", "AI must return one query."],
    ["a negative limit", "find", "db.a.find({}).limit(-1)", "AI returned invalid pagination."],
    ["a two-operator stage", "aggregation", "db.a.aggregate([{ $match: {}, $sort: { a: 1 } }])", "aggregation pipeline"],
    ["an empty pipeline", "aggregation", "db.a.aggregate([])", "AI returned an invalid aggregation pipeline."],
    ["an empty answer", "find", "   ", "AI returned an empty query."],
    ["no text", "find", null, "AI returned an empty query."],
    ["a write", "find", "db.a.deleteMany({})", "AI did not return a supported query."],
    ["a pipeline for a find", "find", "db.a.aggregate([{ $match: {} }])", "AI returned a different operation."],
  ] as const)("refuses %s as AI_INVALID_RESPONSE 422", async (_name, queryType, text, reason) => {
    answering(text);
    const failure = await ask(queryType).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AiRequestError);
    expect(failure).toMatchObject({ message: "AI returned an unusable query", code: "AI_INVALID_RESPONSE", status: 422, payload: { reason: expect.stringContaining(reason) } });
  });

  it("passes a failed request on unchanged", async () => {
    const original = new AiRequestError("AI request failed", 429, "AI_PROVIDER_RATE_LIMIT", { code: "AI_PROVIDER_RATE_LIMIT" });
    vi.spyOn(AiService, "generateQuery").mockRejectedValue(original);
    await expect(ask("find")).rejects.toBe(original);
  });
});

describe("aiErrorText", () => {
  const error = (status: number, code: string | null, payload: unknown = null) => new AiRequestError("AI request failed", status, code, payload);
  it.each([
    [error(429, "AI_PROVIDER_RATE_LIMIT"), "generation", "AI service is busy"],
    [error(500, null, { code: "AI_PROVIDER_RATE_LIMIT" }), "generation", "AI service is busy"],
    [error(503, "AI_PROVIDER_CONFIGURATION"), "generation", "AI service is unavailable"],
    [error(400, "AI_PROVIDER_TIMEOUT"), "generation", "AI service is unavailable"],
    [error(502, null), "generation", "AI service is unavailable"],
    [error(401, "AI_INVALID_REQUEST"), "generation", "Sign-in expired"],
    [error(422, "AI_QUESTION_NOT_UNDERSTOOD"), "generation", "AI did not understand the question"],
    [error(422, null), "generation", "AI returned an unusable query"],
    [error(400, "AI_INVALID_RESPONSE"), "generation", "AI returned an unusable query"],
    [error(400, null), "generation", "AI request could not be accepted"],
    [new Error("Failed to fetch AI context: Load failed"), "context", "Could not load collection context"],
    [error(0, "NETWORK_ERROR"), "generation", "Could not reach the AI service"],
    [error(0, "TIMEOUT"), "generation", "Could not reach the AI service"],
    [error(0, null), "generation", "Could not reach the AI service"],
    [error(404, "ECONNRESET"), "generation", "Could not reach the AI service"],
    [error(404, "NOT_FOUND"), "generation", "Could not generate a query"],
  ] as const)("%o (%s) → %s", (failure, phase, title) => {
    expect(aiErrorText(failure, phase).title).toBe(title);
  });
});
