import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";
import { suggest } from "../suggestions.js";
import { body } from "../validation.js";

// "/suggestions/suggest": block proposals for a report from one data source's columns.
export function suggestionRoutes(services: Services) {
  return async (app: FastifyInstance): Promise<void> => {
    app.post("/suggestions/suggest", async (request) => {
      const { user } = await services.sessions.authenticate(request.headers.authorization);
      return ok(suggest(services.store, user, request.headers["x-organization-id"], body(request.body)));
    });
  };
}
