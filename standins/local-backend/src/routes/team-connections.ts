import type { FastifyInstance } from "fastify";
import { requestScope } from "../identity.js";
import { cloudCaller } from "../connections/cloud.js";
import type { TeamShares } from "../connections/team-shares.js";

type Connection = { Params: { c: string }; Querystring: { dbname?: string } };

// "/team-connections": what the roles and sharing views need of a cloud connection.
export function teamConnectionRoutes(shares: TeamShares) {
  return async (app: FastifyInstance): Promise<void> => {
    app.post("/team-connections/share", async (request) => ({ data: await shares.share(requestScope(request), cloudCaller(request), request.body) }));

    app.put("/team-connections/share", async (request) => ({ data: await shares.update(requestScope(request), cloudCaller(request), request.body) }));

    app.delete<{ Params: { id: string } }>("/team-connections/share/:id", async (request) => ({
      data: await shares.remove(requestScope(request), cloudCaller(request), request.params.id),
    }));

    app.get<Connection>("/team-connections/:c/databases", async (request) => ({ data: await shares.databases(requestScope(request), request.params.c) }));

    app.get<Connection>("/team-connections/:c/roles", async (request) => ({
      data: await shares.roles(requestScope(request), request.params.c, request.query.dbname || undefined),
    }));

    app.get<Connection>("/team-connections/:c", async (request) => shares.details(requestScope(request), request.params.c, request.query.dbname || undefined));
  };
}
