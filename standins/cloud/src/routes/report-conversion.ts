import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";
import { organizationCallerOf } from "../organization-caller.js";
import { ReportConversion } from "../report-conversion.js";

// "/reports/{id}/convert-to-data-source": the owner turns a legacy report's dataset into a data source.
export function reportConversionRoutes(services: Services) {
  const { sessions, store, clock } = services;
  const conversion = new ReportConversion(store, () => clock.iso());
  const callerOf = organizationCallerOf(sessions, store);

  return async (app: FastifyInstance): Promise<void> => {
    app.post<{ Params: { id: string } }>("/reports/:id/convert-to-data-source", async (request) => ok(conversion.convert(await callerOf(request), request.params.id)));
  };
}
