import { promises as fs } from "node:fs";
import path from "node:path";
import type { Scope } from "./identity.js";

// What users save (connections, later queries and settings) lives in the configuration directory,
// one file per user and organisation. A file is never seen half-written: each write goes to a
// private temporary sibling, is flushed, and replaces the file in one rename.
export type ScopeData = Record<string, unknown>;

const STORE_DIR = "local-backend-store";

function encodePart(text: string): string {
  return Buffer.from(text, "utf8").toString("base64url");
}

export function scopeFileName(scope: Scope): string {
  return `${encodePart(scope.uid)}.${scope.orgId === null ? "personal" : "org-" + encodePart(scope.orgId)}.json`;
}

export async function writeFileAtomically(target: string, text: string): Promise<void> {
  const temporary = `${target}.${process.pid}.tmp`;
  const handle = await fs.open(temporary, "w", 0o600);
  try {
    await handle.writeFile(text, "utf8");
    await handle.sync();
  } finally {
    await handle.close();
  }
  await fs.rename(temporary, target);
}

export class ScopedStore {
  private readonly dir: string;
  // Writes to one file are chained so that two concurrent updates cannot lose each other.
  private readonly pending = new Map<string, Promise<unknown>>();

  constructor(configDir: string) {
    this.dir = path.join(configDir, STORE_DIR);
  }

  private file(scope: Scope): string {
    return path.join(this.dir, scopeFileName(scope));
  }

  private async load(file: string): Promise<ScopeData> {
    try {
      return JSON.parse(await fs.readFile(file, "utf8")) as ScopeData;
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code === "ENOENT") return {};
      throw error;
    }
  }

  async read<T>(scope: Scope, key: string, fallback: T): Promise<T> {
    const file = this.file(scope);
    await this.pending.get(file);
    const data = await this.load(file);
    return key in data ? (data[key] as T) : fallback;
  }

  /** Replaces one entry of the scope's data with what change makes of it, and returns that. */
  update<T>(scope: Scope, key: string, fallback: T, change: (current: T) => T): Promise<T> {
    const file = this.file(scope);
    const run = (this.pending.get(file) ?? Promise.resolve()).catch(() => undefined).then(async () => {
      await fs.mkdir(this.dir, { recursive: true, mode: 0o700 });
      const data = await this.load(file);
      const next = change(key in data ? (data[key] as T) : fallback);
      data[key] = next;
      await writeFileAtomically(file, JSON.stringify(data));
      return next;
    });
    this.pending.set(file, run);
    void run.finally(() => {
      if (this.pending.get(file) === run) this.pending.delete(file);
    }).catch(() => undefined);
    return run;
  }
}
