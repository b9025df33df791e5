import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import { listDatabaseNames } from "../connections/catalog.js";
import type { ConnectionService } from "../connections/service.js";

export function databaseListRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get<{ Params: { c: string } }>("/databases/:c/list", async (request) => {
      const client = connections.client(requestScope(request), request.params.c);
      return request.timer.measure("driver", () => listDatabaseNames(client));
    });
  };
}
