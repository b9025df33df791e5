import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import { listIndexInfo } from "../connections/catalog.js";
import type { ConnectionService } from "../connections/service.js";

export function indexRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get<{ Params: { c: string; db: string; coll: string } }>("/indexes/:c/:db/:coll/indexes", async (request) => {
      const { c, db, coll } = request.params;
      const client = connections.client(requestScope(request), c);
      return request.timer.measure("driver", () => listIndexInfo(client, db, coll));
    });
  };
}
