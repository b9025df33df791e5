import type { Server as HttpServer } from "node:http";
import { Server, type Socket } from "socket.io";
import type { OriginPolicy } from "./origin.js";
import { SECRET_REQUIRED_TEXT, type LaunchSecret } from "./launch-secret.js";
import { isFinal, type TaskQueue, type TaskRecord } from "./tasks.js";
import type { ShellIdentity } from "./shell/shell-stream.js";
import { idTooLong } from "./identity.js";

// Two namespaces at /socket.io/: "/export-progress" follows one task, "/shell-stream" carries one
// shell tab. The access token and the launch secret travel in the handshake's auth data only: a
// query string ends up in URLs and logs, so a token found there is refused. A progress socket
// names its user and hears only that user's tasks.
export const TOKEN_IN_QUERY = "The access token belongs in the auth data, not in the query";
export const SHELL_IDENTITY_MISSING = "Shell identity needs uid, connection_id and tab_id";
export const PROGRESS_IDENTITY_MISSING = "Progress identity needs uid";

function text(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value : undefined;
}

// A user or organisation id names a file: one too long to be one is no identity.
const identityId = (value: unknown) => {
  const id = text(value);
  return id !== undefined && !idTooLong(id) ? id : undefined;
};

function refuseTokenInQuery(socket: Socket, next: (error?: Error) => void): void {
  if (socket.handshake.query.token !== undefined) next(new Error(TOKEN_IN_QUERY));
  else next();
}

function requireSecret(secret: LaunchSecret) {
  return (socket: Socket, next: (error?: Error) => void): void => {
    if (secret.matches(socket.handshake.auth?.secret)) next();
    else next(Object.assign(new Error(SECRET_REQUIRED_TEXT), { data: { status: 401 } }));
  };
}

export type ShellHandler = (socket: Socket, identity: ShellIdentity) => void | Promise<void>;

export function attachSockets(
  server: HttpServer,
  policy: OriginPolicy,
  secret: LaunchSecret,
  tasks: TaskQueue,
  origins: string[],
  onShell?: ShellHandler,
): Server {
  const io = new Server(server, {
    path: "/socket.io/",
    serveClient: false,
    cors: { origin: origins, methods: ["GET", "POST"] },
    // guardServer refuses foreign origins before Engine.IO sees them; this holds should it be bypassed.
    allowRequest: (req, callback) => callback(policy.admits(req) ? null : "Origin not allowed", policy.admits(req)),
  });

  io.use(requireSecret(secret));
  const progress = io.of("/export-progress");
  progress.use(requireSecret(secret));
  progress.use(refuseTokenInQuery);
  progress.use((socket, next) => {
    if (!identityId(socket.handshake.auth?.uid)) next(new Error(PROGRESS_IDENTITY_MISSING));
    else next();
  });
  progress.on("connection", (socket) => {
    // "warmup" and ids the queue does not know connect too; they simply hear nothing.
    const taskId = text(socket.handshake.query.task_id) ?? text(socket.handshake.auth?.task_id);
    if (!taskId) return;
    const uid: string = socket.handshake.auth.uid;
    // Another user's task does not exist for this socket, whatever its id.
    const ours = (record: TaskRecord) => record.task_id === taskId && tasks.status(taskId, uid) !== undefined;
    const onChange = (record: TaskRecord) => {
      if (ours(record) && !isFinal(record.status)) socket.emit("progress_update", { data: record });
    };
    const onFinal = (record: TaskRecord) => {
      if (ours(record)) socket.emit("task_completed", { data: record });
    };
    tasks.on("change", onChange);
    tasks.on("final", onFinal);
    socket.on("disconnect", () => {
      tasks.off("change", onChange);
      tasks.off("final", onFinal);
    });
    const current = tasks.status(taskId, uid);
    if (current) socket.emit(isFinal(current.status) ? "task_completed" : "export_progress", { data: current });
  });

  const shell = io.of("/shell-stream");
  shell.use(requireSecret(secret));
  shell.use(refuseTokenInQuery);
  shell.use((socket, next) => {
    const auth = socket.handshake.auth ?? {};
    const org = text(auth.org_id);
    if (!identityId(auth.uid) || !text(auth.connection_id) || !text(auth.tab_id) || (org !== undefined && idTooLong(org))) {
      next(new Error(SHELL_IDENTITY_MISSING));
    } else next();
  });
  shell.on("connection", (socket) => {
    socket.data.identity = {
      uid: socket.handshake.auth.uid,
      connectionId: socket.handshake.auth.connection_id,
      databaseName: text(socket.handshake.auth.database_name) ?? null,
      tabId: socket.handshake.auth.tab_id,
      orgId: text(socket.handshake.auth.org_id) ?? null,
    };
    void onShell?.(socket, socket.data.identity as ShellIdentity);
  });

  return io;
}
