import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import type { ConnectionService } from "../connections/service.js";
import { countQuery, runQuery, type RunRequest } from "../queries.js";

type Run = { Params: { c: string }; Querystring: { include_total?: string }; Body: RunRequest | undefined };

export function queryRunRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.post<Run>("/mongo/execute/:c", async (request) => {
      const client = connections.client(requestScope(request), request.params.c);
      const includeTotal = request.query.include_total === "true";
      return request.timer.measure("driver", () => runQuery(client, request.body ?? {}, includeTotal));
    });

    app.post<Run>("/mongo/count/:c", async (request) => {
      const client = connections.client(requestScope(request), request.params.c);
      return request.timer.measure("driver", () => countQuery(client, request.body ?? {}));
    });
  };
}
