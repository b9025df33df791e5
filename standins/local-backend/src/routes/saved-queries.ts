import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import type { HistoryFilter, QueryHistoryService, QueryListFilter, SavedQueryService } from "../saved-queries.js";

type Id = { Params: { id: string } };

export function savedQueryRoutes(queries: SavedQueryService, history: QueryHistoryService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get<{ Querystring: QueryListFilter }>("/queries", async (request) => ({
      status: "success",
      data: await queries.list(requestScope(request), request.query),
    }));
    app.post("/queries", async (request) => ({ status: "success", data: await queries.create(requestScope(request), request.body) }));
    app.get<Id>("/queries/:id", async (request) => ({ status: "success", data: await queries.load(requestScope(request), request.params.id) }));
    app.put<Id>("/queries/:id", async (request) => ({
      status: "success",
      data: await queries.update(requestScope(request), request.params.id, request.body),
    }));
    app.delete<Id>("/queries/:id", async (request) => {
      await queries.delete(requestScope(request), request.params.id);
      return { success: true };
    });

    app.get<{ Querystring: HistoryFilter }>("/query-history", async (request) => history.list(requestScope(request), request.query));
    app.delete<{ Params: { c: string } }>("/query-history/clear/:c", async (request) => ({
      success: true,
      deleted: await history.clear(requestScope(request), request.params.c),
    }));
    app.delete<Id>("/query-history/:id", async (request) => {
      await history.remove(requestScope(request), request.params.id);
      return { success: true };
    });
  };
}
