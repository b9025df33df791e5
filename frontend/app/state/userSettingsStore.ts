// The synced preferences of the signed-in user: loaded from the cloud, saved
// optimistically with one request in flight per key, and never overwritten by
// an older or another user's answer. In memory only.
import { create } from "zustand";
import { ApiRequestError, toApiRequestError } from "../shared/cloud/errors.ts";
import {
  checkedPreference,
  defaultPreferences,
  normalisePreferences,
  readPreference,
  type PreferenceKey,
  type PreferenceValue,
  type Preferences,
  type ThemePreference,
} from "./preferences/preferenceDefinitions.ts";
import { userSettingsService } from "./preferences/userSettingsService.ts";

export const BACKGROUND_LOAD_MIN_MS = 60_000;
export const USER_SETTINGS_STORE_TEXTS = {
  signedOutBeforeSave: "You were signed out before this change was saved.",
  saveOne: "Couldn't save your preference.",
} as const;

export interface StoredEnvelope {
  version: number;
  preferences: Preferences;
}

export interface UserSettingsState {
  identity: string | null;
  status: "idle" | "loading" | "ready" | "error";
  envelope: StoredEnvelope | null;
  loadError: ApiRequestError | null;
  loadedAt: number | null;
  optimistic: Partial<Record<PreferenceKey, unknown>>;
  activate: (identity: string | null) => void;
  load: (options?: { background?: boolean }) => Promise<void>;
  patch: (changes: Record<string, unknown>) => Promise<StoredEnvelope>;
  saveImmediately: <K extends PreferenceKey>(key: K, value: PreferenceValue<K>) => Promise<StoredEnvelope>;
  reset: (keys?: PreferenceKey[]) => Promise<StoredEnvelope>;
}

interface Waiter {
  resolve: (envelope: StoredEnvelope) => void;
  reject: (error: unknown) => void;
}
interface Queued {
  identity: string | null;
  value: unknown;
  waiters: Waiter[];
}
interface SaveQueue {
  inFlight: boolean;
  queued: Queued | null;
}

let loadGeneration = 0;
let loadsRunning = 0;
const saveQueues = new Map<string, SaveQueue>();

const initial = {
  identity: null,
  status: "idle" as const,
  envelope: null,
  loadError: null,
  loadedAt: null,
  optimistic: {},
};

export const useUserSettingsStore = create<UserSettingsState>()((set, get) => {
  /** Keeps a reply unless the user changed since the call started or a newer version is held. */
  function accept(identity: string | null, reply: { version?: unknown; preferences?: unknown }): StoredEnvelope | null {
    const state = get();
    const version = typeof reply?.version === "number" ? reply.version : 0;
    const envelope: StoredEnvelope = { version, preferences: normalisePreferences(reply?.preferences) };
    if (state.identity !== identity) return null;
    if (state.envelope && state.envelope.version > version) return null;
    set({ envelope, status: "ready", loadError: null, loadedAt: Date.now() });
    return envelope;
  }

  function held(): StoredEnvelope {
    return get().envelope ?? { version: 0, preferences: defaultPreferences };
  }

  function dropOptimistic(key: string): void {
    const rest = { ...get().optimistic };
    delete rest[key as PreferenceKey];
    set({ optimistic: rest });
  }

  async function send(key: string, queue: SaveQueue): Promise<void> {
    queue.inFlight = true;
    try {
      while (queue.queued) {
        const entry = queue.queued;
        queue.queued = null;
        try {
          const reply = await userSettingsService.patch({ [key]: entry.value }, USER_SETTINGS_STORE_TEXTS.saveOne);
          const kept = accept(entry.identity, reply) ?? held();
          if (!queue.queued) dropOptimistic(key);
          for (const waiter of entry.waiters) waiter.resolve(kept);
        } catch (error) {
          if (!queue.queued) dropOptimistic(key);
          const failure = toApiRequestError(error, USER_SETTINGS_STORE_TEXTS.saveOne);
          for (const waiter of entry.waiters) waiter.reject(failure);
        }
      }
    } finally {
      queue.inFlight = false;
    }
  }

  return {
    ...initial,

    activate: (identity) => {
      if (get().identity === identity) return;
      loadGeneration += 1;
      for (const queue of saveQueues.values()) {
        const queued = queue.queued;
        queue.queued = null;
        for (const waiter of queued?.waiters ?? []) waiter.reject(new ApiRequestError(USER_SETTINGS_STORE_TEXTS.signedOutBeforeSave, 0));
      }
      set({ ...initial, identity });
      if (identity !== null) void get().load();
    },

    load: async (options = {}) => {
      const { identity, envelope, loadedAt } = get();
      if (identity === null) return;
      if (options.background && (loadsRunning > 0 || (loadedAt !== null && Date.now() - loadedAt < BACKGROUND_LOAD_MIN_MS))) return;
      if (!options.background) set({ status: envelope ? get().status : "loading", loadError: null });
      const generation = ++loadGeneration;
      loadsRunning += 1;
      try {
        const reply = await userSettingsService.get();
        accept(identity, reply);
      } catch (error) {
        if (get().identity !== identity || generation !== loadGeneration || get().envelope) return;
        set({ status: "error", loadError: toApiRequestError(error, "Couldn't load your preferences.") });
      } finally {
        loadsRunning -= 1;
      }
    },

    patch: async (changes) => {
      const checked: Record<string, unknown> = {};
      for (const [key, value] of Object.entries(changes)) checked[key] = checkedPreference(key, value);
      const identity = get().identity;
      const reply = await userSettingsService.patch(checked);
      return accept(identity, reply) ?? held();
    },

    saveImmediately: (key, value) => {
      checkedPreference(key, value);
      set({ optimistic: { ...get().optimistic, [key]: value } });
      const identity = get().identity;
      let queue = saveQueues.get(key);
      if (!queue) saveQueues.set(key, (queue = { inFlight: false, queued: null }));
      const done = new Promise<StoredEnvelope>((resolve, reject) => {
        if (queue.queued) {
          queue.queued.value = value;
          queue.queued.identity = identity;
          queue.queued.waiters.push({ resolve, reject });
        } else {
          queue.queued = { identity, value, waiters: [{ resolve, reject }] };
        }
      });
      if (!queue.inFlight) void send(key, queue);
      return done;
    },

    reset: async (keys) => {
      const identity = get().identity;
      const reply = await userSettingsService.reset(keys);
      return accept(identity, reply) ?? held();
    },
  };
});

/** The preferences in force: the held envelope's, else the defaults. */
export function currentPreferences(state: UserSettingsState = useUserSettingsStore.getState()): Preferences {
  return state.envelope?.preferences ?? defaultPreferences;
}

export function usePreference<K extends PreferenceKey>(key: K): PreferenceValue<K> {
  return useUserSettingsStore((state) => readPreference(currentPreferences(state), key));
}

export function usePreferenceWithPending<K extends PreferenceKey>(key: K): PreferenceValue<K> {
  return useUserSettingsStore((state) =>
    key in state.optimistic ? (state.optimistic[key] as PreferenceValue<K>) : readPreference(currentPreferences(state), key),
  );
}

export function useDefaultResultView() {
  return usePreferenceWithPending("results.defaultView");
}

export function saveThemePreference(theme: ThemePreference): Promise<StoredEnvelope> {
  return useUserSettingsStore.getState().saveImmediately("theme", theme);
}

export function resetUserSettingsForTests(): void {
  loadGeneration = 0;
  loadsRunning = 0;
  saveQueues.clear();
  useUserSettingsStore.setState({ ...initial });
}
