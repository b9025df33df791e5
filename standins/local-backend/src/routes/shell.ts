import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";

export function shellRoutes() {
  return async (app: FastifyInstance): Promise<void> => {
    // A tab's shell session; this stand-in keeps none yet, so ending one always succeeds.
    app.delete<{ Params: { c: string }; Querystring: { tab_id?: string } }>("/shell/:c/connect", async (request) => {
      requestScope(request);
      return { status: "success", connection_id: request.params.c, tab_id: request.query.tab_id ?? null };
    });
  };
}
