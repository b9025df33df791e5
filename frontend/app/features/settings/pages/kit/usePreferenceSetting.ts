import { useCallback, useEffect, useRef, useState } from "react";
import { preferenceDefinitions, type PreferenceKey, type PreferenceValue } from "../../../../state/preferences/preferenceDefinitions.ts";
import { usePreferenceWithPending, useUserSettingsStore } from "../../../../state/userSettingsStore.ts";
import { announce } from "../announce.ts";
import { SAVED_FLASH_MS, settingsErrorText } from "./errorText.ts";
import type { SaveStatus } from "./SaveState.tsx";

/** A preference saved as soon as it is chosen; a newer save supersedes an older one's outcome. */
export function usePreferenceSetting<K extends PreferenceKey>(key: K, messages?: { saved?: string; failed?: string }) {
  const value = usePreferenceWithPending(key);
  const [status, setStatus] = useState<SaveStatus>({ state: "idle" });
  const latest = useRef(0);
  const label = preferenceDefinitions[key].label;
  const saved = messages?.saved ?? `${label} saved`;
  const failed = messages?.failed ?? `Couldn't save ${label.toLowerCase()}.`;

  useEffect(() => {
    if (status.state !== "saved") return;
    const timer = setTimeout(() => setStatus({ state: "idle" }), SAVED_FLASH_MS);
    return () => clearTimeout(timer);
  }, [status]);

  const save = useCallback(
    async (next: PreferenceValue<K>) => {
      const number = ++latest.current;
      setStatus({ state: "saving" });
      try {
        await useUserSettingsStore.getState().saveImmediately(key, next);
        if (number !== latest.current) return;
        setStatus({ state: "saved" });
        announce(saved);
      } catch (error) {
        if (number !== latest.current) return;
        const message = settingsErrorText(error, failed);
        setStatus({ state: "error", message });
        announce(message, "assertive");
      }
    },
    [key, saved, failed],
  );

  return { value, save, status };
}
