// Client-side moves between the routes of the export: the page is loaded once,
// so the lock check, the splash and the start-up steps never run again.
import { useSyncExternalStore } from "react";

const CHANGE = "tarnwick:navigate";

function normalise(pathname: string): string {
  const trimmed = pathname.replace(/\/index\.html$/, "/").replace(/\.html$/, "");
  return trimmed.length > 1 ? trimmed.replace(/\/+$/, "") : "/";
}

export function currentPath(): string {
  return typeof location === "undefined" ? "/" : normalise(location.pathname);
}

export function navigate(path: string, options: { replace?: boolean } = {}): void {
  if (options.replace) history.replaceState(history.state, "", path);
  else history.pushState(null, "", path);
  window.dispatchEvent(new Event(CHANGE));
}

function subscribe(onChange: () => void): () => void {
  window.addEventListener("popstate", onChange);
  window.addEventListener(CHANGE, onChange);
  return () => {
    window.removeEventListener("popstate", onChange);
    window.removeEventListener(CHANGE, onChange);
  };
}

export function usePathname(): string {
  return useSyncExternalStore(subscribe, currentPath, () => "/");
}

/** The sign-in page and its sub-pages. */
export function isAuthPath(path: string): boolean {
  return path === "/auth" || path.startsWith("/auth/");
}

/** A full page load of a route: every sign-in and sign-out ends in one, so module state starts afresh. */
export function loadPage(path: string): void {
  window.location.assign(path);
}
