import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import type { ConnectionService } from "../connections/service.js";
import type { FolderService } from "../folders.js";

type Id = { Params: { id: string } };

export function folderRoutes(folders: FolderService, connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    app.get("/folders", async (request) => folders.list(requestScope(request)));

    app.post("/folders", async (request) => ({ status: "success", data: await folders.create(requestScope(request), request.body) }));

    app.put<Id>("/folders/:id", async (request) => ({
      status: "success",
      data: await folders.rename(requestScope(request), request.params.id, request.body),
    }));

    // The folder's connections move back to no folder, so none points at a folder that is gone.
    app.delete<Id>("/folders/:id", async (request) => {
      const scope = requestScope(request);
      await folders.delete(scope, request.params.id);
      await connections.leaveFolder(scope, request.params.id);
      return { status: "success" };
    });
  };
}
