import { useEffect } from "react";
import { isSigningOut, signedInUserId, syncedTheme } from "../../services/auth/cloudSession.ts";
import { parseThemeChoice } from "../../stores/theme.ts";
import { useTheme } from "./ThemeProvider.tsx";

/** Follows the account's synced theme while signed in. */
export function ThemeSync() {
  const { theme, setTheme } = useTheme();
  const synced = syncedTheme();
  const signedIn = signedInUserId() !== null && !isSigningOut();
  useEffect(() => {
    if (!signedIn || synced === null) return;
    const wanted = parseThemeChoice(synced);
    if (wanted !== theme) setTheme(wanted);
  }, [signedIn, synced, theme, setTheme]);
  return null;
}
