import type { FastifyInstance } from "fastify";
import { badRequest } from "../errors.js";
import { customCandidate, probeVersion } from "../shell/mongosh-binary.js";
import type { ShellSessions } from "../shell/shell-sessions.js";

export const PATH_NOT_MONGOSH = (path: string) => `${path} is not a mongosh that answers --version`;

export function settingsRoutes(shells: ShellSessions) {
  const current = async () => {
    const saved = await shells.settings.read();
    return { mode: "desktop", mongosh: await shells.binary(), persistentSessions: saved.persistentSessions };
  };
  return async (app: FastifyInstance): Promise<void> => {
    app.get("/settings/", current);

    app.put<{ Body: { path?: unknown } | undefined }>("/settings/mongosh-path", async (request) => {
      const given = request.body?.path;
      const path = typeof given === "string" && given.trim() !== "" ? given.trim() : null;
      if (path !== null) {
        // a path is saved only once it runs as mongosh
        const candidate = customCandidate(path, process.env);
        if (!candidate || (await probeVersion(candidate, process.env)) === null) throw badRequest(PATH_NOT_MONGOSH(path), "INVALID_MONGOSH_PATH");
      }
      const saved = await shells.settings.read();
      await shells.settings.write({ ...saved, customPath: path });
      return current();
    });

    app.post<{ Body: { enabled?: unknown } | undefined }>("/admin/shell/settings/persistent-mode", async (request) => {
      if (typeof request.body?.enabled !== "boolean") throw badRequest("enabled must be true or false");
      const saved = await shells.settings.read();
      await shells.settings.write({ ...saved, persistentSessions: request.body.enabled });
      if (!request.body.enabled) shells.disconnectAll();
      return { success: true, persistentSessions: request.body.enabled };
    });
  };
}
