// "/shell-stream": a fresh mongosh per socket. "input" goes to its stdin; its lines come back as
// "shell_data" without prompts ("Uncaught ..." as stderr). The process ending closes the socket,
// and the socket closing ends the process.
import type { Socket } from "socket.io";
import { MongoshProcess, withoutPrompt } from "./mongosh-process.js";
import type { ShellSessions } from "./shell-sessions.js";
import { SHELL_EXITED } from "./shell-runner.js";

export interface ShellIdentity {
  uid: string;
  connectionId: string;
  databaseName: string | null;
  tabId: string;
  orgId: string | null;
}

const now = () => new Date().toISOString();

export function liveShell(shells: ShellSessions, live: Set<MongoshProcess>) {
  return async (socket: Socket, identity: ShellIdentity): Promise<void> => {
    const status = (status_type: string, message: string) =>
      socket.emit("shell_data", { type: "status", status_type, message, timestamp: now() });
    // The socket is connected before the shell has started (finding the binary asks it for its
    // version), so commands sent meanwhile wait here instead of being lost.
    let shell: MongoshProcess | null = null;
    const waiting: string[] = [];
    socket.on("input", (payload: { command?: unknown } | undefined) => {
      if (typeof payload?.command !== "string") return;
      if (shell) shell.write(payload.command);
      else waiting.push(payload.command);
    });
    let start;
    try {
      start = await shells.startLive({ uid: identity.uid, orgId: identity.orgId }, identity.connectionId, identity.databaseName ?? "test");
    } catch (error) {
      status("error", error instanceof Error ? error.message : String(error));
      socket.disconnect(true);
      return;
    }
    if (!socket.connected) return;
    const started = new MongoshProcess(start.binary);
    shell = started;
    live.add(started);
    started.connect(start.address, start.database);
    for (const command of waiting.splice(0)) started.write(command);
    started.on("line", (raw: string, stream: "stdout" | "stderr") => {
      const data = withoutPrompt(raw);
      if (data.trim() === "") return;
      const kind = stream === "stderr" || data.startsWith("Uncaught") ? "stderr" : "stdout";
      socket.emit("shell_data", { type: "output", stream: kind, data, timestamp: now() });
    });
    started.on("exit", () => {
      live.delete(started);
      if (!socket.connected) return;
      status("error", SHELL_EXITED);
      socket.disconnect(true);
    });
    socket.on("disconnect", () => started.kill());
    status("shell_started", "Shell session started");
  };
}
