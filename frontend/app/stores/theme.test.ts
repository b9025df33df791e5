import { describe, expect, it } from "vitest";
import { resolveTheme } from "./theme";

describe("resolveTheme", () => {
  it.each([
    { saved: "light", prefersLight: false, expected: "light" },
    { saved: "dark", prefersLight: true, expected: "dark" },
    { saved: null, prefersLight: true, expected: "light" },
    { saved: null, prefersLight: false, expected: "dark" },
    { saved: "Dark", prefersLight: true, expected: "light" },
    { saved: "", prefersLight: false, expected: "dark" },
  ])("saved $saved, prefers light $prefersLight -> $expected", ({ saved, prefersLight, expected }) => {
    expect(resolveTheme(saved, prefersLight)).toBe(expected);
  });
});
