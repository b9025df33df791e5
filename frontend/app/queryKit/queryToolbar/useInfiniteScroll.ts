import { useEffect, useRef } from "react";

export const SCROLL_MARGIN = "100px";
export const SCROLL_THRESHOLD = 0.1;

/** A ref for the list's end marker: when it comes into view while more entries exist and nothing loads, asks for more. */
export function useInfiniteScroll(canLoadMore: boolean, loadMore: () => void) {
  const sentinel = useRef<HTMLDivElement | null>(null);
  const latest = useRef(loadMore);
  useEffect(() => {
    latest.current = loadMore;
  }, [loadMore]);
  useEffect(() => {
    const node = sentinel.current;
    if (!node || !canLoadMore || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) latest.current();
      },
      { rootMargin: SCROLL_MARGIN, threshold: SCROLL_THRESHOLD },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, [canLoadMore]);
  return sentinel;
}
