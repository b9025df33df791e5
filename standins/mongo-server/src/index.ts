// Starts the stand-in: catalog and users in memory, optionally loaded from and saved to a data directory.
import { AuthStore } from "./auth/users.js";
import type { ServerState } from "./commands/registry.js";
import { Catalog } from "./engine/catalog.js";
import { Cursors } from "./engine/cursors.js";
import { DEFAULT_MAX_TIME_MS } from "./engine/budget.js";
import { WireServer } from "./server.js";
import { DataDirectory } from "./storage/data_directory.js";
import { loadSample } from "./sample/generate.js";

export interface UserSeed {
  user: string;
  pwd: string;
  db?: string;
  roles?: (string | { role: string; db: string })[];
}

export interface MongoServerOptions {
  port?: number;
  dataDir?: string;
  sample?: boolean;
  users?: UserSeed[];
  /** PEM text of the server's certificate and key: the listener then takes TLS connections only. */
  tls?: { cert: string | Buffer; key: string | Buffer };
  /** The time limit of an operation that sets no maxTimeMS (60 s unless given). */
  defaultMaxTimeMS?: number;
}

export interface RunningMongoServer {
  port: number;
  uri: string;
  stop(): Promise<void>;
}

const CURSOR_SWEEP_MS = 60 * 1000;

export async function startMongoServer(options: MongoServerOptions = {}): Promise<RunningMongoServer> {
  const state: ServerState = { catalog: new Catalog(), cursors: new Cursors(), auth: new AuthStore(), startedAt: new Date(),
    defaultMaxTimeMS: options.defaultMaxTimeMS ?? DEFAULT_MAX_TIME_MS,
  };
  const storage = options.dataDir ? await DataDirectory.open(options.dataDir, state) : undefined;
  storage?.watch();
  if (options.sample && !state.catalog.database("shop")) loadSample(state.catalog);
  for (const seed of options.users ?? []) {
    const db = seed.db ?? "admin";
    if (state.auth.user(db, seed.user)) continue;
    const roles = (seed.roles ?? ["root"]).map((r) => (typeof r === "string" ? { role: r, db } : r));
    state.auth.createUser(db, seed.user, seed.pwd, roles);
  }
  if (options.sample) storage?.saveAll();
  const wire = new WireServer(state, options.tls ? { cert: options.tls.cert, key: options.tls.key } : undefined);
  let port: number;
  try {
    port = await wire.listen(options.port ?? 0);
  } catch (err) {
    await storage?.close();
    throw err;
  }
  const sweeper = setInterval(() => state.cursors.sweep(), CURSOR_SWEEP_MS);
  sweeper.unref();
  let stopped: Promise<void> | undefined;
  return {
    port,
    uri: `mongodb://127.0.0.1:${port}/`,
    stop: () => {
      stopped ??= (async () => {
        clearInterval(sweeper);
        await wire.close();
        await storage?.close();
      })();
      return stopped;
    },
  };
}
