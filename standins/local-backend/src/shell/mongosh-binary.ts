// Which mongosh the shell runs: the saved custom path, the application's own copy, the one on
// PATH, else none. A candidate counts only when it answers "--version" in time.
import { execFile } from "node:child_process";
import { statSync } from "node:fs";
import path from "node:path";

export type MongoshSource = "custom" | "bundled" | "system" | "none";

export interface ResolvedMongosh {
  customPath: string | null;
  effectivePath: string | null;
  source: MongoshSource;
  version: string | null;
}

// mongosh loads slowly on a busy machine; a binary's answer is kept while the file is unchanged.
const VERSION_TIMEOUT_MS = 60000;
const versions = new Map<string, string>();
const APP_ID = "com.tarnwick.app";
export const BINARY_NAME = "mongosh";

/** Where the desktop application installs its own mongosh. */
export function bundledMongoshPath(env: NodeJS.ProcessEnv): string | null {
  const dataHome = env.XDG_DATA_HOME && path.isAbsolute(env.XDG_DATA_HOME)
    ? env.XDG_DATA_HOME
    : env.HOME && path.isAbsolute(env.HOME)
      ? path.join(env.HOME, ".local", "share")
      : null;
  return dataHome ? path.join(dataHome, APP_ID, "mongosh", BINARY_NAME) : null;
}

function isFile(candidate: string): boolean {
  try {
    return statSync(candidate).isFile();
  } catch {
    return false;
  }
}

function isDirectory(candidate: string): boolean {
  try {
    return statSync(candidate).isDirectory();
  } catch {
    return false;
  }
}

/** The first "mongosh" file on PATH. */
export function onPath(env: NodeJS.ProcessEnv): string | null {
  for (const dir of (env.PATH ?? "").split(path.delimiter)) {
    if (!dir || !path.isAbsolute(dir)) continue;
    const candidate = path.join(dir, BINARY_NAME);
    if (isFile(candidate)) return candidate;
  }
  return null;
}

/** The executable a custom path names: a folder means its "mongosh", the bare word means PATH's. */
export function customCandidate(custom: string, env: NodeJS.ProcessEnv): string | null {
  if (custom === BINARY_NAME) return onPath(env);
  if (!path.isAbsolute(custom)) return null;
  return isDirectory(custom) ? path.join(custom, BINARY_NAME) : custom;
}

/** The first line "--version" prints, or null when the program does not answer in time. */
export function probeVersion(binary: string, env: NodeJS.ProcessEnv): Promise<string | null> {
  let stamp: string;
  try {
    const info = statSync(binary);
    stamp = `${binary}\0${info.mtimeMs}\0${info.size}`;
  } catch {
    return Promise.resolve(null);
  }
  const known = versions.get(stamp);
  if (known !== undefined) return Promise.resolve(known);
  return new Promise((resolve) => {
    execFile(binary, ["--version"], { timeout: VERSION_TIMEOUT_MS, env, shell: false }, (error, stdout) => {
      const line = String(stdout).trim().split("\n")[0]?.trim();
      if (!error && line) versions.set(stamp, line);
      resolve(error || !line ? null : line);
    });
  });
}

export async function resolveMongosh(customPath: string | null, env: NodeJS.ProcessEnv): Promise<ResolvedMongosh> {
  const tries: Array<[MongoshSource, string | null]> = [
    ["custom", customPath ? customCandidate(customPath, env) : null],
    ["bundled", bundledMongoshPath(env)],
    ["system", onPath(env)],
  ];
  for (const [source, candidate] of tries) {
    if (!candidate || !isFile(candidate)) continue;
    const version = await probeVersion(candidate, env);
    if (version !== null) return { customPath, effectivePath: candidate, source, version };
  }
  return { customPath, effectivePath: null, source: "none", version: null };
}
