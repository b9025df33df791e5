import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import { cloudCaller } from "../connections/cloud.js";
import { summaryOf, type ConnectionService } from "../connections/service.js";

type Id = { Params: { id: string } };

export function connectionRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get("/connections", async (request) => {
      const list = await request.timer.measure("store_read", () => connections.listAll(requestScope(request), cloudCaller(request)));
      return list.map(summaryOf);
    });

    app.post<{ Querystring: { storage_type?: string } }>("/connections", async (request) => {
      const scope = requestScope(request);
      const data = await connections.create(scope, request.body, request.query.storage_type ?? "local", cloudCaller(request));
      return { status: "success", data };
    });

    app.post("/connections/test", async (request) => {
      requestScope(request);
      await request.timer.measure("connect", () => connections.test(request.body));
      return { status: "success" };
    });

    app.get<Id>("/connections/:id/config", async (request) => connections.fullConfig(requestScope(request), request.params.id, cloudCaller(request)));

    app.patch<Id>("/connections/:id/config", async (request) => {
      const data = await connections.updateConfig(requestScope(request), request.params.id, request.body, cloudCaller(request));
      return { status: "success", data };
    });

    app.patch<Id & { Body: { folder_id?: unknown } }>("/connections/:id/folder", async (request) => {
      const folderId = request.body?.folder_id;
      const data = await connections.moveToFolder(
        requestScope(request),
        request.params.id,
        typeof folderId === "string" && folderId !== "" ? folderId : null,
      );
      return { status: "success", data };
    });

    app.delete<Id>("/connections/:id", async (request) => {
      await connections.delete(requestScope(request), request.params.id, cloudCaller(request));
      return { status: "success" };
    });

    app.get<Id>("/connections/:id", async (request) =>
      request.timer.measure("connect", () => connections.open(requestScope(request), request.params.id, cloudCaller(request))),
    );

    app.post<Id>("/connections/:id/close", async (request) => {
      await connections.close(requestScope(request), request.params.id);
      return { status: "success" };
    });
  };
}
