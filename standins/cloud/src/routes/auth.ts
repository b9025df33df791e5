import type { FastifyInstance } from "fastify";
import { TEXTS as ACCOUNT_TEXTS } from "../accounts.js";
import type { Services } from "../context.js";
import { ok } from "../envelope.js";
import { clientInfo } from "../sessions.js";
import { accountType, body, email, fullName, newPassword, optionalText, text } from "../validation.js";
import { clearRefreshCookie, presentedRefreshToken, sessionData } from "./session-reply.js";
import { page } from "./pages.js";

// "/auth": password sign-in and its second step, registration, password reset, session
// renewal and sign-out, re-authentication. The browser sign-in by provider is in oauth.ts.
export function authRoutes(services: Services) {
  const { accounts, sessions } = services;
  return async (app: FastifyInstance): Promise<void> => {
    app.post("/auth/login", async (request, reply) => {
      const input = body(request.body);
      const client = clientInfo(request.headers);
      const user = await accounts.checkPassword(email(input), text(input, "password", "Password"));
      const signIn = await accounts.signIn(user, client);
      if (signIn.kind === "2fa") return ok({ requiresTwoFactor: true, twoFactorToken: signIn.twoFactorToken });
      return ok(sessionData(reply, client, signIn.issued, accounts.profile(user)));
    });

    app.post("/auth/login/verify-2fa", async (request, reply) => {
      const input = body(request.body);
      const client = clientInfo(request.headers);
      const { user, issued } = await accounts.verifySecondStep(text(input, "twoFactorToken"), text(input, "code", "Code"), client);
      return ok(sessionData(reply, client, issued, accounts.profile(user)));
    });

    app.post("/auth/register", async (request) => {
      const input = body(request.body);
      const registration = {
        email: email(input),
        fullName: fullName(input.fullName),
        password: newPassword(input, "password"),
        ...accountType(input),
      };
      const user = await accounts.register(registration);
      return ok({ user: { id: user.id, email: user.email } }, ACCOUNT_TEXTS.registered);
    });

    app.get<{ Querystring: { token?: string } }>("/auth/verify-email", async (request, reply) => {
      const verified = typeof request.query.token === "string" && accounts.verifyEmail(request.query.token);
      return page(reply.code(verified ? 200 : 400), "Tarnwick", verified ? ACCOUNT_TEXTS.verifyDone : ACCOUNT_TEXTS.verifyInvalid);
    });

    app.post("/auth/forgot-password", async (request) => {
      accounts.requestPasswordReset(email(body(request.body)));
      return ok({}, ACCOUNT_TEXTS.resetSent);
    });

    app.post("/auth/reset-password/confirm", async (request) => {
      const input = body(request.body);
      const address = email(input);
      const token = text(input, "token");
      await accounts.resetPassword(address, token, newPassword(input, "newPassword"));
      return ok({}, ACCOUNT_TEXTS.resetDone);
    });

    app.post("/auth/refresh", async (request, reply) => {
      const client = clientInfo(request.headers);
      try {
        const issued = await sessions.renew(presentedRefreshToken(request));
        return ok(sessionData(reply, client, issued));
      } catch (error) {
        if (client.kind === "web") clearRefreshCookie(reply);
        throw error;
      }
    });

    app.post("/auth/logout", async (request, reply) => {
      await sessions.end(presentedRefreshToken(request), request.headers.authorization?.replace(/^Bearer\s+/i, ""));
      clearRefreshCookie(reply);
      return ok({}, "Signed out");
    });

    app.post("/auth/reauth", async (request) => {
      const { user, session } = await sessions.authenticate(request.headers.authorization);
      const input = body(request.body);
      return ok(await accounts.reauthenticate(user, session.id, text(input, "password", "Password"), optionalText(input, "code")));
    });
  };
}
