import { createServer, type Server as HttpServer } from "node:http";
import Fastify, { type FastifyInstance } from "fastify";
import type { Server as SocketServer } from "socket.io";
import { APP_ORIGIN, REPORT_APP_ORIGIN, type Options } from "./config.js";
import { HttpError, installErrorShape } from "./errors.js";
import { OriginPolicy, guardServer } from "./origin.js";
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
import { reportRoutes } from "./routes/reports.js";
import { ScriptedDelays, ScriptedReplies, installScriptedReplies, testControlRoutes } from "./routes/test-controls.js";
import { ConnectionService } from "./connections/service.js";
import { SecretToolKeeper, type SecretKeeper } from "./connections/keyring.js";
import { FolderService } from "./folders.js";

export const API_PREFIX = "/api/v1";
export const TEST_PREFIX = "/__test";

export interface Backend {
  app: FastifyInstance;
  io: SocketServer;
  server: HttpServer;
  tasks: TaskQueue;
  store: ScopedStore;
  connections: ConnectionService;
}

export async function buildBackend(options: Options, keeper: SecretKeeper = new SecretToolKeeper()): Promise<Backend> {
  const origins = [APP_ORIGIN, REPORT_APP_ORIGIN, ...options.extraOrigins];
  const policy = new OriginPolicy(origins);
  const log = options.testControls ? new RequestLog() : null;
  const tasks = new TaskQueue();
  const store = new ScopedStore(options.configDir);
  const connections = new ConnectionService(store, keeper);
  const folders = new FolderService(store);

  let server!: HttpServer;
  const app = Fastify({
    logger: false,
    routerOptions: { ignoreTrailingSlash: true, maxParamLength: 1000 },
    serverFactory: (handler) => {
      server = createServer((req, res) => {
        if (!policy.answerCors(req, res)) handler(req, res);
      });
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
    await app.register(testControlRoutes({ tasks, replies, delays, log: log!, connections }), { prefix: TEST_PREFIX });
  }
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
  await app.register(shellRoutes(), { prefix: API_PREFIX });
  await app.register(queryRunRoutes(connections), { prefix: API_PREFIX });
  await app.register(schemaRoutes(connections), { prefix: API_PREFIX });

  app.addHook("onClose", () => connections.closeAll());
  await app.ready();
  const io = attachSockets(server, policy, tasks, origins);
  // The origin rule runs before routing, for the API and Socket.IO alike.
  guardServer(server, policy, log ? (req) => log.record(req) : undefined);
  return { app, io, server, tasks, store, connections };
}
