import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import { collectionDetails, listCollectionNames } from "../connections/catalog.js";
import type { ConnectionService } from "../connections/service.js";

type Database = { Params: { c: string; db: string } };
type Collection = { Params: { c: string; db: string; coll: string } };

export function collectionReadRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get<Database>("/collections/:c/:db/list", async (request) => {
      const client = connections.client(requestScope(request), request.params.c);
      return request.timer.measure("driver", () => listCollectionNames(client, request.params.db));
    });

    app.get<Collection>("/collections/:c/:db/:coll/details", async (request) => {
      const { c, db, coll } = request.params;
      const client = connections.client(requestScope(request), c);
      return request.timer.measure("driver", () => collectionDetails(client, db, coll));
    });
  };
}
