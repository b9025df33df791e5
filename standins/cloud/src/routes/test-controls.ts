import type { FastifyInstance } from "fastify";
import type { Services } from "../context.js";
import { ApiError, ok, validationError } from "../envelope.js";
import type { Faults } from "../faults.js";
import type { RequestLog } from "../request-log.js";
import { accountType, body, email, fullName, optionalText } from "../validation.js";

// Controls for tests, registered only with the test switch (without it "/__test/" is 404).
// Seeding returns what a test needs to act as the user (TOTP secret, backup codes); the
// request log holds no tokens, passwords, bodies or queries.
export interface TestControls {
  faults: Faults;
  log: RequestLog;
}

function wholeNumber(value: unknown, fallback: number, field: string): number {
  if (value === undefined) return fallback;
  if (typeof value !== "number" || !Number.isInteger(value) || value < 0) throw validationError(`${field} must be a whole number`, field);
  return value;
}

function time(value: unknown, field: string): number {
  const ms = typeof value === "number" ? value : typeof value === "string" ? Date.parse(value) : NaN;
  if (!Number.isFinite(ms)) throw validationError(`${field} must be a time (ISO text or epoch milliseconds)`, field);
  return ms;
}

export function testControlRoutes(services: Services, controls: TestControls) {
  const { store, clock, accounts } = services;
  return async (app: FastifyInstance): Promise<void> => {
    app.post("/reset", async () => {
      store.reset();
      clock.reset();
      controls.faults.clear();
      controls.log.clear();
      return ok({ reset: true });
    });

    app.get("/requests", async () => ok(controls.log.entries()));
    app.delete("/requests", async () => {
      controls.log.clear();
      return ok({ cleared: true });
    });

    // {path, method?, status?, body?, delayMs?, close?, times?}
    app.post("/faults", async (request) => {
      const input = body(request.body);
      if (typeof input.path !== "string" || input.path === "") throw validationError("path is required", "path");
      if (input.status !== undefined && (typeof input.status !== "number" || input.status < 100 || input.status > 599)) {
        throw validationError("status must be an HTTP status", "status");
      }
      controls.faults.add({
        method: typeof input.method === "string" ? input.method.toUpperCase() : "*",
        path: input.path,
        status: input.status as number | undefined,
        body: input.body,
        delayMs: wholeNumber(input.delayMs, 0, "delayMs"),
        close: input.close === true,
        times: wholeNumber(input.times, 1, "times") || 1,
      });
      return ok({ added: true });
    });
    app.delete("/faults", async () => {
      controls.faults.clear();
      return ok({ cleared: true });
    });

    // {offsetMs} runs the clock ahead of real time, {advanceMs} moves it on, {now} stops it there.
    app.get("/clock", async () => ok(clock.state()));
    app.post("/clock", async (request) => {
      const input = body(request.body);
      if (input.now !== undefined) clock.setFixed(time(input.now, "now"));
      else if (typeof input.advanceMs === "number") {
        const state = clock.state();
        if (state.fixed) clock.setFixed(clock.now() + input.advanceMs);
        else clock.setOffset(state.offsetMs + input.advanceMs);
      } else if (typeof input.offsetMs === "number") clock.setOffset(input.offsetMs);
      else throw validationError("give now, advanceMs or offsetMs");
      return ok(clock.state());
    });
    app.delete("/clock", async () => {
      clock.reset();
      return ok(clock.state());
    });

    app.get("/outbox", async () => ok(store.mail()));
    app.delete("/outbox", async () => {
      store.clearMail();
      return ok({ cleared: true });
    });

    // {email, password?, fullName?, accountType?, organizationName?, emailVerified?, twoFactor?, identities?: [{provider, email?}]}
    app.post("/users", async (request) => {
      const input = body(request.body);
      const address = email(input);
      const password = optionalText(input, "password");
      const user = await accounts.register({
        email: address,
        fullName: input.fullName === undefined ? address.split("@")[0] : fullName(input.fullName),
        password: password ?? "",
        ...accountType(input),
        emailVerified: input.emailVerified !== false,
      });
      if (password === undefined) store.setPassword(user.id, "");
      const seeded: Record<string, unknown> = { id: user.id, email: user.email };
      if (input.twoFactor === true) Object.assign(seeded, accounts.enableTwoFactor(user.id));
      const identities = Array.isArray(input.identities) ? input.identities : [];
      for (const identity of identities.map(body)) {
        const provider = typeof identity.provider === "string" ? identity.provider : "";
        services.oauth.providerName(provider);
        store.linkIdentity(provider, typeof identity.email === "string" ? identity.email : user.email, user.id);
      }
      return ok(seeded);
    });

    app.get<{ Params: { email: string } }>("/users/:email/sessions", async (request) => {
      const user = store.findUserByEmail(request.params.email);
      if (!user) throw new ApiError(404, "No such user", "NOT_FOUND");
      return ok(store.sessionsOf(user.id));
    });

    // {organizationOf: email}: the account joins, as a member, the organisation that account owns.
    app.post<{ Params: { email: string } }>("/users/:email/memberships", async (request) => {
      const user = store.findUserByEmail(request.params.email);
      const owner = store.findUserByEmail(email(body(request.body), "organizationOf"));
      if (!user || !owner) throw new ApiError(404, "No such user", "NOT_FOUND");
      if (!store.addMembership(user.id, owner.id)) throw new ApiError(404, "No such organization", "NOT_FOUND");
      return ok(store.organizationsOf(user.id));
    });

    // Turns two-factor on for an existing account, as the enrolment would.
    app.post<{ Params: { email: string } }>("/users/:email/2fa", async (request) => {
      const user = store.findUserByEmail(request.params.email);
      if (!user) throw new ApiError(404, "No such user", "NOT_FOUND");
      return ok(accounts.enableTwoFactor(user.id));
    });

    // Ends the account's open sessions as the service would: {reason: "revoked"} (sign-out
    // everywhere, a password change) or {reason: "replaced"} (a newer sign-in elsewhere).
    app.post<{ Params: { email: string } }>("/users/:email/sessions/end", async (request) => {
      const user = store.findUserByEmail(request.params.email);
      if (!user) throw new ApiError(404, "No such user", "NOT_FOUND");
      const reason = body(request.body).reason ?? "revoked";
      if (reason !== "revoked" && reason !== "replaced") throw validationError("reason must be revoked or replaced", "reason");
      return ok({ ended: store.endSessionsOf(user.id, reason) });
    });

    app.get<{ Params: { email: string } }>("/users/:email/totp", async (request) => {
      const user = store.findUserByEmail(request.params.email);
      const code = user ? await accounts.currentTotp(user) : null;
      if (!code) throw new ApiError(404, "No such user with two-factor on", "NOT_FOUND");
      return ok({ code });
    });

    app.post("/app-version", async (request) => {
      const input = body(request.body);
      if (typeof input.version !== "string" || input.version === "") throw validationError("version is required", "version");
      services.appVersion.version = input.version;
      services.appVersion.update = input.update === true;
      return ok(services.appVersion);
    });
  };
}
