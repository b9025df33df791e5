import { useEffect } from "react";
import { useAuthStore } from "../../stores/authStore.ts";
import { parseThemeChoice } from "../../stores/theme.ts";
import { useTheme } from "./ThemeProvider.tsx";

/** The synced "theme" preference, once the synced preferences are loaded; none yet. */
export type SyncedThemeSource = () => string | null;

let syncedThemeSource: SyncedThemeSource = () => null;

/** The synced preferences store hands in its "theme" reader when it starts. */
export function setSyncedThemeSource(source: SyncedThemeSource): void {
  syncedThemeSource = source;
}

/** Follows the account's synced theme while signed in. */
export function ThemeSync() {
  const { theme, setTheme } = useTheme();
  const synced = syncedThemeSource();
  const signedIn = useAuthStore((s) => s.isAuthenticated && !s.isLoggingOut);
  useEffect(() => {
    if (!signedIn || synced === null) return;
    const wanted = parseThemeChoice(synced);
    if (wanted !== theme) setTheme(wanted);
  }, [signedIn, synced, theme, setTheme]);
  return null;
}
