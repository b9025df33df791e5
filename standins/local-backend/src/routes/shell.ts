import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import type { QueryHistoryService } from "../saved-queries.js";
import { decodeScript, type ExecuteBody, type ShellSessions } from "../shell/shell-sessions.js";

type Tab = { Params: { c: string }; Querystring: { tab_id?: string; database_name?: string } };

export function shellRoutes(shells: ShellSessions, history: QueryHistoryService) {
  return async (app: FastifyInstance): Promise<void> => {
    const tabOf = (query: { tab_id?: string }) => query.tab_id || "default";

    app.get<Tab>("/shell/:c/connect/status", async (request) =>
      shells.status(requestScope(request), request.params.c, tabOf(request.query)),
    );

    app.post<Tab>("/shell/:c/connect", async (request) => {
      const scope = requestScope(request);
      try {
        await shells.connect(scope, request.params.c, tabOf(request.query), request.query.database_name);
        return { success: true, connection_id: request.params.c, tab_id: tabOf(request.query) };
      } catch (error) {
        return { success: false, error: error instanceof Error ? error.message : String(error), tab_id: tabOf(request.query) };
      }
    });

    app.delete<Tab>("/shell/:c/connect", async (request) => {
      const ended = shells.disconnect(requestScope(request), request.params.c, tabOf(request.query));
      return { status: "success", connection_id: request.params.c, tab_id: request.query.tab_id ?? null, ended };
    });

    app.delete("/shell/connections/all", async (request) => ({ status: "success", ended: shells.disconnectAll(requestScope(request)) }));

    app.post<{ Params: { c: string }; Body: ExecuteBody | undefined }>("/shell/:c/execute-shell", async (request) => {
      const scope = requestScope(request);
      const body = request.body ?? {};
      const reply = await request.timer.measure("shell", () => shells.execute(scope, request.params.c, body));
      if (body.pagination_key == null) {
        await history.recordShell(scope, request.params.c, String(body.database_name ?? ""), decodeScript(body.query));
      }
      return reply;
    });

    app.get<Tab & { Querystring: { pagination_key?: string } }>("/shell/:c/shell-count", async (request) =>
      shells.count(requestScope(request), request.params.c, tabOf(request.query), request.query.pagination_key ?? ""),
    );
  };
}
