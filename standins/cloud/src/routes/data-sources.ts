import type { FastifyInstance, FastifyRequest } from "fastify";
import type { Services } from "../context.js";
import { DataSources, MAX_UPLOAD_BYTES, type DataSourceCaller } from "../data-sources.js";
import { ok } from "../envelope.js";
import { body } from "../validation.js";

type Id = { Params: { id: string } };

// "/data-sources" and the report attachment; rules sit in DataSources.
export function dataSourceCallerOf({ sessions }: Services, sources: DataSources) {
  return async (request: FastifyRequest): Promise<DataSourceCaller> => {
    const { user } = await sessions.authenticate(request.headers.authorization);
    return sources.caller(user, request.headers["x-organization-id"]);
  };
}

export function dataSourceRoutes(services: Services, sources: DataSources) {
  const callerOf = dataSourceCallerOf(services, sources);

  return async (app: FastifyInstance): Promise<void> => {
    app.get("/data-sources", async (request) => ok(sources.list(await callerOf(request), body(request.query))));
    app.post("/data-sources/upload/init", async (request) => {
      const record = sources.uploadInit(await callerOf(request), body(request.body));
      return ok({ ...record, id: record.id, updated_at: record.updated_at });
    });
    app.get<Id>("/data-sources/:id", async (request) => ok(sources.get(await callerOf(request), request.params.id)));
    app.put<Id>("/data-sources/:id", async (request) => ok(sources.update(await callerOf(request), request.params.id, body(request.body))));
    app.delete<Id>("/data-sources/:id", async (request) => {
      sources.remove(await callerOf(request), request.params.id);
      return ok({ id: request.params.id }, "Data source deleted");
    });
    app.post<Id>("/data-sources/:id/duplicate", async (request) => ok(sources.duplicate(await callerOf(request), request.params.id)));
    app.get<Id>("/data-sources/:id/attached-reports", async (request) =>
      ok({ attached_reports: sources.attachedReports(await callerOf(request), request.params.id) }),
    );
    app.post<Id>("/data-sources/:id/upload/presigned-url", async (request) =>
      ok(sources.presignedUrl(await callerOf(request), request.params.id, body(request.body))),
    );
    app.post<Id>("/data-sources/:id/upload/complete", async (request) =>
      ok(sources.finishUpload(await callerOf(request), request.params.id, body(request.body), false)),
    );
    app.post<Id>("/data-sources/:id/upload/update", async (request) =>
      ok(sources.finishUpload(await callerOf(request), request.params.id, body(request.body), true)),
    );
    app.get<Id>("/data-sources/:id/upload/status", async (request) => ok(sources.uploadStatus(await callerOf(request), request.params.id)));
    app.post<{ Params: { reportId: string } }>("/reports/:reportId/data-sources", async (request) =>
      ok(sources.attachToReport(await callerOf(request), request.params.reportId, body(request.body))),
    );
  };
}

/** The storage a presigned address points at: raw bytes of any type, outside the API. */
export function storageRoutes(sources: DataSources) {
  return async (app: FastifyInstance): Promise<void> => {
    app.removeAllContentTypeParsers();
    app.addContentTypeParser("*", { parseAs: "buffer", bodyLimit: MAX_UPLOAD_BYTES }, (_request, payload, done) => done(null, payload));
    app.put<{ Params: { key: string }; Querystring: Record<string, string> }>("/storage/:key", { bodyLimit: MAX_UPLOAD_BYTES }, async (request, reply) => {
      const bytes = Buffer.isBuffer(request.body) ? request.body : Buffer.alloc(0);
      sources.receive(request.params.key, request.query, request.headers["content-type"], bytes, Object.keys(request.headers));
      return reply.code(200).send("");
    });
  };
}
