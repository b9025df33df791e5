import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import { organizationCallerOf } from "../organization-caller.js";
import { Regenerations } from "../regeneration.js";
import { body } from "../validation.js";

type Connection = { Params: { conn: string } };

// "/py": the dataset service's refresh tasks. Their answers are flat ({task_id, status, error}),
// as the report app reads them, beside the usual success flag.
export function regenerationRoutes(services: Services) {
  const { sessions, store, clock } = services;
  const regenerations = new Regenerations(store, clock);
  const callerOf = organizationCallerOf(sessions, store);

  return async (app: FastifyInstance): Promise<void> => {
    app.post<Connection>("/py/reports/:conn/generate", async (request) => ({ success: true, ...regenerations.report(await callerOf(request), body(request.body)) }));
    app.post<Connection>("/py/data-sources/:conn/generate", async (request) => ({ success: true, ...regenerations.dataSource(await callerOf(request), body(request.body)) }));
    app.get<{ Params: { id: string } }>("/py/reports/task/:id", async (request) => ({ success: true, ...regenerations.status(await callerOf(request), request.params.id) }));
  };
}
