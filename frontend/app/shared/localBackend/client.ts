// The front-end's one road to the local backend's HTTP API: finds the port
// through the native side, builds every request with the standard headers,
// maps every failure to MongoServiceError, renews the cloud session once on
// an expired token and forgets the port when the backend stops answering.
import {
  appVersion,
  BACKEND_STARTING,
  errorText,
  getBackendSecret as nativeGetBackendSecret,
  getPort as nativeGetPort,
  isDesktopApp,
} from "../native/index.ts";
import { cloudSession, getSelectedOrganization, storedUserId } from "./cloudSession.ts";
import { BACKEND_API_PREFIX, BACKEND_ENDPOINTS, query, segments } from "./endpoints.ts";
import {
  ABORTED_CODE,
  BACKEND_NOT_AVAILABLE,
  BACKEND_SECRET_HEADER,
  BACKEND_SECRET_REQUIRED_CODE,
  BACKEND_SLOW_TO_START,
  DEFAULT_FALLBACK,
  errorMessageOf,
  INVALID_DATABASE_NAME,
  isBackendUnreachableError,
  MISSING_USER_CONTEXT,
  MongoServiceError,
  REQUEST_CANCELLED,
  SESSION_EXPIRED,
  SESSION_REPLACED_CODE,
  SESSION_REPLACED_MESSAGE,
} from "./errors.ts";
import { activeProfiler, type TransportProfiler } from "./transportProfiler.ts";

export const DESKTOP_CLIENT_TYPE = "desktop";
export const BROWSER_CLIENT_TYPE = "browser";
export const PORT_RETRY_DELAY_MS = 500;
export const PORT_ATTEMPTS = 30;

export type ClientType = typeof DESKTOP_CLIENT_TYPE | typeof BROWSER_CLIENT_TYPE;

export type JsonBody = Record<string, unknown> | unknown[];

export interface RequestOptions {
  method?: string;
  body?: BodyInit | null;
  headers?: Record<string, string>;
  /** The request outlives the page (sent at unload). */
  keepalive?: boolean;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function isFormData(body: unknown): boolean {
  return typeof FormData !== "undefined" && body instanceof FormData;
}

function detailObject(body: unknown): Record<string, unknown> | null {
  if (body === null || typeof body !== "object") return null;
  const detail = (body as { detail?: unknown }).detail;
  return detail !== null && typeof detail === "object" && !Array.isArray(detail) ? (detail as Record<string, unknown>) : null;
}

function textField(source: unknown, name: string): string | undefined {
  if (source === null || typeof source !== "object") return undefined;
  const value = (source as Record<string, unknown>)[name];
  return typeof value === "string" ? value : undefined;
}

/** The code of a failure body: inside `detail` when that is an object, else at the top level. */
export function failureCode(body: unknown): string | undefined {
  const detail = detailObject(body);
  return detail ? textField(detail, "code") : textField(body, "code");
}

/** The backend's own message of a failure body, else the fallback. */
export function failureMessage(body: unknown, fallback: string): string {
  return (
    textField(body, "detail") ?? textField(detailObject(body), "message") ?? textField(body, "message") ?? fallback
  );
}

async function readJson(response: Response): Promise<unknown> {
  const raw = await response.text();
  if (!raw) return null;
  try {
    return JSON.parse(raw);
  } catch {
    return null;
  }
}

function appMode(): "local" | "cloud" {
  return isDesktopApp() ? "local" : "cloud";
}

// "." and ".." cannot stand as a path segment: they travel as a query parameter.
function documentPath(base: string, id: string, suffix: "" | "/field", forEditing = false): string {
  if (id === "." || id === "..") {
    return `${base}/__id__${suffix}${query({ document_id: id, for_editing: forEditing ? "true" : undefined })}`;
  }
  return `${base}${segments(id)}${suffix}${forEditing ? "?for_editing=true" : ""}`;
}

const DATABASE_NAME_RULE = /^[A-Za-z0-9][A-Za-z0-9_]*$/;

export class MongoServiceClient {
  private port: number | null = null;
  private portRequest: Promise<number | null> | null = null;
  private secret: string | null = null;
  private secretRequest: Promise<string | null> | null = null;
  private clientType: ClientType | null = null;
  private clientTypeRequest: Promise<ClientType> | null = null;
  private renewal: Promise<string> | null = null;

  // --- port and base address

  // Each started backend has its own launch secret: whatever says the port is new or gone says
  // the secret is too, and the next request asks the native side for the current one.
  setPort(port: number): void {
    this.port = port;
    this.clearSecret();
  }

  clearPort(): void {
    this.port = null;
    this.clearSecret();
  }

  private clearSecret(): void {
    this.secret = null;
    this.secretRequest = null;
  }

  /** The running backend's launch secret (desktop only); null when the native side has none to give. */
  getBackendSecret(): Promise<string | null> {
    if (!isDesktopApp()) return Promise.resolve(null);
    if (this.secret !== null) return Promise.resolve(this.secret);
    // concurrent callers share one native call
    if (this.secretRequest) return this.secretRequest;
    const request: Promise<string | null> = nativeGetBackendSecret().then(
      (secret) => (typeof secret === "string" && secret ? secret : null),
      // Sent without it, the request meets the backend's refusal, which says what happened.
      () => null,
    ).then((secret) => {
      // an answer that a port change overtook belongs to the process before
      if (this.secretRequest === request) {
        this.secretRequest = null;
        this.secret = secret;
      }
      return secret;
    });
    this.secretRequest = request;
    return request;
  }

  /** The cached port, without asking anyone. */
  cachedPort(): number | null {
    return this.port;
  }

  getPort(): Promise<number | null> {
    if (!isDesktopApp()) return Promise.resolve(null);
    if (this.port !== null) return Promise.resolve(this.port);
    // concurrent callers share one native call
    this.portRequest ??= this.askPort().finally(() => {
      this.portRequest = null;
    });
    return this.portRequest;
  }

  private async askPort(): Promise<number> {
    for (let attempt = 1; ; attempt += 1) {
      try {
        const port = await nativeGetPort();
        this.port = port;
        return port;
      } catch (error) {
        if (!errorText(error).includes(BACKEND_STARTING)) throw error;
        if (attempt >= PORT_ATTEMPTS) throw new Error(BACKEND_SLOW_TO_START, { cause: error });
      }
      await sleep(PORT_RETRY_DELAY_MS);
      if (this.port !== null) return this.port;
    }
  }

  async getBackendBaseUrl(): Promise<string | null> {
    if (!isDesktopApp()) return null;
    const port = await this.getPort();
    return port === null ? null : `http://127.0.0.1:${port}`;
  }

  getClientType(): Promise<ClientType> {
    if (this.clientType) return Promise.resolve(this.clientType);
    this.clientTypeRequest ??= appVersion().then(
      () => DESKTOP_CLIENT_TYPE,
      () => BROWSER_CLIENT_TYPE,
    );
    return this.clientTypeRequest.then((type) => (this.clientType = type));
  }

  // --- the one request routine

  makeRequest<T = unknown>(
    path: string,
    options: RequestOptions = {},
    fallback: string = DEFAULT_FALLBACK,
    signal?: AbortSignal,
    traceId?: string,
  ): Promise<T> {
    return this.send<T>(path, options, fallback, signal, traceId, null, false);
  }

  private renewSession(): Promise<string> {
    this.renewal ??= Promise.resolve()
      .then(() => cloudSession().refreshSession())
      .finally(() => {
        this.renewal = null;
      });
    return this.renewal;
  }

  private async send<T>(
    path: string,
    options: RequestOptions,
    fallback: string,
    signal: AbortSignal | undefined,
    traceId: string | undefined,
    retryToken: string | null,
    secretRetried: boolean,
  ): Promise<T> {
    const profiler = traceId ? activeProfiler() : null;
    const stage = (name: string) => (profiler && traceId ? profiler.start(traceId, name) : null);
    const done = (span: ReturnType<typeof stage>, metadata?: Record<string, unknown>) => {
      if (span && profiler) profiler.end(span, metadata);
    };

    const prepare = stage("transport.prepare");
    const resolving = stage("transport.resolve_backend_and_port_ipc");
    const base =
      isDesktopApp() && this.port !== null ? `http://127.0.0.1:${this.port}` : await this.getBackendBaseUrl();
    done(resolving);
    if (!base) throw new MongoServiceError(BACKEND_NOT_AVAILABLE, 503);
    const url = base + BACKEND_API_PREFIX + path;

    const userId = storedUserId();
    if (!userId) throw new MongoServiceError(MISSING_USER_CONTEXT, 401);
    const session = cloudSession();
    const token = session.getAccessToken();
    const org = getSelectedOrganization();

    const secret = await this.getBackendSecret();

    const headers: Record<string, string> = { Accept: "application/json", uid: userId };
    if (!isFormData(options.body)) {
      headers["Content-Type"] = "application/json";
      const typing = stage("transport.client_type_ipc");
      headers["X-Client-Type"] = await this.getClientType();
      done(typing);
    }
    if (token) headers.Authorization = `Bearer ${token}`;
    if (org && typeof org.orgId === "string" && org.orgId) headers["x-organization-id"] = org.orgId;
    Object.assign(headers, options.headers ?? {});
    if (traceId) headers["X-Tarnwick-Profile"] = traceId;
    if (retryToken !== null) headers.Authorization = `Bearer ${retryToken}`;
    if (secret !== null) headers[BACKEND_SECRET_HEADER] = secret;
    done(prepare);

    let response: Response;
    let body: unknown;
    try {
      const fetching = stage("transport.fetch_to_headers");
      response = await fetch(url, {
        method: options.method ?? "GET",
        body: options.body ?? null,
        headers,
        cache: "no-cache",
        ...(options.keepalive ? { keepalive: true } : {}),
        ...(signal ? { signal } : {}),
      });
      done(fetching, { status: response.status });
      const reading = stage("transport.body_read_and_json_decode");
      body = await readJson(response);
      done(reading, { contentLength: response.headers.get("content-length") });
    } catch (error) {
      if (signal?.aborted) throw new MongoServiceError(REQUEST_CANCELLED, 0, ABORTED_CODE);
      if (isBackendUnreachableError(error)) this.clearPort();
      throw new MongoServiceError(errorMessageOf(error) || fallback);
    }

    if (profiler && traceId) {
      const timing = response.headers.get("server-timing");
      if (timing) profiler.serverTiming(traceId, timing);
      const logging = stage("transport.response_console_log");
      done(logging);
      if (response.ok && body !== null && typeof body === "object") profiler.attach(body, traceId);
    }

    if (response.ok) return body as T;

    const code = failureCode(body);
    if (response.status === 401 && code === BACKEND_SECRET_REQUIRED_CODE) {
      // A restarted backend on the same port has a new secret: ask for it once and send again.
      // This refusal says nothing of the cloud session, which stays as it is.
      this.clearSecret();
      if (!secretRetried) return this.send<T>(path, options, fallback, signal, traceId, retryToken, true);
      throw new MongoServiceError(failureMessage(body, fallback), 401, code);
    }
    if (response.status === 401 && code === SESSION_REPLACED_CODE) {
      await session.forceSignOutReplaced();
      throw new MongoServiceError(textField(body, "error") ?? SESSION_REPLACED_MESSAGE, 401, SESSION_REPLACED_CODE);
    }
    if (response.status === 401 && retryToken === null) {
      let renewed: string;
      try {
        renewed = await this.renewSession();
      } catch {
        throw new MongoServiceError(SESSION_EXPIRED, 401);
      }
      return this.send<T>(path, options, fallback, signal, traceId, renewed, secretRetried);
    }
    throw new MongoServiceError(failureMessage(body, fallback), response.status, code);
  }

  private json<T>(
    method: string,
    path: string,
    body: unknown,
    fallback: string,
    signal?: AbortSignal,
    traceId?: string,
  ): Promise<T> {
    const options: RequestOptions = { method };
    if (body !== undefined) {
      const encode = () => JSON.stringify(body);
      const profiler = traceId ? activeProfiler() : null;
      options.body = profiler && traceId ? timed(profiler, traceId, "transport.request_json_encode", encode) : encode();
    }
    return this.makeRequest<T>(path, options, fallback, signal, traceId);
  }

  private get<T>(path: string, fallback: string, signal?: AbortSignal): Promise<T> {
    return this.makeRequest<T>(path, { method: "GET" }, fallback, signal);
  }

  /** Runs the request; when the backend has forgotten the connection, opens it once and runs it again. */
  async withReinit<T>(connectionId: string, request: () => Promise<T>): Promise<T> {
    try {
      return await request();
    } catch (error) {
      const message = errorMessageOf(error).toLowerCase();
      if (!message.includes("connection not found") && !message.includes("404") && !message.includes("not found")) {
        throw error;
      }
      await this.initializeConnection(connectionId);
      return request();
    }
  }

  // --- connections

  getConnections<T = unknown[]>(): Promise<T> {
    return this.get(`${BACKEND_ENDPOINTS.CONNECTIONS}/`, "Failed to fetch connections");
  }

  createConnection<T = unknown>(connection: JsonBody, storageType: string = appMode()): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.CONNECTIONS}/${query({ storage_type: storageType })}`,
      connection,
      "Failed to create connection",
    );
  }

  deleteConnection<T = unknown>(connectionId: string): Promise<T> {
    return this.json("DELETE", `${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId)}`, undefined, "Failed to delete connection");
  }

  async closeConnection(connectionId: string): Promise<boolean> {
    const reply = await this.json<{ status?: unknown } | null>(
      "POST",
      `${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId, "close")}`,
      undefined,
      "Failed to close connection",
    );
    return reply?.status === "success";
  }

  async testConnection(connection: JsonBody): Promise<boolean> {
    const reply = await this.json<{ status?: unknown } | null>(
      "POST",
      `${BACKEND_ENDPOINTS.CONNECTIONS}/test`,
      connection,
      "Connection test failed",
    );
    return reply?.status === "success";
  }

  getConnectionConfig<T = Record<string, unknown>>(connectionId: string): Promise<T> {
    return this.get(`${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId, "config")}`, "Failed to get connection configuration");
  }

  updateConnectionConfig<T = unknown>(connectionId: string, connection: JsonBody): Promise<T> {
    return this.json(
      "PATCH",
      `${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId, "config")}`,
      connection,
      "Failed to update connection configuration",
    );
  }

  updateConnectionFolder<T = unknown>(connectionId: string, folderId: string | null): Promise<T> {
    return this.json(
      "PATCH",
      `${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId, "folder")}`,
      { folder_id: folderId },
      "Failed to update connection folder",
    );
  }

  initializeConnection<T = { is_connected?: boolean }>(connectionId: string): Promise<T> {
    return this.get(`${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId)}`, "Failed to initialize connection");
  }

  /** GET "/ai-context/{kind}" with parameters that may repeat (intents, collections). */
  getAiContext<T = unknown>(kind: "find" | "aggregation", params: URLSearchParams, fallback: string): Promise<T> {
    return this.get(`/ai-context/${kind}?${params.toString()}`, fallback);
  }

  generateDatabaseSchema<T = unknown>(connectionId: string, database: string, sampleSize = 100, forceRefresh = false): Promise<T> {
    return this.get(
      `${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId, "schema_generator", database)}` +
        query({ sample_size: sampleSize, force_refresh: forceRefresh ? "true" : undefined }),
      "Failed to generate database schema",
    );
  }

  // --- databases

  listDatabases<T = unknown>(connectionId: string): Promise<T> {
    return this.withReinit(connectionId, () =>
      this.get<T>(`/databases${segments(connectionId, "list")}`, "Failed to fetch databases"),
    );
  }

  async createDatabase<T = unknown>(connectionId: string, database: string, withDummyCollection = true): Promise<T> {
    if (!DATABASE_NAME_RULE.test(database)) throw new MongoServiceError(INVALID_DATABASE_NAME, 400);
    return this.json(
      "POST",
      `/databases${segments(connectionId, database)}${query({ with_dummy_collection: withDummyCollection ? "true" : "false" })}`,
      undefined,
      "Failed to create database",
    );
  }

  dropDatabase<T = unknown>(connectionId: string, database: string): Promise<T> {
    return this.json("DELETE", `/databases${segments(connectionId, database)}`, undefined, "Failed to drop database");
  }

  executeDatabaseCopy<T = unknown>(copy: JsonBody): Promise<T> {
    return this.json("POST", "/databases/copy", copy, "Failed to execute database copy");
  }

  // --- collections

  listCollections<T = unknown>(connectionId: string, database: string): Promise<T> {
    return this.withReinit(connectionId, () =>
      this.get<T>(`${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, "list")}`, "Failed to fetch collections"),
    );
  }

  createCollection<T = unknown>(connectionId: string, database: string, collection: string, options?: JsonBody): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection)}`,
      options,
      "Failed to create collection",
    );
  }

  renameCollection<T = unknown>(connectionId: string, database: string, collection: string, newName: string): Promise<T> {
    return this.json(
      "PUT",
      `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "rename")}`,
      { new_name: newName },
      "Failed to rename collection",
    );
  }

  dropCollection<T = unknown>(connectionId: string, database: string, collection: string): Promise<T> {
    return this.json(
      "DELETE",
      `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection)}`,
      undefined,
      "Failed to drop collection",
    );
  }

  clearCollection<T = unknown>(connectionId: string, database: string, collection: string): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "clear")}`,
      undefined,
      "Failed to clear collection",
    );
  }

  getDetailedCollectionStats<T = unknown>(connectionId: string, database: string, collection: string): Promise<T> {
    return this.get(
      `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "details")}`,
      "Failed to fetch detailed collection stats",
    );
  }

  bulkDropCollections<T = unknown>(connectionId: string, database: string, collections: string[]): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, "actions", "drop-multiple")}`,
      { collections },
      "Failed to drop collections",
    );
  }

  validateBulkCollectionCopy<T = unknown>(copy: JsonBody): Promise<T> {
    return this.json("POST", `${BACKEND_ENDPOINTS.COLLECTIONS}/bulk-copy/validate`, copy, "Failed to validate bulk collection copy");
  }

  executeBulkCollectionCopy<T = unknown>(copy: JsonBody): Promise<T> {
    return this.json("POST", `${BACKEND_ENDPOINTS.COLLECTIONS}/bulk-copy/execute`, copy, "Failed to execute bulk collection copy");
  }

  // --- documents

  private documentBase(connectionId: string, database: string, collection: string): string {
    return `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "document")}`;
  }

  getDocumentById<T = unknown>(connectionId: string, database: string, collection: string, id: string): Promise<T> {
    return this.get(documentPath(this.documentBase(connectionId, database, collection), id, "", true), "Failed to fetch document");
  }

  editDocument<T = unknown>(connectionId: string, database: string, collection: string, id: string, document: JsonBody): Promise<T> {
    return this.json(
      "PUT",
      documentPath(this.documentBase(connectionId, database, collection), id, ""),
      document,
      "Failed to update document",
    );
  }

  addDocument<T = unknown>(connectionId: string, database: string, collection: string, document: JsonBody): Promise<T> {
    return this.json("POST", this.documentBase(connectionId, database, collection), document, "Failed to add document");
  }

  deleteDocument<T = unknown>(connectionId: string, database: string, collection: string, id: string): Promise<T> {
    return this.json(
      "DELETE",
      documentPath(this.documentBase(connectionId, database, collection), id, ""),
      undefined,
      "Failed to delete document",
    );
  }

  updateDocumentField<T = unknown>(
    connectionId: string,
    database: string,
    collection: string,
    id: string,
    change: JsonBody,
  ): Promise<T> {
    return this.json(
      "PATCH",
      documentPath(this.documentBase(connectionId, database, collection), id, "/field"),
      change,
      "Failed to update document field",
    );
  }

  batchDeleteDocuments<T = unknown>(connectionId: string, database: string, collection: string, documentIds: unknown[]): Promise<T> {
    return this.json(
      "DELETE",
      `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "documents")}`,
      { document_ids: documentIds },
      "Failed to delete documents",
    );
  }

  batchUpdateDocuments<T = unknown>(connectionId: string, database: string, collection: string, updates: unknown[]): Promise<T> {
    return this.json(
      "PATCH",
      `${BACKEND_ENDPOINTS.COLLECTIONS}${segments(connectionId, database, collection, "documents")}?use_structured_types=true`,
      { updates },
      "Failed to update documents",
    );
  }

  // --- queries

  getCollectionFields<T = unknown>(connectionId: string, database: string, collection: string, sampleSize = 100): Promise<T> {
    return this.withReinit(connectionId, () =>
      this.get<T>(
        `${BACKEND_ENDPOINTS.MONGO}${segments("fetch-schema", connectionId, database, collection)}${query({ sample_size: sampleSize })}`,
        "Failed to fetch collection fields",
      ),
    );
  }

  executeQuery<T = unknown[]>(
    connectionId: string,
    request: Record<string, unknown>,
    options: { includeTotal?: boolean; signal?: AbortSignal } = {},
  ): Promise<T> {
    const traceId = tabTrace(request.tabId);
    return this.withReinit(connectionId, () =>
      this.json<T>(
        "POST",
        `${BACKEND_ENDPOINTS.MONGO}${segments("execute", connectionId)}${options.includeTotal ? "?include_total=true" : ""}`,
        request,
        "Failed to execute query",
        options.signal,
        traceId,
      ),
    );
  }

  createView<T = unknown>(
    connectionId: string,
    view: { database: string; collection: string; view_name: string; pipeline: unknown[] },
  ): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.MONGO}${segments("execute", connectionId)}`,
      { operation: "CREATE_VIEW", ...view },
      "Failed to create view",
    );
  }

  async getQueryCount(connectionId: string, count: JsonBody): Promise<number> {
    const reply = await this.json<{ count?: number } | null>(
      "POST",
      `${BACKEND_ENDPOINTS.MONGO}${segments("count", connectionId)}`,
      count,
      "Failed to get document count",
    );
    return reply?.count as number;
  }

  // --- shell settings (this computer's mongosh and shell processes)

  getShellSettings<T = unknown>(fallback: string): Promise<T> {
    return this.get("/settings/", fallback);
  }

  putMongoshPath<T = unknown>(path: string | null, fallback: string): Promise<T> {
    return this.json("PUT", "/settings/mongosh-path", { path }, fallback);
  }

  postPersistentShellMode(enabled: boolean, fallback: string): Promise<unknown> {
    return this.json("POST", "/admin/shell/settings/persistent-mode", { enabled }, fallback);
  }

  // --- exports and tasks

  getExportPlan<T = unknown>(connectionId: string, plan: JsonBody): Promise<T> {
    return this.json("POST", `/export-plan/get-export-plan${query({ connection_id: connectionId })}`, plan, "Failed to get export plan");
  }

  startExport<T = { task_id: string; queue_position?: number; total_documents?: number }>(exportRequest: JsonBody): Promise<T> {
    return this.json("POST", `${BACKEND_ENDPOINTS.EXPORTS}/export`, exportRequest, "Failed to start export");
  }

  exportToCollection<T = { task_id: string; queue_position?: number; total_documents?: number }>(exportRequest: JsonBody): Promise<T> {
    return this.json("POST", `${BACKEND_ENDPOINTS.EXPORTS}/export-to-collection`, exportRequest, "Failed to start export to collection");
  }

  abortTask<T = unknown>(taskId: string): Promise<T> {
    return this.json("POST", `${BACKEND_ENDPOINTS.TASKS}${segments("abort-task", taskId)}`, undefined, "Failed to abort task");
  }

  getTaskStatus<T = Record<string, unknown>>(taskId: string): Promise<T> {
    return this.get(`${BACKEND_ENDPOINTS.TASKS}${segments("status", taskId)}`, "Failed to fetch task status");
  }

  // --- shell

  executeShell<T = unknown>(connectionId: string, request: Record<string, unknown>, signal?: AbortSignal): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.SHELL}${segments(connectionId, "execute-shell")}`,
      request,
      "Failed to execute shell query",
      signal,
      tabTrace(request.tab_id),
    );
  }

  async getShellCount(connectionId: string, paginationKey: string, tabId?: string): Promise<number> {
    const reply = await this.get<{ count?: number } | null>(
      `${BACKEND_ENDPOINTS.SHELL}${segments(connectionId, "shell-count")}${query({ pagination_key: paginationKey, tab_id: tabId })}`,
      "Failed to get shell document count",
    );
    return reply?.count as number;
  }

  private shellSession<T>(
    method: string,
    connectionId: string,
    tabId: string,
    status: boolean,
    fallback: string,
    keepalive = false,
  ): Promise<T> {
    const path = status ? segments(connectionId, "connect", "status") : segments(connectionId, "connect");
    const url = `${BACKEND_ENDPOINTS.SHELL}${path}${query({ tab_id: tabId })}`;
    if (keepalive) return this.makeRequest<T>(url, { method, keepalive }, fallback);
    return this.json(method, url, undefined, fallback);
  }

  establishShellConnection<T = unknown>(connectionId: string, tabId: string): Promise<T> {
    return this.shellSession("POST", connectionId, tabId, false, "Failed to establish shell connection");
  }

  getShellConnectionStatus<T = unknown>(connectionId: string, tabId: string): Promise<T> {
    return this.shellSession("GET", connectionId, tabId, true, "Failed to get shell connection status");
  }

  /** With `keepalive` the request survives the page's unload. */
  disconnectShellConnection<T = unknown>(connectionId: string, tabId: string, keepalive = false): Promise<T> {
    return this.shellSession("DELETE", connectionId, tabId, false, "Failed to disconnect shell connection", keepalive);
  }

  disconnectAllShellConnections<T = unknown>(): Promise<T> {
    return this.json("DELETE", `${BACKEND_ENDPOINTS.SHELL}/connections/all`, undefined, "Failed to disconnect all shell connections");
  }

  generateShellExportPlan<T = unknown>(paginationKey: string, tabId?: string, connectionId?: string): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.SHELL_EXPORT}/generate-export-plan` +
        query({ pagination_key: paginationKey, tab_id: tabId, connection_id: connectionId }),
      undefined,
      "Failed to generate shell export plan",
    );
  }

  startShellExport<T = unknown>(exportRequest: JsonBody): Promise<T> {
    return this.json("POST", `${BACKEND_ENDPOINTS.SHELL_EXPORT}/export`, exportRequest, "Failed to start shell export");
  }

  // --- import

  private upload<T>(path: string, file: Blob, config: Record<string, unknown>, fallback: string): Promise<T> {
    const form = new FormData();
    form.append("file", file);
    form.append("config", JSON.stringify(config));
    return this.makeRequest<T>(path, { method: "POST", body: form }, fallback);
  }

  generateImportPlan<T = unknown>(
    connectionId: string,
    database: string,
    file: Blob,
    config: {
      file_format: string;
      collection_name: string;
      delimiter?: string;
      import_mode?: string;
      json_type?: string;
    },
  ): Promise<T> {
    return this.upload(
      `${BACKEND_ENDPOINTS.DATA}${segments(connectionId, database, "import-plan")}`,
      file,
      config,
      "Failed to generate import plan",
    );
  }

  startImport<T = unknown>(
    connectionId: string,
    database: string,
    file: Blob,
    config: {
      file_format: string;
      collection_name: string;
      import_mode?: string;
      field_renames?: Record<string, string>;
      type_conversions?: Record<string, string>;
      delimiter?: string;
      batch_size?: number;
      ignore_errors?: boolean;
      json_type?: string;
    },
  ): Promise<T> {
    return this.upload(`${BACKEND_ENDPOINTS.DATA}${segments(connectionId, database, "import")}`, file, config, "Failed to start import");
  }

  cancelImport<T = unknown>(connectionId: string, taskId: string): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.DATA}${segments(connectionId, "import", taskId, "cancel")}`,
      undefined,
      "Failed to cancel import",
    );
  }

  // --- query history

  getQueryHistory<T = unknown[]>(
    connectionId: string,
    page: { skip?: number; limit?: number; type?: string } = {},
    signal?: AbortSignal,
  ): Promise<T> {
    return this.get(
      `${BACKEND_ENDPOINTS.QUERY_HISTORY}/${query({ connection_id: connectionId, skip: page.skip, limit: page.limit, type: page.type })}`,
      "Failed to fetch query history",
      signal,
    );
  }

  deleteQueryHistory<T = unknown>(connectionId: string): Promise<T> {
    return this.json("DELETE", `${BACKEND_ENDPOINTS.QUERY_HISTORY}${segments("clear", connectionId)}`, undefined, "Failed to delete query history");
  }

  removeQuery<T = unknown>(id: string): Promise<T> {
    return this.json("DELETE", `${BACKEND_ENDPOINTS.QUERY_HISTORY}${segments(id)}`, undefined, "Failed to delete single query");
  }

  // --- connection folders

  getFolders<T = unknown[]>(): Promise<T> {
    return this.get(`${BACKEND_ENDPOINTS.FOLDERS}/`, "Failed to fetch folders");
  }

  createFolder<T = unknown>(name: string): Promise<T> {
    return this.dataOf("POST", `${BACKEND_ENDPOINTS.FOLDERS}/`, { name }, "Failed to create folder");
  }

  updateFolder<T = unknown>(folderId: string, name: string): Promise<T> {
    return this.dataOf("PUT", `${BACKEND_ENDPOINTS.FOLDERS}${segments(folderId)}`, { name }, "Failed to update folder");
  }

  deleteFolder<T = unknown>(folderId: string): Promise<T> {
    return this.json("DELETE", `${BACKEND_ENDPOINTS.FOLDERS}${segments(folderId)}`, undefined, "Failed to delete folder");
  }

  // --- indexes

  listIndexes<T = unknown[]>(connectionId: string, database: string, collection: string): Promise<T> {
    return this.get(`${BACKEND_ENDPOINTS.INDEXES}${segments(connectionId, database, collection, "indexes")}`, "Failed to fetch indexes");
  }

  listIndexStats<T = unknown[]>(connectionId: string, database: string, collection: string, includeUsage = true): Promise<T> {
    return this.get(
      `${BACKEND_ENDPOINTS.INDEXES}${segments(connectionId, database, collection, "indexes", "stats")}` +
        query({ include_usage: includeUsage ? "true" : undefined }),
      "Failed to fetch index statistics",
    );
  }

  createIndex<T = unknown>(connectionId: string, database: string, collection: string, spec: JsonBody): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.INDEXES}${segments(connectionId, database, collection, "indexes")}`,
      spec,
      "Failed to create index",
    );
  }

  // The name is one encoded segment: a custom name holding "/", "#", "?" or "%" must not reach
  // another route or another index.
  dropIndex<T = unknown>(connectionId: string, database: string, collection: string, name: string): Promise<T> {
    return this.json(
      "DELETE",
      `${BACKEND_ENDPOINTS.INDEXES}${segments(connectionId, database, collection, "indexes", name)}`,
      undefined,
      "Failed to drop index",
    );
  }

  // --- team connections

  getTeamConnectionDetails<T = unknown>(connectionId: string, dbname?: string): Promise<T> {
    return this.get(
      `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}${segments(connectionId)}${query({ dbname })}`,
      "Failed to fetch team connection details",
    );
  }

  async getDatabaseList<T = unknown>(connectionId: string): Promise<T> {
    const reply = await this.get<{ data?: T } | null>(
      `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}${segments(connectionId, "databases")}`,
      "Failed to fetch database list",
    );
    return reply?.data as T;
  }

  async getRoleList<T = unknown>(connectionId: string, dbname: string): Promise<T> {
    const reply = await this.get<{ data?: T } | null>(
      `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}${segments(connectionId, "roles")}${query({ dbname })}`,
      "Failed to fetch database list",
    );
    return reply?.data as T;
  }

  private async dataOf<T>(method: string, path: string, body: unknown, fallback: string): Promise<T> {
    const reply = await this.json<{ data?: T } | null>(method, path, body, fallback);
    return reply?.data as T;
  }

  createTeamShares<T = unknown>(share: JsonBody): Promise<T> {
    return this.dataOf("POST", `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}/share`, share, "Failed to share connection");
  }

  updateTeamShare<T = unknown>(share: JsonBody): Promise<T> {
    return this.dataOf("PUT", `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}/share`, share, "Failed to update shared access");
  }

  deleteTeamShare<T = unknown>(id: string): Promise<T> {
    return this.dataOf("DELETE", `${BACKEND_ENDPOINTS.TEAM_CONNECTIONS}${segments("share", id)}`, undefined, "Failed to remove shared access");
  }

  // --- reports and data sources

  generateReport<T = unknown>(connectionId: string, plan: JsonBody): Promise<T> {
    return this.json("POST", `${BACKEND_ENDPOINTS.REPORTS}${segments(connectionId, "generate")}`, plan, "Failed to generate report");
  }

  analyzeQueryForDataSource<T = unknown>(connectionId: string, queryRequest: JsonBody): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.DATA_SOURCES}${segments(connectionId, "analyze")}`,
      queryRequest,
      "Failed to analyze query for data source",
    );
  }

  generateDataSource<T = unknown>(connectionId: string, plan: JsonBody): Promise<T> {
    return this.json(
      "POST",
      `${BACKEND_ENDPOINTS.DATA_SOURCES}${segments(connectionId, "generate")}`,
      plan,
      "Failed to generate data source",
    );
  }

  validateDataSourcePlan<T = unknown>(plan: JsonBody): Promise<T> {
    return this.json("POST", `${BACKEND_ENDPOINTS.DATA_SOURCES}/validate`, plan, "Failed to validate data source plan");
  }
}

function tabTrace(tabId: unknown): string | undefined {
  const profiler = activeProfiler();
  return profiler && typeof tabId === "string" ? profiler.forTab(tabId) : undefined;
}

function timed<T>(profiler: TransportProfiler, traceId: string, stage: string, work: () => T): T {
  const span = profiler.start(traceId, stage);
  try {
    return work();
  } finally {
    profiler.end(span);
  }
}

export const mongoServiceClient = new MongoServiceClient();
