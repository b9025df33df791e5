import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";

// "/app": the newest program version per platform, public.
export function appRoutes(services: Services) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get("/app/version", async () => {
      const { version, update } = services.appVersion;
      return ok({ mac: { update, version }, windows: { update, version }, linux: { update, version } });
    });
  };
}
