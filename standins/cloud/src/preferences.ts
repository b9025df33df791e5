import { ApiError } from "./envelope.js";
import type { CloudStore } from "./store.js";

// Synced preferences: a small schema of dotted keys, kept per user with a version that grows
// with every change, so that clients can tell an older answer from a newer one.
type Definition =
  | { key: string; type: "enum"; label: string; fallback: string | number; allowed: readonly (string | number)[] }
  | { key: string; type: "boolean"; label: string; fallback: boolean }
  | { key: string; type: "integer"; label: string; fallback: number; min: number; max: number; unit: string };

export const DEFINITIONS: readonly Definition[] = [
  { key: "theme", type: "enum", label: "Theme", fallback: "system", allowed: ["system", "light", "dark"] },
  { key: "results.defaultView", type: "enum", label: "Default query result view", fallback: "json", allowed: ["tree", "json", "table"] },
  { key: "connections.useTls", type: "boolean", label: "Use TLS for new connections", fallback: false },
  { key: "connections.connectTimeoutSeconds", type: "integer", label: "Connection timeout", fallback: 30, min: 1, max: 300, unit: "seconds" },
  { key: "connections.maxPoolSize", type: "integer", label: "Maximum connection pool size", fallback: 100, min: 1, max: 500, unit: "connections" },
  { key: "session.idleTimeoutMinutes", type: "enum", label: "Idle sign-out", fallback: 0, allowed: [0, 15, 30, 60] },
];

export interface SettingsEnvelope {
  version: number;
  preferences: Record<string, unknown>;
}

function definition(key: string): Definition {
  const found = DEFINITIONS.find((entry) => entry.key === key);
  if (!found) throw new ApiError(400, `Unknown setting: ${key}`, "UNKNOWN_SETTING", key);
  return found;
}

function checked(entry: Definition, value: unknown): unknown {
  const fail = (message: string) => new ApiError(400, message, "INVALID_SETTING", entry.key);
  switch (entry.type) {
    case "enum":
      if (!entry.allowed.includes(value as string | number)) throw fail(`${entry.label} must be one of: ${entry.allowed.join(", ")}`);
      return value;
    case "boolean":
      if (typeof value !== "boolean") throw fail(`${entry.label} must be true or false`);
      return value;
    case "integer":
      if (typeof value !== "number" || !Number.isInteger(value) || value < entry.min || value > entry.max)
        throw fail(`${entry.label} must be a whole number from ${entry.min} to ${entry.max} ${entry.unit}`);
      return value;
  }
}

function place(target: Record<string, unknown>, key: string, value: unknown): void {
  const parts = key.split(".");
  let node = target;
  for (const part of parts.slice(0, -1)) {
    if (node[part] === null || typeof node[part] !== "object") node[part] = {};
    node = node[part] as Record<string, unknown>;
  }
  node[parts.at(-1)!] = value;
}

function read(source: Record<string, unknown>, key: string): unknown {
  let node: unknown = source;
  for (const part of key.split(".")) node = node !== null && typeof node === "object" ? (node as Record<string, unknown>)[part] : undefined;
  return node;
}

function defaults(): Record<string, unknown> {
  const preferences: Record<string, unknown> = {};
  for (const entry of DEFINITIONS) place(preferences, entry.key, entry.fallback);
  return preferences;
}

export class Preferences {
  constructor(private readonly store: CloudStore) {}

  get(userId: string): SettingsEnvelope {
    return this.store.userSettings(userId) ?? { version: 0, preferences: defaults() };
  }

  /** Applies checked changes: an unknown key or a bad value refuses the whole request. */
  patch(userId: string, changes: unknown): SettingsEnvelope {
    if (changes === null || typeof changes !== "object" || Array.isArray(changes))
      throw new ApiError(400, "changes must be an object", "VALIDATION_ERROR", "changes");
    const values = Object.entries(changes).map(([key, value]) => [key, checked(definition(key), value)] as const);
    return this.write(userId, values);
  }

  /** Restores the named keys (every key when none are named) to their defaults. */
  reset(userId: string, keys: unknown): SettingsEnvelope {
    if (keys !== undefined && !(Array.isArray(keys) && keys.every((key) => typeof key === "string")))
      throw new ApiError(400, "keys must be a list of setting keys", "VALIDATION_ERROR", "keys");
    const entries = keys === undefined ? DEFINITIONS : (keys as string[]).map(definition);
    return this.write(userId, entries.map((entry) => [entry.key, entry.fallback] as const));
  }

  private write(userId: string, values: readonly (readonly [string, unknown])[]): SettingsEnvelope {
    return this.store.atomically(() => {
      const current = this.get(userId);
      const preferences = structuredClone(current.preferences);
      let changed = false;
      for (const [key, value] of values) {
        if (read(preferences, key) === value) continue;
        place(preferences, key, value);
        changed = true;
      }
      if (!changed) return current;
      const next = { version: current.version + 1, preferences };
      this.store.putUserSettings(userId, next);
      return next;
    });
  }
}
