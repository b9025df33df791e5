// Every Socket.IO socket of the page: one per interactive shell tab and one
// per tracked task. It follows the backend's port, re-authenticates sockets
// when the access token changes, and tracks background tasks by socket and by
// polling at once, writing each progress record into the task store.
import { mongoServiceClient, cloudSession, MongoServiceError, storedUserId } from "./index.ts";
import {
  isFinalStatus,
  isTaskFinal,
  useTaskProgressStore,
  type BackgroundTask,
  type TaskChange,
  type TaskStatus,
  type TaskType,
} from "../../state/taskProgressStore.ts";
import { MAX_TAB_LINES } from "./shellTranscript.ts";
import { TASK_TYPES } from "../persistence/index.ts";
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
export const POLL_INTERVAL_MS = 1500;
export const POLL_PAUSE_MS = 15_000;
export const POLL_FAILURES_BEFORE_PAUSE = 5;
export const POLL_404S_BEFORE_GIVING_UP = 3;
export const MAX_HANDLED_TASKS = 500;
// A shell message is a transcript line or two, and the transcript keeps its newest MAX_TAB_LINES:
// older messages of one burst never show.
const SHELL_KEPT_EVENTS = MAX_TAB_LINES + 1;

export const TASK_GONE_MESSAGE = "The server no longer has this task. Check the destination before starting it again.";
export const CLOUD_UPLOAD_INCOMPLETE = "Cloud upload did not complete. A local file is available.";

// uploads are never re-tracked: their progress lives in the uploading page
const RETRACKED_TYPES: readonly TaskType[] = TASK_TYPES.filter((type) => type !== "data-source-upload");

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

interface Poller {
  timer: ReturnType<typeof setInterval>;
  running: boolean;
  failures: number;
  pausedUntil: number;
  stopped: boolean;
}

/** Refreshes the explorer after a task that changed what it shows; installed by the explorer. */
export interface ExplorerRefresher {
  refreshDatabases: (connectionId: string) => void | Promise<void>;
  refreshCollections: (connectionId: string, database: string) => void | Promise<void>;
}

let explorerRefresher: ExplorerRefresher | null = null;

export function setExplorerRefresher(refresher: ExplorerRefresher | null): void {
  explorerRefresher = refresher;
}

export function mapImportExportStatus(status: unknown): TaskStatus {
  switch (status) {
    case "in_progress":
    case "processing":
    case "initializing":
    case "pending":
    case "started":
      return "running";
    case "queued":
    case "running":
    case "completed":
    case "failed":
    case "aborted":
      return status;
    default:
      return "unknown";
  }
}

type ProgressRecord = Record<string, unknown>;

const isObject = (value: unknown): value is ProgressRecord =>
  value !== null && typeof value === "object" && !Array.isArray(value);
const numberOr = (value: unknown): number | undefined => (typeof value === "number" && Number.isFinite(value) ? value : undefined);
const first = (...values: unknown[]): unknown => values.find((value) => value !== undefined && value !== null);

function plural(count: number, one: string, many: string) {
  return `${count} ${count === 1 ? one : many}`;
}

function currentCollectionText(value: unknown): string | undefined {
  if (typeof value === "string") return value.trim() || undefined;
  if (!isObject(value) || typeof value.name !== "string" || !value.name) return undefined;
  const processed = numberOr(value.processed);
  const total = numberOr(value.total);
  if (processed === undefined || total === undefined || total <= 0) return value.name;
  const format = (n: number) => n.toLocaleString();
  return `${value.name} \u00b7 ${format(processed)} / ${format(total)} documents`;
}

/** The store change a progress record makes to a task (undefined for malformed records). */
export function progressChange(task: BackgroundTask | undefined, record: unknown, now = Date.now()): TaskChange | undefined {
  if (!isObject(record)) return undefined;
  const total = numberOr(first(record.total_collections, record.total_documents, record.total));
  const processed = numberOr(first(record.processed_collections, record.processed_documents, record.processed));
  const percentage = numberOr(first(record.percentage, record.progress, record.progress_percentage));
  const status: TaskStatus | undefined =
    record.status !== undefined ? mapImportExportStatus(record.status) : task?.status;

  const change: TaskChange = { syncState: status === "unknown" ? "unknown" : "live", lastUpdatedAt: now };
  if (record.status !== undefined && status) change.status = status;
  const stale =
    task && (task.status === "unknown" || ["unknown", "disconnected", "checking"].includes(task.syncState ?? ""));
  if (stale && status !== undefined && status !== "unknown") {
    // texts from the lost period go
    change.error = typeof record.error === "string" ? record.error : null;
    if (typeof record.message === "string") change.message = record.message;
    else change.message = undefined as unknown as string;
  }
  if (typeof record.error === "string" || record.error === null) change.error = record.error as string | null;
  if (typeof record.phase === "string") change.phase = record.phase;
  if (typeof record.message === "string") change.message = record.message;
  if (typeof record.estimated_time_remaining === "string") change.estimatedTimeRemaining = record.estimated_time_remaining;
  const collectionProgress = numberOr(record.current_collection_progress);
  if (collectionProgress !== undefined) change.currentCollectionProgress = collectionProgress;
  if (typeof record.download_url === "string") change.download_url = record.download_url;
  if (isObject(record.result)) change.result = record.result;
  if (isObject(record.metrics)) change.metrics = record.metrics;
  else if (isObject(record.stats)) change.metrics = record.stats;
  if (typeof record.revision === "number") change.revision = record.revision;
  if (typeof record.indeterminate === "boolean") change.indeterminate = record.indeterminate;
  if ("queue_position" in record) change.queue_position = record.queue_position as number;

  const collection = currentCollectionText(record.current_collection);
  if (collection !== undefined) change.currentCollection = collection;

  if (record.abort_requested === true) change.aborting = true;
  else if (record.abort_requested === false && !task?.aborting) change.aborting = false;

  if (processed !== undefined) change.processed = processed;
  if (total !== undefined && total > 0) change.total = total;
  if (percentage !== undefined) change.percentage = Math.min(100, Math.max(0, percentage));
  if (!("indeterminate" in record)) change.indeterminate = !((total ?? 0) > 0) && !((task?.total ?? 0) > 0);

  const warnings = Array.isArray(record.warnings) ? record.warnings.filter((w): w is string => typeof w === "string") : [];
  const errors = Math.max(numberOr(first(record.total_errors, record.errors)) ?? 0, numberOr(record.write_errors) ?? 0);
  if (errors > 0) {
    warnings.push(`${plural(errors, "error was", "errors were")} reported. Review the destination before starting again.`);
  }
  const skipped = numberOr(first(record.skipped, record.skipped_records)) ?? 0;
  if (skipped > 0) warnings.push(`${plural(skipped, "record was", "records were")} skipped or left unchanged.`);
  if (Array.isArray(record.warnings) || warnings.length > 0) change.warnings = warnings;

  if (task?.type === "data-source-generation" && isObject(record.result)) {
    const result = record.result;
    const merged: ProgressRecord = { ...task.result, ...result, entityType: "data_source" };
    const size = numberOr(first(result.actual_size_mb, result.size_mb));
    if (size !== undefined) merged.size_mb = size;
    const dataSourceId = first(result.data_source_id, result.dataSourceId);
    if (typeof dataSourceId === "string") merged.dataSourceId = dataSourceId;
    change.result = merged;
    if (result.s3_upload === false && typeof result.file_path === "string") change.warnings = [CLOUD_UPLOAD_INCOMPLETE];
  }
  return change;
}

function destinationOf(task: BackgroundTask, record: ProgressRecord) {
  const destination = isObject(record.destination) ? record.destination : {};
  const connectionId = first(destination.connection_id, record.connection_id);
  const database = first(destination.database, record.database);
  return {
    connectionId: typeof connectionId === "string" ? connectionId : undefined,
    database: typeof database === "string" ? database : undefined,
    type: task.type,
  };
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
  private pollers = new Map<string, Poller>();
  private handled = new Set<string>();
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

  handleBackendReady(port: number): void {
    this.desktop = true;
    const next = `ws://127.0.0.1:${port}`;
    if (next !== this.baseUrl) {
      this.disconnectAll();
      this.stopAllPolling();
    }
    this.baseUrl = next;
    this.attachTokenListener();
    this.resubscribeActiveProgressTasks();
    if (typeof window !== "undefined" && window.dispatchEvent) {
      window.dispatchEvent(new CustomEvent(BACKEND_PORT_CHANGED_EVENT, { detail: { port } }));
    }
  }

  handleBackendDown(): void {
    this.disconnectAll();
    this.stopAllPolling();
    useTaskProgressStore.getState().markTasksDisconnected();
    this.baseUrl = "";
  }

  // --- task tracking

  private markHandled(taskId: string): boolean {
    if (this.handled.has(taskId)) return false;
    this.handled.add(taskId);
    if (this.handled.size > MAX_HANDLED_TASKS) {
      const oldest = this.handled.values().next().value as string;
      this.handled.delete(oldest);
    }
    return true;
  }

  isHandled(taskId: string): boolean {
    return this.handled.has(taskId);
  }

  applyProgress(taskId: string, record: unknown): void {
    const store = useTaskProgressStore.getState();
    const task = store.tasks[taskId];
    const change = progressChange(task, record);
    if (!change) return;
    store.updateTask(taskId, change);
    const after = useTaskProgressStore.getState().tasks[taskId];
    const status = after?.status ?? change.status;
    if (!isFinalStatus(status)) return;
    this.stopPolling(taskId);
    this.disconnectProgress(taskId);
    if (after && this.markHandled(taskId)) this.refreshDestination(after, record as ProgressRecord);
  }

  private refreshDestination(task: BackgroundTask, record: ProgressRecord) {
    if (!explorerRefresher) return;
    const { connectionId, database } = destinationOf(task, record);
    if (!connectionId) return;
    const run = (work: () => void | Promise<void>) => {
      try {
        void Promise.resolve(work()).catch(() => {});
      } catch {
        // a failed refresh only leaves the explorer as it was
      }
    };
    if (task.type === "database-copy") {
      run(() => explorerRefresher?.refreshDatabases(connectionId));
    } else if (["collection-copy", "export-to-collection", "drop-collections", "import"].includes(task.type) && database) {
      run(() => explorerRefresher?.refreshCollections(connectionId, database));
    }
  }

  private startPolling(taskId: string) {
    if (this.pollers.has(taskId)) return;
    const poller: Poller = {
      timer: setInterval(() => void this.poll(taskId, poller), POLL_INTERVAL_MS),
      running: false,
      failures: 0,
      pausedUntil: 0,
      stopped: false,
    };
    this.pollers.set(taskId, poller);
    void this.poll(taskId, poller);
  }

  private stopPolling(taskId: string) {
    const poller = this.pollers.get(taskId);
    if (!poller) return;
    poller.stopped = true;
    clearInterval(poller.timer);
    this.pollers.delete(taskId);
  }

  private stopAllPolling() {
    for (const taskId of [...this.pollers.keys()]) this.stopPolling(taskId);
  }

  isPolling(taskId: string): boolean {
    return this.pollers.has(taskId);
  }

  private async poll(taskId: string, poller: Poller) {
    if (poller.stopped || poller.running || Date.now() < poller.pausedUntil) return;
    poller.running = true;
    try {
      const record = await mongoServiceClient.getTaskStatus(taskId);
      if (poller.stopped) return;
      poller.failures = 0;
      this.applyProgress(taskId, record);
    } catch (error) {
      if (poller.stopped) return;
      poller.failures += 1;
      const status = error instanceof MongoServiceError ? error.status : undefined;
      const store = useTaskProgressStore.getState();
      if (status === 404 && poller.failures >= POLL_404S_BEFORE_GIVING_UP) {
        store.updateTask(taskId, { status: "unknown", syncState: "unknown", aborting: false, message: TASK_GONE_MESSAGE });
        this.stopPolling(taskId);
        this.disconnectProgress(taskId);
        return;
      }
      store.updateTask(taskId, { syncState: "disconnected" });
      if (poller.failures >= POLL_FAILURES_BEFORE_PAUSE) poller.pausedUntil = Date.now() + POLL_PAUSE_MS;
    } finally {
      poller.running = false;
    }
  }

  trackProgress(taskId: string, type: TaskType | string): void {
    useTaskProgressStore.getState().updateTask(taskId, { syncState: "checking" });
    this.startPolling(taskId);
    const finalNow = () => {
      const task = useTaskProgressStore.getState().tasks[taskId];
      return task ? isTaskFinal(task) : false;
    };
    this.connectProgress(
      taskId,
      type,
      (message) => {
        const data = isObject(message) ? message.data : undefined;
        const record = isObject(data) && data.data !== undefined ? data.data : data !== undefined ? data : message;
        this.applyProgress(taskId, record);
      },
      () => this.startPolling(taskId),
      (connected) => {
        if (!connected && !finalNow() && !this.handled.has(taskId)) this.startPolling(taskId);
      },
    ).then(
      () => {
        if (this.handled.has(taskId)) this.disconnectProgress(taskId);
      },
      () => {
        // no socket: polling alone follows the task
      },
    );
  }

  reconcileTask(taskId: string): void {
    const task = useTaskProgressStore.getState().tasks[taskId];
    if (!task || isTaskFinal(task) || task.type === "data-source-upload") return;
    this.trackProgress(taskId, task.type);
  }

  resubscribeActiveProgressTasks(): void {
    for (const task of Object.values(useTaskProgressStore.getState().tasks)) {
      if (!isTaskFinal(task) && RETRACKED_TYPES.includes(task.type)) this.trackProgress(task.id, task.type);
    }
  }
}

export const websocketService = new WebsocketService();

/** Applies a progress record (from a socket or a poll) to the task store. */
export function applyProgress(taskId: string, record: unknown): void {
  websocketService.applyProgress(taskId, record);
}
