import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import { collectionDetails, listCollectionNames } from "../connections/catalog.js";
import { allowsCollection } from "../connections/access.js";
import type { ConnectionService } from "../connections/service.js";

type Database = { Params: { c: string; db: string } };
type Collection = { Params: { c: string; db: string; coll: string } };

export function collectionReadRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get<Database>("/collections/:c/:db/list", async (request) => {
      const scope = requestScope(request);
      const client = connections.client(scope, request.params.c);
      const limit = connections.limitOf(scope, request.params.c);
      const names = await request.timer.measure("driver", () => listCollectionNames(client, request.params.db));
      return limit ? names.filter((name) => allowsCollection(limit, request.params.db, name)) : names;
    });

    app.get<Collection>("/collections/:c/:db/:coll/details", async (request) => {
      const { c, db, coll } = request.params;
      const client = connections.client(requestScope(request), c);
      return request.timer.measure("driver", () => collectionDetails(client, db, coll));
    });
  };
}
