import { useEffect } from "react";
import { useAuthStore } from "../state/authStore.ts";
import { useUserSettingsStore, type UserSettingsState } from "../state/userSettingsStore.ts";
import { parseThemeChoice } from "../shared/theme/theme.ts";
import { useTheme } from "../shared/theme/ThemeProvider.tsx";

/** The synced theme: a choice still being saved, else the loaded one; none before the first answer. */
const syncedTheme = (state: UserSettingsState): string | null =>
  (state.optimistic.theme as string | undefined) ?? state.envelope?.preferences.theme ?? null;

/** Follows the account's synced theme while signed in. */
export function ThemeSync() {
  const { theme, setTheme } = useTheme();
  const synced = useUserSettingsStore(syncedTheme);
  const signedIn = useAuthStore((s) => s.isAuthenticated && !s.isLoggingOut);
  useEffect(() => {
    if (!signedIn || synced === null) return;
    const wanted = parseThemeChoice(synced);
    if (wanted !== theme) setTheme(wanted);
  }, [signedIn, synced, theme, setTheme]);
  return null;
}
