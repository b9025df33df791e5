import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";

// "/users": the signed-in user.
export function userRoutes(services: Services) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get("/users/me", async (request) => {
      const { user, session } = await services.sessions.authenticate(request.headers.authorization);
      services.store.touchSession(session.id);
      return ok(services.accounts.profile(user, request.headers["x-organization-id"]));
    });
  };
}
