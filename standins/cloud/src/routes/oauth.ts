import type { FastifyInstance, FastifyReply } from "fastify";
import type { SignIn } from "../accounts.js";
import type { Services } from "../context.js";
import { ApiError, ok } from "../envelope.js";
import { linkedText, TEXTS as OAUTH_TEXTS, type Exchange } from "../oauth.js";
import { clientInfo, type ClientInfo } from "../sessions.js";
import { accountType, body, email, fullName, newPassword, optionalText, text } from "../validation.js";
import { escapeHtml, page } from "./pages.js";
import { sessionData } from "./session-reply.js";

// "/auth/oauth" and the registration that finishes a provider sign-in: the provider's page
// (served by the stand-in), the exchange of the one-time code, the hand-off to the desktop,
// and the two pending outcomes (register, link).
function exchangeData(reply: FastifyReply, client: ClientInfo, outcome: Exchange | SignIn, services: Services) {
  switch (outcome.kind) {
    case "session":
      return sessionData(reply, client, outcome.issued, services.accounts.profile(outcome.user));
    case "2fa":
      return { requiresTwoFactor: true, twoFactorToken: outcome.twoFactorToken };
    case "register_pending":
      return { requiresRegistration: true, oauthPendingToken: outcome.oauthPendingToken, email: outcome.email, provider: outcome.provider };
    case "link_pending":
      return { requiresLink: true, oauthLinkPendingToken: outcome.oauthLinkPendingToken, email: outcome.email, provider: outcome.provider };
  }
}

/** The stand-in provider's page: it asks which account the provider vouches for. */
function providerPage(reply: FastifyReply, provider: string, name: string, flow: string): FastifyReply {
  return page(
    reply,
    `Continue with ${name}`,
    `<p>Stand-in sign-in page of ${escapeHtml(name)}: choose the ${escapeHtml(name)} account to use with Tarnwick.</p>` +
      `<form method="post" action="/api/v1/auth/oauth/${encodeURIComponent(provider)}/authorize">` +
      `<input type="hidden" name="flow" value="${escapeHtml(flow)}">` +
      `<label for="email">Email</label><input id="email" name="email" type="email" autocomplete="email" required>` +
      `<button type="submit">Continue</button></form>`,
    { raw: true },
  );
}

export function oauthRoutes(services: Services) {
  const { oauth, sessions } = services;
  return async (app: FastifyInstance): Promise<void> => {
    app.get<{ Params: { provider: string }; Querystring: Record<string, string | undefined> }>(
      "/auth/oauth/:provider/start",
      async (request, reply) => {
        const { provider } = request.params;
        const { intent, client, state } = request.query;
        try {
          const name = oauth.providerName(provider);
          const flow = oauth.start(provider, intent, client, state);
          return providerPage(reply, provider, name, flow);
        } catch (error) {
          if (!(error instanceof ApiError)) throw error;
          return page(reply.code(error.status), "Sign-in failed", error.message);
        }
      },
    );

    // Link mode: the address a signed-in user's Settings opened (POST /users/me/providers/{provider}/link).
    app.get<{ Params: { provider: string }; Querystring: { flow?: string } }>("/auth/oauth/:provider/link", async (request, reply) => {
      const flow = request.query.flow ?? "";
      const provider = flow ? oauth.flowProvider(flow) : null;
      if (provider === null || provider !== request.params.provider) return page(reply.code(400), "Linking failed", OAUTH_TEXTS.flowExpired);
      return providerPage(reply, provider, oauth.providerName(provider), flow);
    });

    app.post<{ Params: { provider: string } }>("/auth/oauth/:provider/authorize", async (request, reply) => {
      const input = body(request.body);
      try {
        const address = email(input);
        const outcome = oauth.authorize(text(input, "flow"), address, (userId, provider) =>
          services.store.addSecurityEvent(userId, "provider_linked", { provider }, String(request.headers["user-agent"] ?? ""), request.ip),
        );
        if (outcome.kind === "linked") return page(reply, `${outcome.name} linked`, linkedText(outcome.name));
        const target = outcome.target;
        return page(reply.code(303).header("Location", target), "Returning to Tarnwick", `<p><a href="${escapeHtml(target)}">Continue</a></p>`, {
          raw: true,
        });
      } catch (error) {
        if (!(error instanceof ApiError)) throw error;
        return page(reply.code(error.status), "Sign-in failed", error.message);
      }
    });

    app.post("/auth/oauth/exchange", async (request, reply) => {
      const client = clientInfo(request.headers);
      const outcome = await oauth.exchange(text(body(request.body), "exchangeCode"), client);
      return ok(exchangeData(reply, client, outcome, services));
    });

    app.post("/auth/oauth/desktop-code", async (request) => {
      const { user } = await sessions.authenticate(request.headers.authorization);
      return ok({ exchangeCode: oauth.desktopCode(user) });
    });

    app.post("/auth/register/oauth-complete", async (request) => {
      const input = body(request.body);
      const pendingToken = text(input, "oauthPendingToken");
      const name = optionalText(input, "fullName");
      const user = await oauth.completeRegistration(pendingToken, {
        password: newPassword(input, "password"),
        fullName: name === undefined ? undefined : fullName(name),
        ...accountType(input),
      });
      return ok({ user: { id: user.id, email: user.email } }, OAUTH_TEXTS.registered);
    });

    app.post("/auth/oauth/link/confirm", async (request, reply) => {
      const input = body(request.body);
      const client = clientInfo(request.headers);
      const outcome = await oauth.confirmLink(text(input, "oauthLinkPendingToken"), text(input, "password", "Password"), client);
      return ok(exchangeData(reply, client, outcome, services));
    });
  };
}
