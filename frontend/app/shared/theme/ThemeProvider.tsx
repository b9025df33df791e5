import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { DARK_QUERY, parseThemeChoice, resolveTheme, THEME_STORAGE_KEY, type ThemeChoice } from "./theme.ts";

interface ThemeContextValue {
  theme: ThemeChoice;
  setTheme: (theme: ThemeChoice) => void;
}

const ThemeContext = createContext<ThemeContextValue>({ theme: "light", setTheme: () => {} });

function readChoice(): ThemeChoice {
  try {
    return parseThemeChoice(localStorage.getItem(THEME_STORAGE_KEY));
  } catch {
    return parseThemeChoice(null);
  }
}

function prefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_QUERY).matches;
}

function apply(choice: ThemeChoice) {
  const root = document.documentElement;
  const theme = resolveTheme(choice, prefersDark());
  if (root.classList.contains(theme) && !root.classList.contains(theme === "dark" ? "light" : "dark")) return;
  // Colours switch at once: no transition may animate the change.
  root.classList.add("theme-switching");
  root.classList.remove("light", "dark");
  root.classList.add(theme);
  void root.offsetHeight;
  requestAnimationFrame(() => root.classList.remove("theme-switching"));
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const [theme, setChoice] = useState<ThemeChoice>(readChoice);

  useEffect(() => {
    apply(theme);
    if (theme !== "system" || typeof window.matchMedia !== "function") return;
    const query = window.matchMedia(DARK_QUERY);
    const follow = () => apply("system");
    query.addEventListener("change", follow);
    return () => query.removeEventListener("change", follow);
  }, [theme]);

  const setTheme = useCallback((next: ThemeChoice) => {
    try {
      localStorage.setItem(THEME_STORAGE_KEY, next);
    } catch {
      // Unsaved, the choice still holds for this page.
    }
    setChoice(next);
  }, []);

  const value = useMemo(() => ({ theme, setTheme }), [theme, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  return useContext(ThemeContext);
}
