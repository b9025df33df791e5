// The one inline script of every page: it runs before the first paint, marks
// the start of the page's scripts and applies the saved theme so no page ever
// flashes the wrong colours. The shell runs an inline script only when its
// hash is in the page's list, which the asset table takes from the built
// HTML, so the build injects it into every page rather than each page
// carrying a copy.
import type { Plugin } from "vite";

export const PRE_PAINT_SCRIPT = `performance.mark("tarnwick:first-script");
(function () {
  var choice = null;
  try {
    choice = localStorage.getItem("theme");
  } catch (e) {
    choice = null;
  }
  var dark = choice === "dark";
  if (choice === "system") {
    dark = !!(window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches);
  }
  var root = document.documentElement.classList;
  root.remove("light", "dark");
  root.add(dark ? "dark" : "light");
})();`;

export function prePaintScriptPlugin(): Plugin {
  return {
    name: "tarnwick-pre-paint-script",
    transformIndexHtml: {
      order: "pre",
      handler: () => [{ tag: "script", children: PRE_PAINT_SCRIPT, injectTo: "head-prepend" }],
    },
  };
}
