import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import type { DataSources } from "../data-sources.js";
import { ok } from "../envelope.js";
import { GeneratedDataSources } from "../generated-data-sources.js";
import { body } from "../validation.js";
import { dataSourceCallerOf } from "./data-sources.js";

// "/data-sources/generated": the local backend's registration of sources it generates from a query.
export function generatedDataSourceRoutes(services: Services, sources: DataSources) {
  const generated = new GeneratedDataSources(services.store, services.clock);
  const callerOf = dataSourceCallerOf(services, sources);

  return async (app: FastifyInstance): Promise<void> => {
    app.post("/data-sources/generated", async (request) => ok(generated.start(await callerOf(request), body(request.body))));
    app.put<{ Params: { id: string } }>("/data-sources/:id/generated", { bodyLimit: 64 * 1024 * 1024 }, async (request) =>
      ok(generated.finish(await callerOf(request), request.params.id, body(request.body))),
    );
  };
}
