// The shell processes of every tab. Persistent mode keeps one process a tab for all its runs;
// without it each run gets its own process, kept only while its cursor still has pages.
import { randomUUID } from "node:crypto";
import { EJSON, type Document } from "bson";
import { badRequest, notFound } from "../errors.js";
import type { Scope } from "../identity.js";
import type { ConnectionService } from "../connections/service.js";
import { encodeDocuments } from "../document-format.js";
import { resolveMongosh, type ResolvedMongosh } from "./mongosh-binary.js";
import { shellAddress } from "./shell-address.js";
import { ShellSettingsFile } from "./shell-settings.js";
import { ShellRunner } from "./shell-runner.js";

export const INVALID_BASE64 = "The query is not valid Base64";
export const NO_MONGOSH = "MongoDB Shell (mongosh) was not found";
export const UNKNOWN_PAGINATION_KEY = "Unknown pagination key";
export const SCRIPTED_CONNECT_FAILURE = "Shell connection refused for this test";
/** What one run may hand back, in bytes of canonical Extended JSON; the rest is cut off. */
export const DEFAULT_CAPTURE_LIMIT = 16 * 1024 * 1024;
export const CAPTURE_CUT_OFF =
  "The shell result is larger than the shell keeps (16 MiB), so it cannot be exported whole. Export it with a find query instead.";

interface Session {
  runner: ShellRunner;
  database: string;
  key: string | null;
  docs: unknown[];
  bytes: number;
  truncated: boolean;
  more: boolean;
}

export interface ExecuteBody {
  database_name?: unknown;
  query?: unknown;
  skip?: unknown;
  limit?: unknown;
  pagination_key?: unknown;
  tab_id?: unknown;
}

/** Strict standard Base64 of UTF-8 text; anything else is refused, not guessed at. */
export function decodeScript(encoded: unknown): string {
  if (typeof encoded !== "string" || !/^[A-Za-z0-9+/]*={0,2}$/.test(encoded) || encoded.length % 4 !== 0) {
    throw badRequest(INVALID_BASE64, "INVALID_QUERY");
  }
  const bytes = Buffer.from(encoded, "base64");
  const text = new TextDecoder("utf-8", { fatal: false }).decode(bytes);
  if (bytes.toString("base64") !== encoded) throw badRequest(INVALID_BASE64, "INVALID_QUERY");
  return text;
}

const count = (value: unknown, fallback: number) =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 ? value : fallback;

export class ShellSessions {
  private readonly sessions = new Map<string, Session>();
  // The last complete result of each tab outlives its process, for exporting it.
  private readonly results = new Map<string, Pick<Session, "key" | "docs" | "truncated">>();
  readonly settings: ShellSettingsFile;
  captureLimit = DEFAULT_CAPTURE_LIMIT;
  failNextConnect = false;

  constructor(
    private readonly connections: ConnectionService,
    configDir: string,
    private readonly env: NodeJS.ProcessEnv = process.env,
  ) {
    this.settings = new ShellSettingsFile(configDir);
  }

  private key(scope: Scope, connectionId: string, tabId: string): string {
    return JSON.stringify([scope.uid, scope.orgId, connectionId, tabId]);
  }

  async binary(uid: string): Promise<ResolvedMongosh> {
    return resolveMongosh((await this.settings.read(uid)).customPath, this.env);
  }

  /** A fresh mongosh connected to the connection's database, or why there is none. */
  async startRunner(scope: Scope, connectionId: string, database: string): Promise<ShellRunner> {
    if (this.failNextConnect) {
      this.failNextConnect = false;
      throw badRequest(SCRIPTED_CONNECT_FAILURE);
    }
    const binary = await this.binary(scope.uid);
    if (!binary.effectivePath) throw badRequest(NO_MONGOSH, "MONGOSH_NOT_FOUND");
    const config = await this.connections.fullConfig(scope, connectionId);
    return new ShellRunner(binary.effectivePath, shellAddress(config), database || "test");
  }

  /** A process the live terminal drives; same binary and address rules. */
  async startLive(scope: Scope, connectionId: string, database: string) {
    const binary = await this.binary(scope.uid);
    if (!binary.effectivePath) throw badRequest(NO_MONGOSH, "MONGOSH_NOT_FOUND");
    const config = await this.connections.fullConfig(scope, connectionId);
    return { binary: binary.effectivePath, address: shellAddress(config), database: database || "test" };
  }

  status(scope: Scope, connectionId: string, tabId: string): { connected: boolean; health_status: string } {
    const session = this.sessions.get(this.key(scope, connectionId, tabId));
    if (!session) return { connected: false, health_status: "disconnected" };
    return session.runner.alive ? { connected: true, health_status: "healthy" } : { connected: true, health_status: "unhealthy" };
  }

  async connect(scope: Scope, connectionId: string, tabId: string, database = "test"): Promise<void> {
    this.end(this.key(scope, connectionId, tabId));
    const runner = await this.startRunner(scope, connectionId, database);
    this.sessions.set(this.key(scope, connectionId, tabId), this.fresh(runner, database));
  }

  private fresh(runner: ShellRunner, database: string): Session {
    return { runner, database, key: null, docs: [], bytes: 0, truncated: false, more: false };
  }

  private end(key: string): boolean {
    const session = this.sessions.get(key);
    if (!session) return false;
    session.runner.kill();
    this.sessions.delete(key);
    return true;
  }

  disconnect(scope: Scope, connectionId: string, tabId: string): boolean {
    this.results.delete(this.key(scope, connectionId, tabId));
    return this.end(this.key(scope, connectionId, tabId));
  }

  disconnectAll(scope?: Scope): number {
    let ended = 0;
    for (const key of [...this.sessions.keys()]) {
      const [uid, orgId] = JSON.parse(key) as [string, string | null];
      if (!scope || (uid === scope.uid && orgId === scope.orgId)) ended += Number(this.end(key));
    }
    return ended;
  }

  /** Ends every session of one user, in every organisation. */
  disconnectAllOf(uid: string): number {
    let ended = 0;
    for (const key of [...this.sessions.keys()]) {
      if ((JSON.parse(key) as [string])[0] === uid) ended += Number(this.end(key));
    }
    return ended;
  }

  pids(): number[] {
    return [...this.sessions.values()].map((session) => session.runner.process.pid).filter((pid): pid is number => pid !== undefined);
  }

  /** Appends a page's documents until the capture limit; past it the value counts as cut off. */
  private take(session: Session, docs: unknown[], more: boolean): void {
    for (const doc of docs) {
      const size = Buffer.byteLength(EJSON.stringify({ v: doc } as Document, { relaxed: false }));
      if (session.bytes + size > this.captureLimit) {
        session.truncated = true;
        session.more = false;
        return;
      }
      session.bytes += size;
      session.docs.push(doc);
    }
    session.more = more;
  }

  async execute(scope: Scope, connectionId: string, body: ExecuteBody) {
    const started = performance.now();
    const script = decodeScript(body.query);
    const tabId = typeof body.tab_id === "string" && body.tab_id !== "" ? body.tab_id : "default";
    const database = typeof body.database_name === "string" ? body.database_name : "test";
    const skip = count(body.skip, 0);
    const limit = Math.max(1, count(body.limit, 50));
    const key = this.key(scope, connectionId, tabId);
    const paginationKey = typeof body.pagination_key === "string" && body.pagination_key !== "" ? body.pagination_key : null;
    const persistent = (await this.settings.read(scope.uid)).persistentSessions;

    let session = this.sessions.get(key);
    let error: string | null = null;
    let switched: string | null = null;
    if (paginationKey !== null && session?.key === paginationKey) {
      const wanted = skip + limit - session.docs.length;
      if (wanted > 0 && session.more) {
        const outcome = await session.runner.page(wanted);
        if (outcome.ok) this.take(session, outcome.page.docs, outcome.page.more);
        else error = outcome.error;
      }
    } else {
      if (!session || !session.runner.alive || !persistent) {
        if (session) this.end(key);
        session = this.fresh(await this.startRunner(scope, connectionId, database), database);
        this.sessions.set(key, session);
      }
      Object.assign(session, { key: randomUUID(), docs: [], bytes: 0, truncated: false, more: false });
      // A session opened by connect (which names no database) or left elsewhere by an earlier
      // script runs this one in the database the request names: the switch goes first on the
      // script's own first line (so its line numbers stay), inside the same run.
      const inDatabase = session.database === database ? script : `db = db.getSiblingDB(${JSON.stringify(database)}); ${script}`;
      session.database = database;
      const outcome = await session.runner.run(inDatabase, skip + limit);
      if (outcome.ok) {
        const page = outcome.page;
        this.take(session, page.none ? page.output : page.docs, page.more);
        if (page.db) session.database = page.db;
        if (page.db && page.db !== database) switched = page.db;
      } else error = outcome.error;
    }
    if (error === null) this.results.set(key, { key: session.key, docs: session.docs, truncated: session.truncated });
    else this.results.delete(key);
    // Without persistence a process lives only while its value has more to read.
    if (!persistent && (error !== null || !session.more)) this.end(key);
    // seconds, as every other route answers and the result viewer prints
    const execution_time = (performance.now() - started) / 1000;
    if (error !== null) {
      return { success: false, result: { data: [], _metadata: { hasNext: false, tab_id: tabId } }, error, execution_time };
    }
    const rows = session.docs.slice(skip, skip + limit);
    const encoded = encodeDocuments(rows as Document[]);
    const hasNext = session.docs.length > skip + limit || session.more;
    return {
      success: true,
      result: {
        data: encoded.documents,
        _metadata: {
          hasNext,
          nextSkip: skip + rows.length,
          pagination_key: session.key,
          total_count: session.docs.length,
          total_count_is_exact: !session.more,
          truncated: session.truncated,
          clipboard_data: encoded.clipboard_data,
          result_types: encoded.result_types,
          result_type_schemas: encoded.result_type_schemas,
          tab_id: tabId,
          switched_database: switched,
        },
      },
      error: null,
      execution_time,
    };
  }

  async count(scope: Scope, connectionId: string, tabId: string, paginationKey: string): Promise<{ count: number }> {
    const session = this.sessions.get(this.key(scope, connectionId, tabId));
    if (!session || session.key !== paginationKey) throw notFound(UNKNOWN_PAGINATION_KEY);
    if (!session.more) return { count: session.docs.length };
    const rest = await session.runner.remaining();
    return { count: session.docs.length + (rest ?? 0) };
  }

  /** Every document of a tab's result, the pages not read yet included; unknown or cut-off results fail. */
  async capturedDocuments(scope: Scope, connectionId: string, tabId: string, paginationKey: string): Promise<Document[]> {
    const key = this.key(scope, connectionId, tabId);
    const session = this.sessions.get(key);
    if (session && session.key === paginationKey) {
      while (session.more && !session.truncated) {
        const outcome = await session.runner.page(1000);
        if (!outcome.ok) throw badRequest(outcome.error);
        this.take(session, outcome.page.docs, outcome.page.more);
      }
      if (session.truncated) throw badRequest(CAPTURE_CUT_OFF);
      return session.docs as Document[];
    }
    const kept = this.results.get(key);
    if (!kept || kept.key !== paginationKey) throw notFound(UNKNOWN_PAGINATION_KEY);
    if (kept.truncated) throw badRequest(CAPTURE_CUT_OFF);
    return kept.docs as Document[];
  }
}
