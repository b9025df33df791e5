// The three synced preferences that pre-fill a new connection, with their
// defaults. Until the synced preferences store exists, this small store is
// where they are read; the Settings pages will set them through
// `setConnectionPreferences` (or replace this reader).
import { create } from "zustand";
import type { ConnectionPreferences } from "../../components/connections/connectionForm.ts";

export const CONNECTION_PREFERENCE_DEFAULTS: ConnectionPreferences = {
  useTls: false,
  connectTimeoutSeconds: 30,
  maxPoolSize: 100,
};

const inRange = (value: unknown, min: number, max: number): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= min && value <= max;

/** The preferences from a synced preferences object, each invalid value replaced by its default. */
export function readConnectionPreferences(preferences: unknown): ConnectionPreferences {
  const connections =
    preferences && typeof preferences === "object" ? (preferences as { connections?: Record<string, unknown> }).connections : undefined;
  const given = connections && typeof connections === "object" ? connections : {};
  return {
    useTls: typeof given.useTls === "boolean" ? given.useTls : CONNECTION_PREFERENCE_DEFAULTS.useTls,
    connectTimeoutSeconds: inRange(given.connectTimeoutSeconds, 1, 300)
      ? given.connectTimeoutSeconds
      : CONNECTION_PREFERENCE_DEFAULTS.connectTimeoutSeconds,
    maxPoolSize: inRange(given.maxPoolSize, 1, 500) ? given.maxPoolSize : CONNECTION_PREFERENCE_DEFAULTS.maxPoolSize,
  };
}

interface ConnectionPreferenceState {
  preferences: ConnectionPreferences;
}

export const useConnectionPreferenceStore = create<ConnectionPreferenceState>(() => ({
  preferences: CONNECTION_PREFERENCE_DEFAULTS,
}));

export function setConnectionPreferences(preferences: unknown): void {
  useConnectionPreferenceStore.setState({ preferences: readConnectionPreferences(preferences) });
}

export const useConnectionPreferences = () => useConnectionPreferenceStore((state) => state.preferences);
