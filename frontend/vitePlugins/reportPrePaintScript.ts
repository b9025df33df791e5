// The report app's inline script that runs before the first paint: the theme
// handed in by the query key, else the stored one, else the system's, with
// the page background to match, so a framed report page never flashes.
// The shell runs it because its hash is in the page's list.
import type { Plugin } from "vite";

export const REPORT_PRE_PAINT_SCRIPT = `(function () {
  var theme = null;
  try {
    var given = new URLSearchParams(location.search).get("theme");
    if (given === "dark" || given === "light") theme = given;
    if (!theme) {
      var stored = JSON.parse(localStorage.getItem("tarnwick-theme-storage") || "null");
      var saved = stored && stored.state && stored.state.theme;
      if (saved === "dark" || saved === "light") theme = saved;
    }
  } catch (e) {
    theme = null;
  }
  if (!theme) theme = window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  var root = document.documentElement;
  root.classList.remove("light", "dark");
  root.classList.add(theme);
  if (document.body) {
    document.body.classList.remove("light", "dark");
    document.body.classList.add(theme);
  }
  root.style.colorScheme = theme;
  root.style.background = theme === "dark" ? "hsl(214, 24%, 14%)" : "hsl(207, 39%, 95%)";
})();`;

export function reportPrePaintScriptPlugin(): Plugin {
  return {
    name: "tarnwick-report-pre-paint-script",
    transformIndexHtml: {
      order: "pre",
      handler: () => [{ tag: "script", children: REPORT_PRE_PAINT_SCRIPT, injectTo: "head-prepend" }],
    },
  };
}
