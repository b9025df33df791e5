// The report app's theme: handed in by the main application (page or query
// key), else stored, else the system's preference.
import { useEffect, useState } from "react";

export type ReportTheme = "light" | "dark";
export const THEME_STORE_KEY = "tarnwick-theme-storage";

export function applyThemeToDocument(theme: ReportTheme): void {
  for (const element of [document.documentElement, document.body]) {
    if (!element) continue;
    element.classList.remove(theme === "dark" ? "light" : "dark");
    element.classList.add(theme);
  }
  document.documentElement.style.colorScheme = theme;
}

export function readStoredTheme(): ReportTheme | null {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(THEME_STORE_KEY) ?? "null");
    const theme = (stored as { state?: { theme?: unknown } } | null)?.state?.theme;
    return theme === "dark" || theme === "light" ? theme : null;
  } catch {
    return null;
  }
}

export function storeTheme(theme: ReportTheme): void {
  try {
    localStorage.setItem(THEME_STORE_KEY, JSON.stringify({ state: { theme }, version: 1 }));
  } catch {
    // storage unavailable: the theme still applies to this page
  }
}

function systemTheme(): ReportTheme {
  return globalThis.matchMedia?.("(prefers-color-scheme: dark)").matches ? "dark" : "light";
}

/** The theme for this page, with the handed-in one stored. */
export function useReportTheme(handedIn: string | null): ReportTheme {
  const given = handedIn === "dark" || handedIn === "light" ? handedIn : null;
  const [followed, setFollowed] = useState<ReportTheme>(() => readStoredTheme() ?? systemTheme());
  const theme = given ?? followed;
  useEffect(() => {
    if (given) {
      storeTheme(given);
      return;
    }
    if (readStoredTheme()) return;
    const query = globalThis.matchMedia?.("(prefers-color-scheme: dark)");
    const follow = () => setFollowed(systemTheme());
    query?.addEventListener("change", follow);
    return () => query?.removeEventListener("change", follow);
  }, [given]);
  useEffect(() => applyThemeToDocument(theme), [theme]);
  return theme;
}

export function useThemeWithClasses(theme: ReportTheme) {
  return { theme, className: theme === "dark" ? "report-theme-dark" : "report-theme-light" };
}
