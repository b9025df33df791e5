import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import type { ConnectionService } from "../connections/service.js";
import { createView, type ViewRequest } from "../database-admin.js";
import { countQuery, runQuery, type RunRequest } from "../queries.js";
import type { QueryHistoryService } from "../saved-queries.js";

type Run = { Params: { c: string }; Querystring: { include_total?: string }; Body: (RunRequest & ViewRequest) | undefined };

export function queryRunRoutes(connections: ConnectionService, history: QueryHistoryService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.post<Run>("/mongo/execute/:c", async (request) => {
      const scope = requestScope(request);
      const client = connections.client(scope, request.params.c);
      // Making a view shares the run endpoint but is no query run: it is not kept in the history.
      if (request.body?.operation === "CREATE_VIEW") return createView(client, request.body);
      const includeTotal = request.query.include_total === "true";
      const reply = await request.timer.measure("driver", () => runQuery(client, request.body ?? {}, includeTotal));
      await history.recordRun(scope, request.params.c, request.body ?? {});
      return reply;
    });

    app.post<Run>("/mongo/count/:c", async (request) => {
      const client = connections.client(requestScope(request), request.params.c);
      return request.timer.measure("driver", () => countQuery(client, request.body ?? {}));
    });
  };
}
