import { spawn } from "node:child_process";

// Connection secrets (passwords, passphrases, picked certificate contents) live in the desktop
// keyring through secret-tool, never in this program's files. The secret travels on standard
// input, so it never shows in a process listing.
export const KEYRING_UNAVAILABLE =
  "The desktop keyring is not available, so the connection's password and certificates cannot be saved";

const APPLICATION = "tarnwick-local-backend";

export interface SecretKeeper {
  store(owner: string, connectionId: string, secret: string): Promise<void>;
  /** The stored secret, or null when there is none. */
  lookup(owner: string, connectionId: string): Promise<string | null>;
  clear(owner: string, connectionId: string): Promise<void>;
}

interface RunResult {
  code: number | null;
  stdout: string;
  stderr: string;
}

function run(args: string[], input: string | null, timeoutMs = 10000): Promise<RunResult> {
  return new Promise((resolve) => {
    let child;
    try {
      child = spawn("secret-tool", args, { stdio: ["pipe", "pipe", "pipe"], timeout: timeoutMs });
    } catch (error) {
      resolve({ code: null, stdout: "", stderr: String(error) });
      return;
    }
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.on("error", (error) => resolve({ code: null, stdout, stderr: stderr + String(error) }));
    child.on("close", (code) => resolve({ code, stdout, stderr }));
    child.stdin.on("error", () => undefined);
    child.stdin.end(input ?? "");
  });
}

const attributes = (owner: string, connectionId: string) => ["application", APPLICATION, "owner", owner, "connection", connectionId];

export class SecretToolKeeper implements SecretKeeper {
  async store(owner: string, connectionId: string, secret: string): Promise<void> {
    const result = await run(["store", "--label", `Tarnwick connection ${connectionId}`, ...attributes(owner, connectionId)], secret);
    if (result.code !== 0) throw new Error(KEYRING_UNAVAILABLE);
  }

  async lookup(owner: string, connectionId: string): Promise<string | null> {
    const result = await run(["lookup", ...attributes(owner, connectionId)], null);
    // secret-tool ends with 1 and prints nothing when no item matches; other failures say why.
    if (result.code === 0) return result.stdout;
    if (result.code === 1 && result.stderr.trim() === "") return null;
    throw new Error(KEYRING_UNAVAILABLE);
  }

  async clear(owner: string, connectionId: string): Promise<void> {
    const result = await run(["clear", ...attributes(owner, connectionId)], null);
    if (result.code !== 0 && !(result.code === 1 && result.stderr.trim() === "")) throw new Error(KEYRING_UNAVAILABLE);
  }
}
