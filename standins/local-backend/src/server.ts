import { createServer, type Server as HttpServer } from "node:http";
import Fastify, { type FastifyInstance } from "fastify";
import type { Server as SocketServer } from "socket.io";
import { APP_ORIGIN, REPORT_APP_ORIGIN, type Options } from "./config.js";
import { HttpError, installErrorShape } from "./errors.js";
import { OriginPolicy, guardServer } from "./origin.js";
import { LaunchSecret, SECRET_REFUSAL } from "./launch-secret.js";
import { RequestLog } from "./request-log.js";
import { attachSockets } from "./sockets.js";
import { ScopedStore } from "./store.js";
import { TaskQueue } from "./tasks.js";
import { installServerTiming } from "./timing.js";
import { healthRoutes } from "./routes/health.js";
import { taskRoutes } from "./routes/tasks.js";
import { connectionRoutes } from "./routes/connections.js";
import { databaseListRoutes } from "./routes/database-list.js";
import { collectionReadRoutes } from "./routes/collection-reads.js";
import { indexRoutes } from "./routes/indexes.js";
import { folderRoutes } from "./routes/folders.js";
import { databaseRoutes } from "./routes/databases.js";
import { collectionActionRoutes } from "./routes/collection-actions.js";
import { shellRoutes } from "./routes/shell.js";
import { queryRunRoutes } from "./routes/query-runs.js";
import { schemaRoutes } from "./routes/schema.js";
import { aiContextRoutes } from "./routes/ai-context.js";
import { documentRoutes } from "./routes/documents.js";
import { reportRoutes } from "./routes/reports.js";
import { ScriptedDelays, ScriptedReplies, installScriptedReplies, testControlRoutes } from "./routes/test-controls.js";
import { ConnectionService } from "./connections/service.js";
import { SecretToolKeeper, type SecretKeeper } from "./connections/keyring.js";
import { FolderService } from "./folders.js";
import { QueryHistoryService, SavedQueryService } from "./saved-queries.js";
import { savedQueryRoutes } from "./routes/saved-queries.js";
import { CloudApi } from "./connections/cloud.js";
import { check, needsOf } from "./connections/access.js";
import { TeamShares } from "./connections/team-shares.js";
import { teamConnectionRoutes } from "./routes/team-connections.js";
import { requestScope } from "./identity.js";
import { ShellSessions } from "./shell/shell-sessions.js";
import { liveShell } from "./shell/shell-stream.js";
import type { MongoshProcess } from "./shell/mongosh-process.js";
import { settingsRoutes } from "./routes/settings.js";
import { sqlRoutes } from "./routes/sql.js";
import { importRoutes } from "./routes/import.js";
import { userRoutes } from "./routes/users.js";
import { exportRoutes } from "./routes/exports.js";
import { dataSourcePlanRoutes } from "./routes/data-source-plans.js";

export const API_PREFIX = "/api/v1";
export const TEST_PREFIX = "/__test";

export interface Backend {
  app: FastifyInstance;
  io: SocketServer;
  server: HttpServer;
  tasks: TaskQueue;
  store: ScopedStore;
  connections: ConnectionService;
  shells: ShellSessions;
  liveShells: Set<MongoshProcess>;
}

export async function buildBackend(options: Options, keeper: SecretKeeper = new SecretToolKeeper()): Promise<Backend> {
  const origins = [APP_ORIGIN, REPORT_APP_ORIGIN, ...options.extraOrigins];
  const policy = new OriginPolicy(origins);
  const secret = new LaunchSecret(options.secret);
  // Test harnesses drive their controls from outside the page, where the secret never goes.
  const exempt = (url: string | undefined) => options.testControls && (url ?? "").startsWith(TEST_PREFIX + "/");
  const log = options.testControls ? new RequestLog() : null;
  const tasks = new TaskQueue();
  const store = new ScopedStore(options.configDir);
  const cloud = new CloudApi(options.cloudOrigin);
  const connections = new ConnectionService(store, keeper, cloud);
  const folders = new FolderService(store);
  const history = new QueryHistoryService(store);
  const shells = new ShellSessions(connections, options.configDir);
  const liveShells = new Set<MongoshProcess>();

  let server!: HttpServer;
  const app = Fastify({
    // Only what the error handler reports (an unexpected failure answered 500), on standard
    // error, which the supervisor echoes into the application's log.
    logger: { level: "error", stream: process.stderr },
    routerOptions: { ignoreTrailingSlash: true, maxParamLength: 1000 },
    serverFactory: (handler) => {
      // Socket.IO's own requests never come here: its sockets show the secret in their handshake.
      server = createServer((req, res) => {
        if (policy.answerCors(req, res)) return;
        if (!secret.admits(req) && !exempt(req.url)) {
          res.writeHead(401, { "content-type": "application/json; charset=utf-8" });
          res.end(SECRET_REFUSAL);
          return;
        }
        handler(req, res);
      });
      // Node closes an idle kept-alive socket after 5 s by default. A client that sends on it
      // just then (a busy machine makes that likely) reads a reset instead of its answer, so an
      // idle socket stays open well past any pause between one page's requests.
      server.keepAliveTimeout = 65_000;
      return server;
    },
  });

  // Clients send Content-Type: application/json on every request, bodiless ones included.
  app.removeContentTypeParser("application/json");
  app.addContentTypeParser("application/json", { parseAs: "string" }, (request, body, done) => {
    const text = String(body);
    if (text.trim() === "") return done(null, undefined);
    try {
      done(null, JSON.parse(text));
    } catch {
      done(new HttpError(400, "Request body is not valid JSON", "INVALID_JSON"), undefined);
    }
  });

  installServerTiming(app);
  installErrorShape(app);
  if (options.testControls) {
    const replies = new ScriptedReplies();
    const delays = new ScriptedDelays();
    installScriptedReplies(app, replies, delays);
    await app.register(testControlRoutes({ tasks, replies, delays, log: log!, connections, shells, liveShells }), { prefix: TEST_PREFIX });
  }
  // A shared connection's recipient is held to their share's databases, collections and access.
  app.addHook("preHandler", async (request) => {
    const needs = needsOf(request);
    if (needs.length === 0) return;
    const scope = requestScope(request);
    for (const need of needs) {
      const limit = connections.limitOf(scope, need.connectionId);
      if (limit) check(limit, need);
    }
  });
  await app.register(healthRoutes);
  await app.register(taskRoutes(tasks), { prefix: API_PREFIX });
  await app.register(connectionRoutes(connections), { prefix: API_PREFIX });
  await app.register(databaseListRoutes(connections), { prefix: API_PREFIX });
  await app.register(collectionReadRoutes(connections), { prefix: API_PREFIX });
  await app.register(indexRoutes(connections), { prefix: API_PREFIX });
  await app.register(folderRoutes(folders, connections), { prefix: API_PREFIX });
  const clientOf = (scope: Parameters<ConnectionService["client"]>[0], id: string) => connections.client(scope, id);
  await app.register(databaseRoutes(clientOf, tasks), { prefix: API_PREFIX });
  await app.register(collectionActionRoutes(clientOf, tasks), { prefix: API_PREFIX });
  await app.register(reportRoutes(clientOf, tasks), { prefix: API_PREFIX });
  await app.register(shellRoutes(shells, history), { prefix: API_PREFIX });
  await app.register(settingsRoutes(shells), { prefix: API_PREFIX });
  await app.register(queryRunRoutes(connections, history), { prefix: API_PREFIX });
  await app.register(savedQueryRoutes(new SavedQueryService(store), history), { prefix: API_PREFIX });
  await app.register(schemaRoutes(connections), { prefix: API_PREFIX });
  await app.register(aiContextRoutes(connections), { prefix: API_PREFIX });
  await app.register(sqlRoutes(connections, history), { prefix: API_PREFIX });
  await app.register(documentRoutes(connections), { prefix: API_PREFIX });
  await app.register(teamConnectionRoutes(new TeamShares(connections)), { prefix: API_PREFIX });
  await app.register(importRoutes(connections, tasks), { prefix: API_PREFIX });
  await app.register(userRoutes(connections), { prefix: API_PREFIX });
  await app.register(exportRoutes(clientOf, shells, tasks), { prefix: API_PREFIX });
  await app.register(dataSourcePlanRoutes(clientOf, tasks, cloud, options.configDir), { prefix: API_PREFIX });

  app.addHook("onClose", () => {
    shells.disconnectAll();
    for (const shell of liveShells) shell.kill();
    return connections.closeAll();
  });
  await app.ready();
  const io = attachSockets(server, policy, secret, tasks, origins, liveShell(shells, liveShells));
  // The origin rule runs before routing, for the API and Socket.IO alike.
  guardServer(server, policy, log ? (req) => log.record(req) : undefined);
  return { app, io, server, tasks, store, connections, shells, liveShells };
}
