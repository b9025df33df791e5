import type { FastifyInstance, FastifyRequest } from "fastify";
import type { Services } from "../context.js";
import { ok, validationError } from "../envelope.js";
import type { Origin } from "../security.js";
import type { CloudConnection, Share, TeamRole } from "../team-store.js";
import { DEFAULT_PAGE_SIZE, roleFields, shareItem, shareItems, type Caller, type Teams } from "../teams.js";
import { body } from "../validation.js";

type Id = { Params: { id: string } };

function origin(request: FastifyRequest): Origin {
  return { userAgent: String(request.headers["user-agent"] ?? ""), ipAddress: request.ip };
}

function connectionId(input: Record<string, unknown>, field = "connectionId"): string {
  const value = input[field];
  if (typeof value !== "string" || value.trim() === "") throw validationError("connectionId is required", field);
  return value.trim();
}

function positive(value: unknown, fallback: number, max: number): number {
  const number = typeof value === "string" ? Number(value) : NaN;
  return Number.isInteger(number) && number > 0 ? Math.min(number, max) : fallback;
}

function storedConnection(input: Record<string, unknown>): { name: string; config: Record<string, unknown> } {
  const name = typeof input.name === "string" && input.name.trim() !== "" ? input.name.trim() : "";
  if (!name) throw validationError("name is required", "name");
  const record = body(input.record);
  const secrets = body(input.secrets);
  return { name, config: { record, secrets } };
}

// "/teams/connections" (cloud connections, kept here for the local backend), "/roles",
// "/shared-connection" and "/teams/members". Every rule sits in Teams; these only read input.
export function teamRoutes(services: Services, teams: Teams) {
  const { sessions } = services;
  const callerOf = async (request: FastifyRequest): Promise<Caller> => {
    const { user } = await sessions.authenticate(request.headers.authorization);
    return teams.caller(user, request.headers["x-organization-id"]);
  };
  const connectionReply = (entry: { connection: CloudConnection; share: Share | null; role: TeamRole | null }, withSecrets: boolean) => {
    const config = entry.connection.config as { record?: unknown; secrets?: Record<string, unknown> };
    const reply: Record<string, unknown> = {
      id: entry.connection.id,
      name: entry.connection.name,
      owner_id: entry.connection.ownerId,
      record: config.record ?? {},
      created_at: services.clock.iso(entry.connection.createdAt),
      is_shared: entry.share !== null,
    };
    if (entry.share) {
      const shared = teams.shareReply(entry.share);
      reply.share = { id: shared.id, role_type: shared.role_type, role: shared.role, db_name: shared.db_name, credential_status: shared.credential_status };
      reply.credential_status = shared.credential_status;
    }
    if (withSecrets) {
      // A MongoDB-role recipient connects with the share's own login, never the owner's.
      if (entry.share?.roleType === "mongodb") {
        reply.secrets = {};
        reply.login = entry.share.mongodbUsername && entry.share.mongodbPassword
          ? { username: entry.share.mongodbUsername, password: entry.share.mongodbPassword, database: entry.share.dbName }
          : null;
      } else reply.secrets = config.secrets ?? {};
    }
    return reply;
  };

  return async (app: FastifyInstance): Promise<void> => {
    app.post("/teams/connections", async (request) => {
      const caller = await callerOf(request);
      const { name, config } = storedConnection(body(request.body));
      const connection = teams.createConnection(caller, name, config, origin(request));
      return ok(connectionReply({ connection, share: null, role: null }, false));
    });

    app.get("/teams/connections", async (request) => {
      const caller = await callerOf(request);
      return ok(teams.connections(caller).map((entry) => connectionReply(entry, false)));
    });

    app.get<Id>("/teams/connections/:id", async (request) => {
      const caller = await callerOf(request);
      return ok(connectionReply(teams.connectionForUse(caller, request.params.id), true));
    });

    app.put<Id>("/teams/connections/:id", async (request) => {
      const caller = await callerOf(request);
      const { name, config } = storedConnection(body(request.body));
      const connection = teams.updateConnection(caller, request.params.id, name, config, origin(request));
      return ok(connectionReply({ connection, share: null, role: null }, false));
    });

    app.delete<Id>("/teams/connections/:id", async (request) => {
      const caller = await callerOf(request);
      teams.deleteConnection(caller, request.params.id, origin(request));
      return ok({ deleted: true });
    });

    app.get<{ Querystring: Record<string, string> }>("/teams/members", async (request) => {
      const caller = await callerOf(request);
      return ok(teams.memberPage(caller, request.query));
    });

    app.get("/teams/active-members", async (request) => {
      const caller = await callerOf(request);
      return ok({ members: teams.members(caller, true) });
    });

    app.post("/roles", async (request) => {
      const caller = await callerOf(request);
      const input = body(request.body);
      return ok(teams.roleReply(teams.createRole(caller, connectionId(input), roleFields(input), origin(request))));
    });

    app.get<{ Querystring: Record<string, string> }>("/roles", async (request) => {
      const caller = await callerOf(request);
      return ok(teams.roles(caller, connectionId(request.query, "connection_id")).map((role) => teams.roleReply(role)));
    });

    app.put<Id>("/roles/:id", async (request) => {
      const caller = await callerOf(request);
      return ok(teams.roleReply(teams.updateRole(caller, request.params.id, roleFields(body(request.body)), origin(request))));
    });

    app.delete<Id>("/roles/:id", async (request) => {
      const caller = await callerOf(request);
      teams.deleteRole(caller, request.params.id, origin(request));
      return ok({ deleted: true });
    });

    app.post("/shared-connection", async (request) => {
      const caller = await callerOf(request);
      const input = body(request.body);
      const shares = teams.share(caller, connectionId(input), shareItems(input.shares), origin(request));
      return ok(shares.map((share) => teams.shareReply(share)));
    });

    app.put("/shared-connection", async (request) => {
      const caller = await callerOf(request);
      const input = body(request.body);
      const items = Array.isArray(input.shares) ? input.shares : [];
      if (items.length !== 1) throw validationError("Give exactly one share to update", "shares");
      const { share, previous } = teams.updateShare(caller, connectionId(input), shareItem(items[0]), origin(request));
      return ok({ ...teams.shareReply(share), previous: teams.shareReply(previous) });
    });

    app.get("/shared-connection", async (request) => {
      const caller = await callerOf(request);
      return ok(teams.received(caller).map((share) => teams.shareReply(share)));
    });

    app.get<{ Querystring: Record<string, string> }>("/shared-connection/organization", async (request) => {
      const caller = await callerOf(request);
      const page = positive(request.query.page, 1, 1_000_000);
      const limit = positive(request.query.limit, DEFAULT_PAGE_SIZE, 100);
      const { data, pagination } = teams.organizationShares(caller, page, limit);
      return { success: true, data, pagination };
    });

    app.get("/shared-connection/stats", async (request) => ok(teams.stats(await callerOf(request))));

    app.get<Id>("/shared-connection/connection/:id", async (request) => {
      const caller = await callerOf(request);
      return ok(teams.sharesOf(caller, request.params.id).map((share) => teams.shareReply(share)));
    });

    app.delete<Id>("/shared-connection/:id", async (request) => {
      const caller = await callerOf(request);
      return ok(teams.shareReply(teams.deleteShare(caller, request.params.id, origin(request))));
    });
  };
}
