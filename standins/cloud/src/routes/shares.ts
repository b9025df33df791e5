import type { FastifyInstance, FastifyRequest } from "fastify";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";
import { Reports, type ReportCaller } from "../reports.js";
import { Shares } from "../shares.js";
import { body } from "../validation.js";

type Id = { Params: { id: string } };
type ShareId = { Params: { id: string; shareId: string } };

// "/share/{report id}": who may read a report. Rules sit in Shares.
export function shareRoutes(services: Services) {
  const { sessions, store, clock, origin } = services;
  const reports = new Reports(store, (ms) => clock.iso(ms));
  const shares = new Shares(store, (ms) => clock.iso(ms), origin);
  const callerOf = async (request: FastifyRequest): Promise<ReportCaller> => {
    const { user } = await sessions.authenticate(request.headers.authorization);
    return reports.caller(user, request.headers["x-organization-id"]);
  };

  return async (app: FastifyInstance): Promise<void> => {
    app.post<Id>("/share/:id/users", async (request) => ok(shares.shareWithUsers(await callerOf(request), request.params.id, body(request.body)), "Report shared"));
    app.post<Id>("/share/:id/emails", async (request) => ok(shares.shareWithEmails(await callerOf(request), request.params.id, body(request.body)), "Report shared"));
    app.put<Id>("/share/:id/public", async (request) => ok(await shares.setPublic(await callerOf(request), request.params.id, body(request.body))));
    app.get<Id>("/share/:id/shares", async (request) => ok(shares.list(await callerOf(request), request.params.id)));
    app.delete<ShareId>("/share/:id/:shareId", async (request) => {
      shares.remove(await callerOf(request), request.params.id, request.params.shareId);
      return ok({ id: request.params.shareId }, "Access removed");
    });
    app.put<ShareId>("/share/:id/:shareId/permission", async (request) =>
      ok(shares.setPermission(await callerOf(request), request.params.id, request.params.shareId, body(request.body))),
    );
  };
}
