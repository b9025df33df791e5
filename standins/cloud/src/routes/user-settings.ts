import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";
import { body } from "../validation.js";

// "/user-settings": the synced preferences; every answer is the envelope {version, preferences}.
export function userSettingsRoutes(services: Services) {
  const { sessions, preferences } = services;
  return async (app: FastifyInstance): Promise<void> => {
    app.get("/user-settings", async (request) => {
      const { user } = await sessions.authenticate(request.headers.authorization);
      return ok(preferences.get(user.id));
    });

    app.patch("/user-settings", async (request) => {
      const { user } = await sessions.authenticate(request.headers.authorization);
      return ok(preferences.patch(user.id, body(request.body).changes));
    });

    app.post("/user-settings/reset", async (request) => {
      const { user } = await sessions.authenticate(request.headers.authorization);
      return ok(preferences.reset(user.id, body(request.body).keys));
    });
  };
}
