import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import type { ScopedStore } from "../store.js";

export const CONNECTIONS_KEY = "connections";

export function connectionRoutes(store: ScopedStore) {
  return async (app: FastifyInstance): Promise<void> => {
    // The user's saved connections; nothing is saved until the user adds a connection.
    app.get("/connections", async (request) => {
      const scope = requestScope(request);
      return request.timer.measure("store_read", () => store.read<unknown[]>(scope, CONNECTIONS_KEY, []));
    });
  };
}
