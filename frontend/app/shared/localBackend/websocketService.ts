// Every Socket.IO socket of the page: one per interactive shell tab and one
// per tracked task. It follows the backend's port and re-authenticates sockets
// when the access token changes. What a task's socket hears goes to its caller.
import { mongoServiceClient, cloudSession, MongoServiceError, storedUserId } from "./index.ts";
import { MAX_TAB_LINES } from "./shellTranscript.ts";
import {
  directSocket,
  workerSocket,
  type AuthSource,
  type SocketSink,
  type SocketTarget,
  type SocketWorker,
  type StreamSocket,
} from "./streamSocket.ts";

export { RECONNECT_DELAY_MAX_MS, RECONNECT_DELAY_MS, SOCKET_PATH } from "./streamSocket.ts";

export const AUTH_TOKEN_CHANGED_EVENT = "tarnwick:auth-token-changed";
export const BACKEND_PORT_CHANGED_EVENT = "tarnwick:backend-port-changed";
export const SHELL_NAMESPACE = "/shell-stream";
export const PROGRESS_NAMESPACE = "/export-progress";
export const SOCKET_CLEANUP_MS = 7_200_000;
export const SOCKET_SOFT_CAP_CHECK = 45;
export const SOCKET_SOFT_CAP = 50;
// A shell message is a transcript line or two, and the transcript keeps its newest MAX_TAB_LINES:
// older messages of one burst never show.
const SHELL_KEPT_EVENTS = MAX_TAB_LINES + 1;

export type SocketMessage = { event: string; data: unknown };
type MessageHandler = (message: unknown) => void;
type ErrorHandler = (message: string) => void;
type StatusHandler = (connected: boolean) => void;

interface SocketEntry {
  socket: StreamSocket;
  namespace: string;
  identity: Record<string, string>;
  identityKey: string;
  onMessage: MessageHandler;
  onError: ErrorHandler;
  onStatus: StatusHandler;
}

/** Starts the worker that holds a shell's socket (none: the socket stays on the page's thread). */
export type ShellWorkerFactory = () => SocketWorker | null;

const browserShellWorker: ShellWorkerFactory = () =>
  typeof Worker === "undefined"
    ? null
    : (new Worker(new URL("./streamSocketWorker.ts", import.meta.url), { type: "module" }) as unknown as SocketWorker);

export class WebsocketService {
  constructor(private readonly makeShellWorker: ShellWorkerFactory | null = browserShellWorker) {}

  private sockets = new Map<string, SocketEntry>();
  private cleanupTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private baseUrl = "";
  private desktop = false;
  private tokenListenerAttached = false;

  // --- addresses

  private async ensureBaseUrl(): Promise<string> {
    if (this.baseUrl) return this.baseUrl;
    const port = await mongoServiceClient.getPort();
    if (port === null) throw new MongoServiceError("Backend is not available", 503);
    this.baseUrl = `ws://127.0.0.1:${port}`;
    return this.baseUrl;
  }

  getBaseUrl(): string {
    return this.baseUrl;
  }

  isDesktopClient(): boolean {
    return this.desktop;
  }

  // --- sockets

  private closeSocket(key: string) {
    const entry = this.sockets.get(key);
    const timer = this.cleanupTimers.get(key);
    if (timer !== undefined) clearTimeout(timer);
    this.cleanupTimers.delete(key);
    if (!entry) return;
    this.sockets.delete(key);
    entry.socket.close();
  }

  private makeRoom() {
    if (this.sockets.size < SOCKET_SOFT_CAP_CHECK || this.sockets.size < SOCKET_SOFT_CAP) return;
    let closed = 0;
    for (const [key, entry] of this.sockets) {
      if (closed >= 2) break;
      if (!entry.socket.connected) {
        this.closeSocket(key);
        closed += 1;
      }
    }
  }

  private open(
    key: string,
    namespace: string,
    base: string,
    identity: Record<string, string>,
    handlers: Pick<SocketEntry, "onMessage" | "onError" | "onStatus">,
    errorPrefix: string,
    events: Record<string, (data: unknown) => unknown>,
    { socketOn = directSocket, keep }: { socketOn?: typeof directSocket; keep?: number } = {},
  ): SocketEntry {
    this.makeRoom();
    // the access token travels in the handshake's auth data only, never in the URL
    const { token: _token, ...queryIdentity } = identity;
    void _token;
    const entry = { namespace, identity, identityKey: JSON.stringify(identity), ...handlers } as SocketEntry;
    // Asked at every (re)connection: a backend restarted on the same port has a new launch secret.
    const auth: AuthSource = () =>
      mongoServiceClient.getBackendSecret().then((secret) => ({ ...entry.identity, ...(secret ? { secret } : {}) }));
    const sink: SocketSink = {
      status: (connected) => entry.onStatus(connected),
      error: (message) => entry.onError(errorPrefix + message),
      events: (batch) => {
        for (const [event, data] of batch) {
          const message = events[event];
          if (message) entry.onMessage(message(data));
        }
      },
    };
    const target: SocketTarget = { url: base + namespace, query: queryIdentity, events: Object.keys(events), ...(keep ? { keep } : {}) };
    entry.socket = socketOn(target, auth, sink);
    this.sockets.set(key, entry);
    this.cleanupTimers.set(
      key,
      setTimeout(() => {
        this.cleanupTimers.delete(key);
        if (this.sockets.get(key) === entry && !entry.socket.connected) this.closeSocket(key);
      }, SOCKET_CLEANUP_MS),
    );
    this.attachTokenListener();
    return entry;
  }

  // The shell's socket reads its stream in a worker where the page can start one.
  private shellSocket = (target: SocketTarget, auth: AuthSource, sink: SocketSink): StreamSocket => {
    const worker = this.makeShellWorker?.();
    if (!worker) return directSocket(target, auth, sink);
    return workerSocket(worker, target, auth, sink, () => directSocket(target, auth, sink));
  };

  async connectShell(
    connectionId: string,
    databaseName: string,
    tabId: string,
    userId: string,
    token: string | null | undefined,
    orgId: string | null | undefined,
    onMessage: MessageHandler,
    onError: ErrorHandler,
    onStatus: StatusHandler,
  ): Promise<void> {
    const key = `shell_${tabId}`;
    const identity: Record<string, string> = {
      connection_id: connectionId,
      database_name: databaseName,
      tab_id: tabId,
      uid: userId,
    };
    if (token) identity.token = token;
    if (orgId) identity.org_id = orgId;
    const existing = this.sockets.get(key);
    if (existing && existing.identityKey === JSON.stringify(identity)) {
      Object.assign(existing, { onMessage, onError, onStatus });
      return;
    }
    if (existing) this.closeSocket(key);
    const base = await this.ensureBaseUrl();
    this.open(
      key,
      SHELL_NAMESPACE,
      base,
      identity,
      { onMessage, onError, onStatus },
      "Shell connection failed: ",
      { shell_data: (data) => data, system_notification: (data) => ({ event: "system_notification", data }) },
      { socketOn: this.shellSocket, keep: SHELL_KEPT_EVENTS },
    );
  }

  sendShellCommand(tabId: string, command: string): boolean {
    const entry = this.sockets.get(`shell_${tabId}`);
    if (!entry || !entry.socket.connected) return false;
    entry.socket.emit("input", { command });
    return true;
  }

  /** Where a shell tab's socket reads its stream (null: no socket). */
  shellThread(tabId: string): StreamSocket["thread"] | null {
    return this.sockets.get(`shell_${tabId}`)?.socket.thread ?? null;
  }

  disconnectShell(tabId: string): void {
    this.closeSocket(`shell_${tabId}`);
  }

  disconnectProgress(taskId: string): void {
    this.closeSocket(`progress_${taskId}`);
  }

  disconnectAll(): void {
    for (const key of [...this.sockets.keys()]) this.closeSocket(key);
  }

  async connectProgress(
    taskId: string,
    kind: string,
    onMessage: MessageHandler,
    onError: ErrorHandler,
    onStatus: StatusHandler,
  ): Promise<void> {
    void kind;
    const key = `progress_${taskId}`;
    this.closeSocket(key);
    const identity: Record<string, string> = { task_id: taskId };
    // the backend gives a task's progress only to its owner
    const uid = storedUserId();
    if (uid) identity.uid = uid;
    const token = cloudSession().getAccessToken();
    if (token) identity.token = token;
    const base = await this.ensureBaseUrl();
    this.closeSocket(key);
    const progressEvent = (event: string) => [event, (data: unknown) => ({ event, data })] as const;
    this.open(
      key,
      PROGRESS_NAMESPACE,
      base,
      identity,
      { onMessage, onError, onStatus },
      "Connection failed: ",
      Object.fromEntries(["export_progress", "progress_update", "task_completed"].map(progressEvent)),
    );
  }

  /** Number of registered sockets (the soft cap counts them). */
  socketCount(): number {
    return this.sockets.size;
  }

  // --- token changes

  private onTokenChanged = (event: Event) => {
    const detail = (event as CustomEvent<{ token?: unknown }>).detail;
    const token = typeof detail?.token === "string" ? detail.token : null;
    for (const entry of this.sockets.values()) {
      const identity = { ...entry.identity };
      if (token) identity.token = token;
      else delete identity.token;
      entry.identity = identity;
      entry.identityKey = JSON.stringify(identity);
      entry.socket.reconnect();
    }
  };

  private attachTokenListener() {
    if (this.tokenListenerAttached || typeof window === "undefined" || !window.addEventListener) return;
    window.addEventListener(AUTH_TOKEN_CHANGED_EVENT, this.onTokenChanged);
    this.tokenListenerAttached = true;
  }

  // --- the backend's life

  /** The sockets follow the backend to its port; true when the port moved (the old port's sockets are closed). */
  followBackend(port: number): boolean {
    this.desktop = true;
    const next = `ws://127.0.0.1:${port}`;
    const moved = next !== this.baseUrl;
    if (moved) this.disconnectAll();
    this.baseUrl = next;
    this.attachTokenListener();
    return moved;
  }

  /** Tells the page the backend listens on `port`. */
  announceBackendPort(port: number): void {
    if (typeof window !== "undefined" && window.dispatchEvent) {
      window.dispatchEvent(new CustomEvent(BACKEND_PORT_CHANGED_EVENT, { detail: { port } }));
    }
  }

  handleBackendReady(port: number): void {
    this.followBackend(port);
    this.announceBackendPort(port);
  }

  handleBackendDown(): void {
    this.disconnectAll();
    this.baseUrl = "";
  }
}

export const websocketService = new WebsocketService();

