import { useCallback, useSyncExternalStore } from "react";

/** Layouts that change with the window's width: at least this wide is the wide layout. */
export const WIDE_LAYOUT = "(min-width: 768px)";

const mediaList = (query: string) => (typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(query) : null);

/** Whether the media query matches now, following its changes; `fallback` where media queries are unknown. */
export function useMediaQuery(query: string, fallback = true): boolean {
  const subscribe = useCallback(
    (notify: () => void) => {
      const list = mediaList(query);
      if (!list) return () => {};
      // "resize" as well: not every DOM (happy-dom among them) tells a query list of a new width.
      list.addEventListener("change", notify);
      window.addEventListener("resize", notify);
      return () => {
        list.removeEventListener("change", notify);
        window.removeEventListener("resize", notify);
      };
    },
    [query],
  );
  return useSyncExternalStore(subscribe, () => mediaList(query)?.matches ?? fallback);
}
