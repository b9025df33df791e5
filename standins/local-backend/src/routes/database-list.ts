import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import { listDatabaseNames } from "../connections/catalog.js";
import { allowsDatabase } from "../connections/access.js";
import type { ConnectionService } from "../connections/service.js";

export function databaseListRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get<{ Params: { c: string } }>("/databases/:c/list", async (request) => {
      const scope = requestScope(request);
      const client = connections.client(scope, request.params.c);
      const limit = connections.limitOf(scope, request.params.c);
      const names = await request.timer.measure("driver", () => listDatabaseNames(client));
      return limit ? names.filter((name) => allowsDatabase(limit, name)) : names;
    });
  };
}
