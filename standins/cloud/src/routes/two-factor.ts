import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";
import { requestOrigin } from "../security.js";
import { body, optionalText, text } from "../validation.js";

// "/users/me/2fa" and "/users/me/providers": the second factor's setup, turning it off and
// new backup codes; the linked sign-in methods. Every change needs a re-authentication token;
// turning off and new codes one earned with a code, whatever the client asked for.
export function twoFactorRoutes(services: Services) {
  const { sessions, security, twoFactor, oauth } = services;
  const reauth = "x-reauth-token";
  return async (app: FastifyInstance): Promise<void> => {
    app.get("/users/me/2fa", async (request) => {
      const { user } = await sessions.authenticate(request.headers.authorization);
      return ok(twoFactor.status(user));
    });

    app.post("/users/me/2fa/enrollment", async (request) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      security.requireReauth(auth, request.headers[reauth]);
      return ok(twoFactor.startEnrollment(auth.user));
    });

    app.post("/users/me/2fa/enrollment/verify", async (request) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      security.requireReauth(auth, request.headers[reauth]);
      const code = text(body(request.body), "code", "Code");
      return ok(await twoFactor.verifyEnrollment(auth.user, code, requestOrigin(request)), "Two-factor authentication is on");
    });

    app.delete("/users/me/2fa/enrollment", async (request) => {
      const { user } = await sessions.authenticate(request.headers.authorization);
      twoFactor.cancelEnrollment(user);
      return ok({});
    });

    app.post("/users/me/2fa/disable", async (request) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      twoFactor.requireEnabled(auth.user);
      security.requireReauth(auth, request.headers[reauth], { requireMfa: true });
      twoFactor.disable(auth.user, requestOrigin(request));
      return ok({}, "Two-factor authentication is off");
    });

    app.post("/users/me/2fa/backup-codes", async (request) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      twoFactor.requireEnabled(auth.user);
      security.requireReauth(auth, request.headers[reauth], { requireMfa: true });
      return ok(twoFactor.regenerateBackupCodes(auth.user, requestOrigin(request)));
    });

    app.get("/users/me/providers", async (request) => {
      const { user } = await sessions.authenticate(request.headers.authorization);
      return ok({ providers: oauth.linkedProviders(user.id) });
    });

    app.post<{ Params: { provider: string } }>("/users/me/providers/:provider/link", async (request) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      security.requireReauth(auth, request.headers[reauth]);
      return ok({ url: oauth.startLink(auth.user, request.params.provider, optionalText(body(request.body), "client")) });
    });

    app.delete<{ Params: { provider: string } }>("/users/me/providers/:provider", async (request) => {
      const auth = await sessions.authenticate(request.headers.authorization);
      security.requireReauth(auth, request.headers[reauth]);
      oauth.unlink(auth.user.id, request.params.provider);
      const origin = requestOrigin(request);
      services.store.addSecurityEvent(auth.user.id, "provider_unlinked", { provider: request.params.provider }, origin.userAgent, origin.ipAddress);
      return ok({ providers: oauth.linkedProviders(auth.user.id) });
    });
  };
}
