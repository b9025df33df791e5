import type { FastifyInstance } from "fastify";
import { badRequest } from "../errors.js";
import { requestScope } from "../identity.js";
import type { ConnectionService } from "../connections/service.js";
import type { QueryHistoryService } from "../saved-queries.js";
import { countSql, executeSql, readRequest, translationReply, type SqlRequest } from "../sql/execute.js";
import { supportedFeatures } from "../sql/features.js";
import { translateSql } from "../sql/translate.js";
import { SqlTranslationError } from "../sql/translation.js";

type Run = { Params: { c: string }; Body: SqlRequest | undefined };

export function sqlRoutes(connections: ConnectionService, history: QueryHistoryService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.post<Run>("/sql/execute/:c", async (request) => {
      const scope = requestScope(request);
      const client = connections.client(scope, request.params.c);
      const reply = await request.timer.measure("driver", () => executeSql(client, request.body ?? {}));
      // Paging through a result is one run, kept once.
      const page = request.body?.page;
      if (reply.success && (page === undefined || page === 1)) {
        await history.recordSql(scope, request.params.c, String(request.body?.database ?? ""), String(request.body?.sql_query ?? ""));
      }
      return reply;
    });

    app.post<Run>("/sql/count/:c", async (request) => {
      const client = connections.client(requestScope(request), request.params.c);
      try {
        return await request.timer.measure("driver", () => countSql(client, request.body ?? {}));
      } catch (error) {
        if (error instanceof SqlTranslationError) throw badRequest(error.message);
        throw error;
      }
    });

    app.post<Run>("/sql/translate/:c", async (request) => {
      requestScope(request);
      const sql = typeof request.body?.sql_query === "string" ? request.body.sql_query : "";
      try {
        const { database } = readRequest(request.body);
        return translationReply(sql, translateSql(sql, database));
      } catch (error) {
        if (error instanceof SqlTranslationError) return { original_sql: sql, error: error.message };
        throw error;
      }
    });

    app.get("/sql/supported-features", async () => supportedFeatures());
  };
}
