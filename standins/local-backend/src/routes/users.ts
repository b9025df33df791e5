import type { FastifyInstance, FastifyRequest } from "fastify";
import { requestScope } from "../identity.js";
import type { ConnectionService } from "../connections/service.js";
import * as rbac from "../users-roles.js";

type Db = { Params: { c: string; db: string } };
type Named = { Params: { c: string; db: string; name: string } };
type Paged = { skip?: string; limit?: string };

// "/users": a database's users and roles; names are single encoded path segments.
export function userRoutes(connections: ConnectionService) {
  return async (app: FastifyInstance): Promise<void> => {
    const client = (request: FastifyRequest<{ Params: { c: string } }>) => connections.client(requestScope(request), request.params.c);

    app.get<Db & { Querystring: Paged & { role_filter?: string } }>("/users/:c/:db/roles", async (request) => {
      const filter = rbac.roleFilter(request.query.role_filter);
      const { skip, limit } = rbac.window(request.query);
      return request.timer.measure("driver", () => rbac.listRoles(client(request), request.params.db, filter, skip, limit));
    });
    app.post<Db>("/users/:c/:db/roles", async (request) =>
      request.timer.measure("driver", () => rbac.createRole(client(request), request.params.db, request.body)));
    app.put<Named>("/users/:c/:db/roles/:name", async (request) =>
      request.timer.measure("driver", () => rbac.updateRole(client(request), request.params.db, request.params.name, request.body)));
    app.delete<Named>("/users/:c/:db/roles/:name", async (request) =>
      request.timer.measure("driver", () => rbac.deleteRole(client(request), request.params.db, request.params.name)));

    app.get<Db & { Querystring: Paged }>("/users/:c/:db/users", async (request) => {
      const { skip, limit } = rbac.window(request.query);
      return request.timer.measure("driver", () => rbac.listUsers(client(request), request.params.db, skip, limit));
    });
    app.post<Db>("/users/:c/:db/users", async (request) =>
      request.timer.measure("driver", () => rbac.createUser(client(request), request.params.db, request.body)));
    app.delete<Named>("/users/:c/:db/users/:name", async (request) =>
      request.timer.measure("driver", () => rbac.deleteUser(client(request), request.params.db, request.params.name)));
    app.put<Named>("/users/:c/:db/users/:name/roles", async (request) =>
      request.timer.measure("driver", () => rbac.updateUserRoles(client(request), request.params.db, request.params.name, request.body)));
  };
}
