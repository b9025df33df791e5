import fastifyCookie from "@fastify/cookie";
import fastifyFormbody from "@fastify/formbody";
import Fastify, { type FastifyInstance, type FastifyReply } from "fastify";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { Accounts } from "./accounts.js";
import { Clock } from "./clock.js";
import type { Services } from "./context.js";
import { ApiError, installEnvelope, ok } from "./envelope.js";
import { Faults } from "./faults.js";
import { Mailer } from "./mail.js";
import { OAuth } from "./oauth.js";
import { APP_ORIGIN, DEFAULT_ACCESS_TOKEN_SECONDS, REPORT_APP_ORIGIN, type CloudOptions } from "./options.js";
import { installOriginPolicy } from "./origin.js";
import { Preferences } from "./preferences.js";
import { RequestLog } from "./request-log.js";
import { Security } from "./security.js";
import { Sessions } from "./sessions.js";
import { CloudStore } from "./store.js";
import { TwoFactor } from "./two-factor.js";
import { accountRoutes } from "./routes/account.js";
import { appRoutes } from "./routes/app-info.js";
import { authRoutes } from "./routes/auth.js";
import { oauthRoutes } from "./routes/oauth.js";
import { reportRoutes } from "./routes/reports.js";
import { shareRoutes } from "./routes/shares.js";
import { reportAttachmentRoutes } from "./routes/report-attachments.js";
import { reportConversionRoutes } from "./routes/report-conversion.js";
import { regenerationRoutes } from "./routes/regeneration.js";
import { suggestionRoutes } from "./routes/suggestions.js";
import { testControlRoutes } from "./routes/test-controls.js";
import { twoFactorRoutes } from "./routes/two-factor.js";
import { userSettingsRoutes } from "./routes/user-settings.js";
import { userRoutes } from "./routes/users.js";
import { webRootRoutes } from "./routes/web-root.js";
import { teamRoutes } from "./routes/teams.js";
import { dataSourceRoutes, storageRoutes } from "./routes/data-sources.js";
import { generatedDataSourceRoutes } from "./routes/generated-data-sources.js";
import { DataSources } from "./data-sources.js";
import { Teams } from "./teams.js";
import { aiRoutes } from "./routes/ai.js";

export type { CloudOptions } from "./options.js";
export type { Mail } from "./store.js";

export const API_PREFIX = "/api/v1";
export const TEST_PREFIX = "/__test";
export const DATABASE_FILE = "cloud.sqlite";
export const APP_VERSION = "1.0.6";

export interface CloudServer {
  port: number;
  /** http://127.0.0.1:{port}, the origin the front-end is built with. */
  url: string;
  /** Told of every mail the service sends (the outbox keeps them too). */
  mailer: Mailer;
  /** The SQLite file. */
  databaseFile: string;
  close(): Promise<void>;
}

export async function startCloudServer(options: CloudOptions = {}): Promise<CloudServer> {
  const temporary = options.dataDir ? null : mkdtempSync(path.join(tmpdir(), "tarnwick-cloud."));
  const dataDir = options.dataDir ?? temporary!;
  mkdirSync(dataDir, { recursive: true });
  const databaseFile = path.join(dataDir, DATABASE_FILE);

  const clock = new Clock();
  const store = new CloudStore(databaseFile, clock);
  let url = "";
  const origin = () => url;
  const mailer = new Mailer(store);
  const sessions = new Sessions(store, clock, options.accessTokenSeconds ?? DEFAULT_ACCESS_TOKEN_SECONDS);
  const accounts = new Accounts(store, clock, sessions, mailer, origin);
  const oauth = new OAuth(store, clock, sessions, accounts, origin);
  const preferences = new Preferences(store);
  const security = new Security(store, clock, sessions);
  const twoFactor = new TwoFactor(store, clock);
  const services: Services = { store, clock, mailer, sessions, accounts, oauth, preferences, security, twoFactor, origin, appVersion: { version: APP_VERSION, update: false } };

  const allowed = new Set<string>([APP_ORIGIN, REPORT_APP_ORIGIN, ...(options.allowOrigins ?? [])]);
  const app = await buildApp(services, allowed, options);
  try {
    await app.listen({ host: "127.0.0.1", port: options.port ?? 0 });
  } catch (error) {
    await app.close().catch(() => undefined);
    store.close();
    if (temporary) rmSync(temporary, { recursive: true, force: true });
    throw error;
  }
  const port = (app.server.address() as AddressInfo).port;
  url = `http://127.0.0.1:${port}`;
  // The web origin's own pages call the API too; "localhost" names the same listener.
  allowed.add(url);
  allowed.add(`http://localhost:${port}`);

  let closed: Promise<void> | null = null;
  return {
    port,
    url,
    mailer,
    databaseFile,
    close: () =>
      (closed ??= (async () => {
        await app.close();
        store.close();
        if (temporary) rmSync(temporary, { recursive: true, force: true });
      })()),
  };
}

async function buildApp(services: Services, allowed: Set<string>, options: CloudOptions): Promise<FastifyInstance> {
  const app = Fastify({
    logger: false,
    routerOptions: { ignoreTrailingSlash: true, maxParamLength: 1000 },
    bodyLimit: 1024 * 1024,
    // A malformed address or header never reaches the error handler; it still answers the envelope.
    frameworkErrors: (error, request, reply: FastifyReply) => {
      reply.code(400).send(new ApiError(400, "The request is not valid", "VALIDATION_ERROR").body());
    },
  });

  // Clients may send Content-Type: application/json on bodiless requests.
  app.removeContentTypeParser("application/json");
  app.addContentTypeParser("application/json", { parseAs: "string" }, (request, body, done) => {
    const text = String(body);
    if (text.trim() === "") return done(null, undefined);
    try {
      done(null, JSON.parse(text));
    } catch {
      done(new ApiError(400, "The request body is not valid JSON", "VALIDATION_ERROR"), undefined);
    }
  });
  await app.register(fastifyCookie);
  await app.register(fastifyFormbody);
  installEnvelope(app);

  installOriginPolicy(app, () => allowed);
  if (options.testControls) {
    const controls = { faults: new Faults(), log: new RequestLog() };
    app.addHook("onResponse", async (request, reply) => controls.log.record(request, reply.statusCode, services.clock.iso()));
    app.addHook("onRequest", async (request, reply) => {
      if (request.url.startsWith(`${TEST_PREFIX}/`)) return;
      const fault = controls.faults.take(request.method, request.url);
      if (fault && (await controls.faults.play(fault, request, reply))) return reply;
    });
    await app.register(testControlRoutes(services, controls), { prefix: TEST_PREFIX });
  }

  const dataSources = new DataSources(services.store, services.clock, services.origin);
  await app.register(storageRoutes(dataSources));
  // What the storage received (sizes, hashes, header names; never the bytes or the address).
  if (options.testControls) app.get(`${TEST_PREFIX}/storage-receipts`, async () => ok(dataSources.receipts));
  await app.register(
    async (api) => {
      await api.register(authRoutes(services));
      await api.register(oauthRoutes(services));
      await api.register(userRoutes(services));
      await api.register(accountRoutes(services));
      await api.register(twoFactorRoutes(services));
      await api.register(userSettingsRoutes(services));
      await api.register(appRoutes(services));
      await api.register(teamRoutes(services, new Teams(services.store, services.clock)));
      await api.register(reportRoutes(services));
      await api.register(shareRoutes(services));
      await api.register(reportAttachmentRoutes(services));
      await api.register(reportConversionRoutes(services));
      await api.register(regenerationRoutes(services));
      await api.register(suggestionRoutes(services));
      await api.register(dataSourceRoutes(services, dataSources));
      await api.register(aiRoutes(services));
      await api.register(generatedDataSourceRoutes(services, dataSources));
    },
    { prefix: API_PREFIX },
  );
  if (options.webRoot) await app.register(webRootRoutes(options.webRoot));
  await app.ready();
  return app;
}
