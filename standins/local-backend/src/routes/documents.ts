import type { FastifyInstance, FastifyRequest } from "fastify";
import type { ConnectionService } from "../connections/service.js";
import { addDocument, deleteDocument, deleteDocuments, getDocument, replaceDocument, updateDocuments, updateField, type Target } from "../documents.js";
import { badRequest } from "../errors.js";
import { requestScope } from "../identity.js";

type Coll = { Params: { c: string; db: string; coll: string }; Body: unknown };
type One = { Params: { c: string; db: string; coll: string; id: string }; Querystring: { document_id?: string; for_editing?: string }; Body: unknown };

// "." and ".." cannot travel as a path segment: the page sends "__id__" and the id as a parameter.
const ID_IN_QUERY = "__id__";

function documentId(request: FastifyRequest<One>): string {
  if (request.params.id !== ID_IN_QUERY) return request.params.id;
  const id = request.query.document_id;
  if (typeof id !== "string") throw badRequest("document_id is required with __id__");
  return id;
}

export function documentRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    const target = (request: FastifyRequest<Coll> | FastifyRequest<One>): Target => ({
      client: connections.client(requestScope(request), request.params.c),
      database: request.params.db,
      collection: request.params.coll,
    });
    const base = "/collections/:c/:db/:coll";

    app.get<One>(`${base}/document/:id`, async (request) =>
      request.timer.measure("driver", () => getDocument(target(request), documentId(request), request.query.for_editing === "true")),
    );
    app.post<Coll>(`${base}/document`, async (request) => request.timer.measure("driver", () => addDocument(target(request), request.body)));
    app.put<One>(`${base}/document/:id`, async (request) =>
      request.timer.measure("driver", () => replaceDocument(target(request), documentId(request), request.body)),
    );
    app.delete<One>(`${base}/document/:id`, async (request) =>
      request.timer.measure("driver", () => deleteDocument(target(request), documentId(request))),
    );
    app.patch<One>(`${base}/document/:id/field`, async (request) =>
      request.timer.measure("driver", () => updateField(target(request), documentId(request), request.body)),
    );
    app.delete<Coll>(`${base}/documents`, async (request) => request.timer.measure("driver", () => deleteDocuments(target(request), request.body)));
    app.patch<Coll>(`${base}/documents`, async (request) => request.timer.measure("driver", () => updateDocuments(target(request), request.body)));
  };
}
