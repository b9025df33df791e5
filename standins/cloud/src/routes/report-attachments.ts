import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";
import { organizationCallerOf } from "../organization-caller.js";
import { ReportAttachments } from "../report-attachments.js";
import { body } from "../validation.js";

type Attachment = { Params: { id: string; dsId: string } };

// "/reports/{id}/data-sources/{dsId}": the owner's changes to one attachment. Rules sit in ReportAttachments.
export function reportAttachmentRoutes(services: Services) {
  const { sessions, store, clock } = services;
  const attachments = new ReportAttachments(store, clock);
  const callerOf = organizationCallerOf(sessions, store);

  return async (app: FastifyInstance): Promise<void> => {
    app.patch<Attachment>("/reports/:id/data-sources/:dsId", async (request) =>
      ok(attachments.update(await callerOf(request), request.params.id, request.params.dsId, body(request.body))),
    );
    app.delete<Attachment>("/reports/:id/data-sources/:dsId", async (request) => ok(attachments.detach(await callerOf(request), request.params.id, request.params.dsId)));
  };
}
