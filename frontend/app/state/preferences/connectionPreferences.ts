// The three synced preferences that pre-fill a new connection, read from the
// synced preferences store (its defaults until the first answer).
import { useShallow } from "zustand/react/shallow";
import type { ConnectionPreferences } from "../../shared/connectionForm/connectionForm.ts";
import { currentPreferences, useUserSettingsStore } from "../userSettingsStore.ts";

export const useConnectionPreferences = (): ConnectionPreferences =>
  useUserSettingsStore(useShallow((state) => ({ ...currentPreferences(state).connections })));
