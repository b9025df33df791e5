// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { PRE_PAINT_SCRIPT } from "../../../vitePlugins/prePaintScript.ts";
import { resolveTheme } from "./theme.ts";

const cases = [
  { saved: "light", prefersDark: true, expected: "light" },
  { saved: "dark", prefersDark: false, expected: "dark" },
  { saved: "system", prefersDark: true, expected: "dark" },
  { saved: "system", prefersDark: false, expected: "light" },
  { saved: null, prefersDark: true, expected: "light" },
  { saved: "Dark", prefersDark: true, expected: "light" },
] as const;

describe("theme", () => {
  afterEach(() => {
    localStorage.clear();
    document.documentElement.className = "";
    vi.unstubAllGlobals();
  });

  it.each(cases)("saved $saved, desktop dark $prefersDark -> $expected", ({ saved, prefersDark, expected }) => {
    expect(resolveTheme(saved, prefersDark)).toBe(expected);
  });

  it.each(cases)("the pre-paint script applies the same rule ($saved, $prefersDark)", ({ saved, prefersDark, expected }) => {
    if (saved !== null) localStorage.setItem("theme", saved);
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: query.includes("dark") && prefersDark }));
    document.documentElement.className = "light dark other";
    new Function(PRE_PAINT_SCRIPT)();
    expect(document.documentElement.classList.contains(expected)).toBe(true);
    expect(document.documentElement.classList.contains(expected === "dark" ? "light" : "dark")).toBe(false);
    expect(document.documentElement.classList.contains("other")).toBe(true);
  });
});
