import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";
import { requestOrigin as origin } from "../security.js";
import { clientInfo } from "../sessions.js";
import { body, fullName, newPassword, text } from "../validation.js";
import { sessionData } from "./session-reply.js";

export const SECURITY_EVENTS_MAX = 100;
const SECURITY_EVENTS_DEFAULT = 20;

// The signed-in user's account: password, sessions, name and security activity. The operations that end sessions need a re-authentication token.
export function accountRoutes(services: Services) {
  const { sessions, security, accounts, store } = services;
  return async (app: FastifyInstance): Promise<void> => {
    app.post("/auth/password", async (request, reply) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      const input = body(request.body);
      const current = text(input, "currentPassword", "Current password");
      const pair = await security.changePassword(auth, current, newPassword(input, "newPassword"), origin(request));
      return ok(sessionData(reply, clientInfo(request.headers), { session: auth.session, ...pair }), "Password changed");
    });

    app.post("/auth/sessions/revoke-others", async (request, reply) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      security.requireReauth(auth, request.headers["x-reauth-token"]);
      const pair = await security.revokeOthers(auth, origin(request));
      return ok(sessionData(reply, clientInfo(request.headers), { session: auth.session, ...pair }));
    });

    app.put("/users/me", async (request) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      store.setFullName(auth.user.id, fullName(body(request.body).fullName));
      return ok(accounts.profile(store.findUserById(auth.user.id)!, request.headers["x-organization-id"]));
    });

    app.get("/users/me/sessions", async (request) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      return ok({ sessions: security.listSessions(auth) });
    });

    app.post<{ Params: { id: string } }>("/users/me/sessions/:id/revoke", async (request) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      security.requireReauth(auth, request.headers["x-reauth-token"]);
      security.revokeSession(auth, request.params.id, origin(request));
      return ok({}, "Session signed out");
    });

    app.get<{ Querystring: { limit?: string } }>("/users/me/security-events", async (request) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      const asked = Number.parseInt(request.query.limit ?? "", 10);
      const limit = Number.isFinite(asked) && asked > 0 ? Math.min(asked, SECURITY_EVENTS_MAX) : SECURITY_EVENTS_DEFAULT;
      return ok({ events: security.events(auth.user.id, limit) });
    });
  };
}
