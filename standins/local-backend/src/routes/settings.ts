import type { FastifyInstance } from "fastify";
import { badRequest } from "../errors.js";
import { requestScope } from "../identity.js";
import { customCandidate, probeVersion } from "../shell/mongosh-binary.js";
import type { ShellSessions } from "../shell/shell-sessions.js";

export const PATH_NOT_MONGOSH = (path: string) => `${path} is not a mongosh that answers --version`;

export function settingsRoutes(shells: ShellSessions) {
  // Settings belong to the user who makes them, like everything else kept here.
  const current = async (uid: string) => {
    const saved = await shells.settings.read(uid);
    return { mode: "desktop", mongosh: await shells.binary(uid), persistentSessions: saved.persistentSessions };
  };
  return async (app: FastifyInstance): Promise<void> => {
    app.get("/settings/", (request) => current(requestScope(request).uid));

    app.put<{ Body: { path?: unknown } | undefined }>("/settings/mongosh-path", async (request) => {
      const { uid } = requestScope(request);
      const given = request.body?.path;
      const path = typeof given === "string" && given.trim() !== "" ? given.trim() : null;
      if (path !== null) {
        // a path is saved only once it runs as mongosh
        const candidate = customCandidate(path, process.env);
        if (!candidate || (await probeVersion(candidate, process.env)) === null) throw badRequest(PATH_NOT_MONGOSH(path), "INVALID_MONGOSH_PATH");
      }
      const saved = await shells.settings.read(uid);
      await shells.settings.write(uid, { ...saved, customPath: path });
      return current(uid);
    });

    app.post<{ Body: { enabled?: unknown } | undefined }>("/admin/shell/settings/persistent-mode", async (request) => {
      const { uid } = requestScope(request);
      if (typeof request.body?.enabled !== "boolean") throw badRequest("enabled must be true or false");
      const saved = await shells.settings.read(uid);
      await shells.settings.write(uid, { ...saved, persistentSessions: request.body.enabled });
      if (!request.body.enabled) shells.disconnectAllOf(uid);
      return { success: true, persistentSessions: request.body.enabled };
    });
  };
}
