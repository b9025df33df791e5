// A Socket.IO socket of the page behind one small face, so that it can run on the page's thread
// or in a worker. A stream of many small messages (a shell printing thousands of lines) handled
// on the page's thread is one task a message, and the page draws no frame until they are done;
// in a worker they are read there and reach the page in one post a frame.
import { io, type Socket } from "socket.io-client";

export const SOCKET_PATH = "/socket.io/";
export const RECONNECT_DELAY_MS = 1000;
export const RECONNECT_DELAY_MAX_MS = 5000;
/** How long a worker gathers events before it posts them: about one frame. */
export const EVENT_BATCH_MS = 16;

export type Identity = Record<string, string>;
/** The handshake's auth data, asked for at every (re)connection. */
export type AuthSource = () => Promise<Identity>;
export type SocketEvent = [event: string, data: unknown];

export interface SocketTarget {
  url: string;
  query: Identity;
  /** The server's events that reach the sink. */
  events: readonly string[];
  /**
   * At most this many of the newest events wait for one post: for a stream whose older events
   * the page would drop on arrival anyway (a transcript that keeps its newest lines).
   */
  keep?: number;
}

export interface SocketSink {
  status: (connected: boolean) => void;
  /** A failed (re)connection, with the failure's own message. */
  error: (message: string) => void;
  /** Server events, oldest first. */
  events: (batch: SocketEvent[]) => void;
}

export interface StreamSocket {
  readonly connected: boolean;
  /** Where the socket reads its messages. */
  readonly thread: "page" | "worker";
  emit: (event: string, data: unknown) => void;
  /** Connects again, with auth data asked for afresh. */
  reconnect: () => void;
  /** Ends the socket; no sink call follows. */
  close: () => void;
}

// as the backend client reads a failure (this module also runs in a worker, without that client)
function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : "";
}

/** A socket on the calling thread. */
export function directSocket(target: SocketTarget, auth: AuthSource, sink: SocketSink): StreamSocket {
  const socket: Socket = io(target.url, {
    path: SOCKET_PATH,
    transports: ["websocket", "polling"],
    forceNew: true,
    reconnection: true,
    reconnectionAttempts: Infinity,
    reconnectionDelay: RECONNECT_DELAY_MS,
    reconnectionDelayMax: RECONNECT_DELAY_MAX_MS,
    auth: (answer) => void auth().then(answer),
    query: target.query,
  });
  socket.on("connect", () => sink.status(true));
  socket.on("disconnect", () => sink.status(false));
  socket.on("connect_error", (error: unknown) => sink.error(messageOf(error)));
  for (const event of target.events) socket.on(event, (data: unknown) => sink.events([[event, data]]));
  return {
    get connected() {
      return socket.connected;
    },
    thread: "page",
    emit: (event, data) => void socket.emit(event, data),
    reconnect: () => {
      if (socket.connected) socket.disconnect();
      socket.connect();
    },
    close: () => {
      // no handler may run after its owner closed the socket
      socket.removeAllListeners();
      socket.io.removeAllListeners();
      socket.disconnect();
    },
  };
}

// --- the page and the worker talk in these messages

export type ToWorker =
  | { kind: "open"; target: SocketTarget }
  | { kind: "auth"; identity: Identity }
  | { kind: "emit"; event: string; data: unknown }
  | { kind: "reconnect" }
  | { kind: "close" };

export type FromWorker =
  | { kind: "ready" }
  | { kind: "auth" }
  | { kind: "status"; connected: boolean }
  | { kind: "error"; message: string }
  | { kind: "events"; batch: SocketEvent[] };

/** The worker's end: its global scope, or a message port in tests. */
export interface WorkerScope {
  postMessage: (message: FromWorker) => void;
  onmessage: ((event: MessageEvent<ToWorker>) => void) | null;
  close: () => void;
}

/** The page's end of a worker. */
export interface SocketWorker {
  postMessage: (message: ToWorker) => void;
  onmessage: ((event: MessageEvent<FromWorker>) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

type Schedule = (run: () => void) => void;
const afterBatchTime: Schedule = (run) => void setTimeout(run, EVENT_BATCH_MS);

/**
 * Gathers events for one post; a status or an error first sends the events before it, so the
 * page sees them in the order the socket did.
 */
export function createEventBatch(post: (message: FromWorker) => void, schedule: Schedule = afterBatchTime, keep = Infinity) {
  let queued: SocketEvent[] = [];
  let scheduled = false;
  const flush = () => {
    scheduled = false;
    if (queued.length === 0) return;
    const batch = queued.length > keep ? queued.slice(queued.length - keep) : queued;
    queued = [];
    post({ kind: "events", batch });
  };
  return {
    sink: {
      events: (batch) => {
        queued.push(...batch);
        // only at twice the count, so a flood does not copy the queue at every event
        if (queued.length > 2 * keep) queued = queued.slice(queued.length - keep);
        if (!scheduled) {
          scheduled = true;
          schedule(flush);
        }
      },
      status: (connected) => {
        flush();
        post({ kind: "status", connected });
      },
      error: (message) => {
        flush();
        post({ kind: "error", message });
      },
    } satisfies SocketSink,
    drop: () => {
      queued = [];
    },
  };
}

/** Runs one socket in a worker for the page that posts to it. */
export function serveSocket(scope: WorkerScope, schedule?: Schedule): void {
  let socket: StreamSocket | null = null;
  let closed = false;
  const answers: ((identity: Identity) => void)[] = [];
  const post = (message: FromWorker) => {
    if (!closed) scope.postMessage(message);
  };
  let batch = createEventBatch(post, schedule);
  const auth: AuthSource = () =>
    new Promise((resolve) => {
      answers.push(resolve);
      post({ kind: "auth" });
    });
  scope.onmessage = ({ data: message }) => {
    if (closed) return;
    switch (message.kind) {
      case "open":
        if (socket) break;
        batch = createEventBatch(post, schedule, message.target.keep);
        socket = directSocket(message.target, auth, batch.sink);
        break;
      case "auth":
        answers.shift()?.(message.identity);
        break;
      case "emit":
        socket?.emit(message.event, message.data);
        break;
      case "reconnect":
        socket?.reconnect();
        break;
      case "close":
        closed = true;
        batch.drop();
        socket?.close();
        scope.onmessage = null;
        scope.close();
        break;
    }
  };
  post({ kind: "ready" });
}

/**
 * The page's face of a socket served by a worker. A worker that fails before it speaks (not
 * loaded, refused by the page's policy) leaves the socket to `fallback` on the page's thread.
 */
export function workerSocket(
  worker: SocketWorker,
  target: SocketTarget,
  auth: AuthSource,
  sink: SocketSink,
  fallback: () => StreamSocket,
): StreamSocket {
  let connected = false;
  let closed = false;
  let heard = false;
  let instead: StreamSocket | null = null;
  const end = () => {
    worker.onmessage = null;
    worker.onerror = null;
  };
  worker.onmessage = ({ data: message }) => {
    if (closed) return;
    heard = true;
    switch (message.kind) {
      case "auth":
        void auth().then((identity) => {
          if (!closed) worker.postMessage({ kind: "auth", identity });
        });
        break;
      case "status":
        connected = message.connected;
        sink.status(message.connected);
        break;
      case "error":
        sink.error(message.message);
        break;
      case "events":
        sink.events(message.batch);
        break;
      case "ready":
        break;
    }
  };
  worker.onerror = () => {
    if (heard || closed) return;
    end();
    instead = fallback();
  };
  worker.postMessage({ kind: "open", target });
  return {
    get connected() {
      return instead ? instead.connected : connected;
    },
    get thread() {
      return instead ? instead.thread : "worker";
    },
    emit: (event, data) => (instead ? instead.emit(event, data) : worker.postMessage({ kind: "emit", event, data })),
    reconnect: () => {
      if (instead) return instead.reconnect();
      connected = false;
      worker.postMessage({ kind: "reconnect" });
    },
    close: () => {
      closed = true;
      if (instead) return instead.close();
      end();
      // the worker disconnects and then ends itself
      worker.postMessage({ kind: "close" });
    },
  };
}
