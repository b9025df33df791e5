import { useEffect, useState, type RefObject } from "react";
import { DEFAULT_ROW_HEIGHT, OVERSCAN_ROWS, VIRTUALISE_ABOVE } from "./resultRows.ts";

export interface RowWindow {
  first: number;
  last: number;
  rowHeight: number;
  /** Space to hold above and below the rendered rows. */
  before: number;
  after: number;
}

// Only the rows in view (plus a margin above and below) are rendered once a list passes
// 40 rows; the first rendered row's measured height sizes the rest, recomputed on scroll
// and resize.
export function useWindowedRows(scroller: RefObject<HTMLElement | null>, count: number, rowSelector: string, initialHeight = DEFAULT_ROW_HEIGHT): RowWindow {
  const virtual = count > VIRTUALISE_ABOVE;
  const [rowHeight, setRowHeight] = useState(initialHeight);
  const [range, setRange] = useState({ first: 0, last: VIRTUALISE_ABOVE + OVERSCAN_ROWS });

  useEffect(() => {
    const element = scroller.current;
    if (!element || !virtual) return;
    let height = rowHeight;
    let viewport = element.clientHeight || 600;
    // Sizes are read when the list or the window changes, never on a scroll: reading them
    // there forces a layout in the middle of every scrolled frame.
    const measureSizes = () => {
      const measured = element.querySelector(rowSelector)?.getBoundingClientRect().height;
      if (measured && measured > 0) height = measured;
      viewport = element.clientHeight || 600;
      if (Math.abs(height - rowHeight) > 0.5) setRowHeight(height);
    };
    const place = () => {
      const first = Math.max(0, Math.floor(element.scrollTop / height) - OVERSCAN_ROWS);
      const last = first + Math.ceil(viewport / height) + 2 * OVERSCAN_ROWS;
      setRange((current) => (current.first === first && current.last === last ? current : { first, last }));
    };
    const resize = () => {
      measureSizes();
      place();
    };
    resize();
    element.addEventListener("scroll", place, { passive: true });
    window.addEventListener("resize", resize);
    return () => {
      element.removeEventListener("scroll", place);
      window.removeEventListener("resize", resize);
    };
  }, [scroller, virtual, rowHeight, rowSelector, count]);

  if (!virtual) return { first: 0, last: count, rowHeight, before: 0, after: 0 };
  const first = Math.min(range.first, count);
  const last = Math.min(range.last, count);
  return { first, last, rowHeight, before: first * rowHeight, after: (count - last) * rowHeight };
}
