// The synced preferences' schema: dotted keys into the preferences object,
// each with its label, default, allowed values and when it takes effect.
import { ApiRequestError } from "../../shared/cloud/errors.ts";

export type ThemePreference = "system" | "light" | "dark";
export type ResultView = "tree" | "json" | "table";
export type IdleMinutes = 0 | 15 | 30 | 60;

export interface Preferences {
  theme: ThemePreference;
  results: { defaultView: ResultView };
  connections: { useTls: boolean; connectTimeoutSeconds: number; maxPoolSize: number };
  session: { idleTimeoutMinutes: IdleMinutes };
}

interface Common {
  label: string;
  takesEffect: string;
}
export type PreferenceDefinition = Common &
  (
    | { type: "enum"; defaultValue: string | number; allowed: readonly (string | number)[] }
    | { type: "boolean"; defaultValue: boolean }
    | { type: "integer"; defaultValue: number; min: number; max: number; unit: string }
  );

const EVERY_DEVICE = "Immediately, on every device you sign in on";
const PREFILLS = "Pre-fills new connections; existing connections are not changed";

export const preferenceDefinitions = {
  theme: { type: "enum", label: "Theme", defaultValue: "system", allowed: ["system", "light", "dark"], takesEffect: EVERY_DEVICE },
  "results.defaultView": {
    type: "enum",
    label: "Default query result view",
    defaultValue: "json",
    allowed: ["tree", "json", "table"],
    takesEffect: "New query tabs and result panels; open tabs keep their current view",
  },
  "connections.useTls": { type: "boolean", label: "Use TLS for new connections", defaultValue: false, takesEffect: PREFILLS },
  "connections.connectTimeoutSeconds": {
    type: "integer",
    label: "Connection timeout",
    defaultValue: 30,
    min: 1,
    max: 300,
    unit: "seconds",
    takesEffect: "Pre-fills new connections (connect and server selection timeout); existing connections are not changed",
  },
  "connections.maxPoolSize": {
    type: "integer",
    label: "Maximum connection pool size",
    defaultValue: 100,
    min: 1,
    max: 500,
    unit: "connections",
    takesEffect: PREFILLS,
  },
  "session.idleTimeoutMinutes": { type: "enum", label: "Idle sign-out", defaultValue: 0, allowed: [0, 15, 30, 60], takesEffect: EVERY_DEVICE },
} as const satisfies Record<string, PreferenceDefinition>;

export type PreferenceKey = keyof typeof preferenceDefinitions;
export const PREFERENCE_KEYS = Object.keys(preferenceDefinitions) as PreferenceKey[];

export type PreferenceValue<K extends PreferenceKey> = K extends "theme"
  ? ThemePreference
  : K extends "results.defaultView"
    ? ResultView
    : K extends "connections.useTls"
      ? boolean
      : K extends "session.idleTimeoutMinutes"
        ? IdleMinutes
        : number;

export type Validation = { ok: true; value: unknown } | { ok: false; message: string };

export function validatePreference(key: PreferenceKey, value: unknown): Validation {
  const definition: PreferenceDefinition = preferenceDefinitions[key];
  switch (definition.type) {
    case "enum":
      return definition.allowed.includes(value as string | number)
        ? { ok: true, value }
        : { ok: false, message: `${definition.label} must be one of: ${definition.allowed.join(", ")}` };
    case "boolean":
      return typeof value === "boolean" ? { ok: true, value } : { ok: false, message: `${definition.label} must be true or false` };
    case "integer":
      return typeof value === "number" && Number.isInteger(value) && value >= definition.min && value <= definition.max
        ? { ok: true, value }
        : { ok: false, message: `${definition.label} must be a whole number from ${definition.min} to ${definition.max} ${definition.unit}` };
  }
}

/** The INVALID_SETTING error a bad value raises before any request. */
export function checkedPreference(key: string, value: unknown): unknown {
  if (!(key in preferenceDefinitions)) throw new ApiRequestError(`Unknown setting: ${key}`, 0, "UNKNOWN_SETTING", key);
  const result = validatePreference(key as PreferenceKey, value);
  if (!result.ok) throw new ApiRequestError(result.message, 0, "INVALID_SETTING", key);
  return result.value;
}

function lookUp(source: unknown, key: string): unknown {
  let node = source;
  for (const part of key.split(".")) node = node !== null && typeof node === "object" ? (node as Record<string, unknown>)[part] : undefined;
  return node;
}

function place(target: Record<string, unknown>, key: string, value: unknown): void {
  const parts = key.split(".");
  let node = target;
  for (const part of parts.slice(0, -1)) node = (node[part] ??= {}) as Record<string, unknown>;
  node[parts[parts.length - 1]!] = value;
}

/** A full preferences object: each received value that validates, else its default. */
export function normalisePreferences(input: unknown): Preferences {
  const result: Record<string, unknown> = {};
  for (const key of PREFERENCE_KEYS) {
    const received = lookUp(input, key);
    const checked = validatePreference(key, received);
    place(result, key, checked.ok ? checked.value : preferenceDefinitions[key].defaultValue);
  }
  return result as unknown as Preferences;
}

export const defaultPreferences: Preferences = normalisePreferences(null);

export function readPreference<K extends PreferenceKey>(preferences: Preferences, key: K): PreferenceValue<K> {
  return lookUp(preferences, key) as PreferenceValue<K>;
}

export const THEME_NAMES: Record<ThemePreference, string> = { light: "Light", dark: "Dark", system: "System" };
