// The colour theme: the user's choice under localStorage "theme" ("light",
// "dark" or "system"), light when nothing is chosen. The page's pre-paint
// script applies the same rule before React starts.
export type ThemeChoice = "light" | "dark" | "system";
export type Theme = "light" | "dark";

export const THEME_STORAGE_KEY = "theme";
export const DEFAULT_THEME: ThemeChoice = "light";
export const DARK_QUERY = "(prefers-color-scheme: dark)";

export function parseThemeChoice(saved: string | null): ThemeChoice {
  return saved === "light" || saved === "dark" || saved === "system" ? saved : DEFAULT_THEME;
}

export function resolveTheme(saved: string | null, prefersDark: boolean): Theme {
  const choice = parseThemeChoice(saved);
  if (choice === "system") return prefersDark ? "dark" : "light";
  return choice;
}
