import type { FastifyInstance } from "fastify";
import { generateQuery, invalidRequest, type QueryType } from "../ai-rules.js";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";
import { body } from "../validation.js";

// "/ai/generate-query": signed-in callers only. The context may hold the user's data, so it is
// read for names and never logged or kept.
export function aiRoutes(services: Services) {
  const { sessions } = services;
  return async (app: FastifyInstance): Promise<void> => {
    app.post("/ai/generate-query", async (request) => {
      await sessions.authenticate(request.headers.authorization);
      const input = body(request.body);
      const context = input.context;
      if (context === null || typeof context !== "object" || Array.isArray(context)) throw invalidRequest("context must be an object", "context");
      const question = input.naturalLanguageQuery;
      if (typeof question !== "string" || question.trim() === "") throw invalidRequest("naturalLanguageQuery is required", "naturalLanguageQuery");
      if (question.length > 4000) throw invalidRequest("naturalLanguageQuery is too long", "naturalLanguageQuery");
      const queryType = input.queryType;
      if (queryType !== "find" && queryType !== "aggregation") throw invalidRequest("queryType must be find or aggregation", "queryType");
      return ok({ query: generateQuery(context as Record<string, unknown>, question.trim(), queryType as QueryType) });
    });
  };
}
