import type { FastifyInstance, FastifyRequest } from "fastify";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";
import { ReportQueries } from "../report-queries.js";
import { Reports, type ReportCaller } from "../reports.js";
import { body } from "../validation.js";

type Id = { Params: { id: string } };

// "/reports": the caller's own reports in the organisation it names. Rules sit in Reports.
export function reportRoutes(services: Services) {
  const { sessions, store, clock } = services;
  const reports = new Reports(store, (ms) => clock.iso(ms));
  const queries = new ReportQueries(store);
  const callerOf = async (request: FastifyRequest): Promise<ReportCaller> => {
    const { user } = await sessions.authenticate(request.headers.authorization);
    return reports.caller(user, request.headers["x-organization-id"]);
  };

  return async (app: FastifyInstance): Promise<void> => {
    app.get("/reports/my-reports", async (request) => ok(reports.list(await callerOf(request), body(request.query))));

    app.post("/reports/blank", async (request) => {
      const report = reports.createBlank(await callerOf(request), body(request.body));
      return ok(reports.view(report), "Report created");
    });

    app.post("/reports/metadata", async (request) => {
      const report = reports.createFromMetadata(await callerOf(request), body(request.body));
      return ok(reports.view(report), "Report created");
    });

    app.post<Id>("/reports/:id/query", async (request) => {
      const { user } = await sessions.authenticate(request.headers.authorization);
      return queries.query(user, request.headers["x-organization-id"], request.params.id, body(request.body));
    });

    app.get<Id>("/reports/:id", async (request) => {
      const { user } = await sessions.authenticate(request.headers.authorization);
      return ok(reports.view(reports.readable(user, request.headers["x-organization-id"], request.params.id)));
    });

    app.put<Id>("/reports/:id/configuration", async (request) =>
      ok(reports.view(reports.configure(await callerOf(request), request.params.id, body(request.body)))),
    );

    app.put<Id>("/reports/:id", async (request) => ok(reports.view(reports.update(await callerOf(request), request.params.id, body(request.body)))));

    app.delete<Id>("/reports/:id", async (request) => {
      reports.remove(await callerOf(request), request.params.id);
      return ok({ id: request.params.id }, "Report deleted");
    });
  };
}
