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
    const measure = () => {
      const measured = element.querySelector(rowSelector)?.getBoundingClientRect().height;
      const height = measured && measured > 0 ? measured : rowHeight;
      if (Math.abs(height - rowHeight) > 0.5) setRowHeight(height);
      const first = Math.max(0, Math.floor(element.scrollTop / height) - OVERSCAN_ROWS);
      const visible = Math.ceil((element.clientHeight || 600) / height);
      const last = first + visible + 2 * OVERSCAN_ROWS;
      setRange((current) => (current.first === first && current.last === last ? current : { first, last }));
    };
    measure();
    element.addEventListener("scroll", measure, { passive: true });
    window.addEventListener("resize", measure);
    return () => {
      element.removeEventListener("scroll", measure);
      window.removeEventListener("resize", measure);
    };
  }, [scroller, virtual, rowHeight, rowSelector, count]);

  if (!virtual) return { first: 0, last: count, rowHeight, before: 0, after: 0 };
  const first = Math.min(range.first, count);
  const last = Math.min(range.last, count);
  return { first, last, rowHeight, before: first * rowHeight, after: (count - last) * rowHeight };
}
