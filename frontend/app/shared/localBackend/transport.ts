// The transport to the local backend's HTTP API: finds the port through the
// native side, builds every request with the standard headers, maps every
// failure to MongoServiceError, renews the cloud session once on an expired
// token, forgets the port when the backend stops answering and re-opens a
// connection the backend has forgotten. The resources build on it.
import {
  appVersion,
  BACKEND_STARTING,
  errorText,
  getBackendSecret as nativeGetBackendSecret,
  getPort as nativeGetPort,
  isDesktopApp,
} from "../native/index.ts";
import { cloudSession, getSelectedOrganization, storedUserId } from "./cloudSession.ts";
import { BACKEND_API_PREFIX, BACKEND_ENDPOINTS, segments } from "./endpoints.ts";
import {
  ABORTED_CODE,
  BACKEND_NOT_AVAILABLE,
  BACKEND_SECRET_HEADER,
  BACKEND_SECRET_REQUIRED_CODE,
  BACKEND_SLOW_TO_START,
  DEFAULT_FALLBACK,
  errorMessageOf,
  isBackendUnreachableError,
  MISSING_USER_CONTEXT,
  MongoServiceError,
  REQUEST_CANCELLED,
  SESSION_EXPIRED,
  SESSION_REPLACED_CODE,
  SESSION_REPLACED_MESSAGE,
} from "./errors.ts";
import type { OpenedConnectionReply } from "./replies.ts";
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

export class LocalBackendTransport {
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

    // Known values are read without an await, so the request leaves within the caller's task,
    // before the renders its state changes scheduled.
    const secret = this.secret ?? (await this.getBackendSecret());

    const headers: Record<string, string> = { Accept: "application/json", uid: userId };
    if (!isFormData(options.body)) {
      headers["Content-Type"] = "application/json";
      const typing = stage("transport.client_type_ipc");
      headers["X-Client-Type"] = this.clientType ?? (await this.getClientType());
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

  protected json<T>(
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

  protected get<T>(path: string, fallback: string, signal?: AbortSignal): Promise<T> {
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

  protected upload<T>(path: string, file: Blob, config: object, fallback: string): Promise<T> {
    const form = new FormData();
    form.append("file", file);
    form.append("config", JSON.stringify(config));
    return this.makeRequest<T>(path, { method: "POST", body: form }, fallback);
  }

  protected async dataOf<T>(method: string, path: string, body: unknown, fallback: string): Promise<T> {
    const reply = await this.json<{ data?: T } | null>(method, path, body, fallback);
    return reply?.data as T;
  }

  /** Opens the connection in the backend: the re-open that withReinit makes. */
  initializeConnection(connectionId: string): Promise<OpenedConnectionReply> {
    return this.get(`${BACKEND_ENDPOINTS.CONNECTIONS}${segments(connectionId)}`, "Failed to initialize connection");
  }
}

export function tabTrace(tabId: unknown): string | undefined {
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


/** What a resource of the client builds on. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- a mixin's base must take any arguments
export type TransportClass = new (...args: any[]) => LocalBackendTransport;
