// Every route directory is an HTML entry of the export, served for
// "/<route>"; all of them are the start page's HTML loading the one bundle,
// so the build makes them from that page instead of keeping copies.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { Plugin } from "vite";

export function routeEntryPath(root: string, route: string): string {
  return resolve(root, route, "index.html");
}

export function routeEntriesPlugin(root: string, routes: readonly string[]): Plugin {
  const entries = new Set(routes.map((route) => routeEntryPath(root, route)));
  const template = resolve(root, "index.html");
  return {
    name: "tarnwick-route-entries",
    enforce: "pre",
    resolveId(id) {
      return entries.has(id) ? id : null;
    },
    load(id) {
      return entries.has(id) ? readFileSync(template, "utf8") : null;
    },
  };
}
