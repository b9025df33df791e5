import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import { createIndex, dropIndex, listIndexInfo, listIndexStats, type IndexRequest } from "../connections/catalog.js";
import type { ConnectionService } from "../connections/service.js";

type CollParams = { c: string; db: string; coll: string };

export function indexRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get<{ Params: CollParams }>("/indexes/:c/:db/:coll/indexes", async (request) => {
      const { c, db, coll } = request.params;
      const client = connections.client(requestScope(request), c);
      return request.timer.measure("driver", () => listIndexInfo(client, db, coll));
    });

    app.get<{ Params: CollParams; Querystring: { include_usage?: string } }>("/indexes/:c/:db/:coll/indexes/stats", async (request) => {
      const { c, db, coll } = request.params;
      const client = connections.client(requestScope(request), c);
      const includeUsage = request.query.include_usage !== "false";
      return request.timer.measure("driver", () => listIndexStats(client, db, coll, includeUsage));
    });

    app.post<{ Params: CollParams; Body: IndexRequest }>("/indexes/:c/:db/:coll/indexes", async (request) => {
      const { c, db, coll } = request.params;
      const client = connections.client(requestScope(request), c);
      return request.timer.measure("driver", () => createIndex(client, db, coll, request.body ?? {}));
    });

    // The name is one encoded path segment: the router decodes it, so "a#b" or "x/y" arrive whole.
    app.delete<{ Params: CollParams & { name: string } }>("/indexes/:c/:db/:coll/indexes/:name", async (request) => {
      const { c, db, coll, name } = request.params;
      const client = connections.client(requestScope(request), c);
      return request.timer.measure("driver", () => dropIndex(client, db, coll, name));
    });
  };
}
