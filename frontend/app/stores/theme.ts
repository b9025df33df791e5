// The colour theme: the user's saved choice under localStorage "theme", else
// the desktop's preference. The page's first inline script applies the same
// rule before React starts.
export type Theme = "light" | "dark";

export const THEME_STORAGE_KEY = "theme";

export function resolveTheme(saved: string | null, prefersLight: boolean): Theme {
  if (saved === "light" || saved === "dark") {
    return saved;
  }
  return prefersLight ? "light" : "dark";
}

export function currentTheme(): Theme {
  const attribute = document.documentElement.dataset.theme ?? null;
  return resolveTheme(attribute, false);
}
