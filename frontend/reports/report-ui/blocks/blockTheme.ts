import { useSyncExternalStore } from "react";
import type { ReportTheme } from "../theme.ts";

// The page's theme as the document carries it (set by useReportTheme), so
// charts redraw in the new colours when it changes.
function subscribe(onChange: () => void): () => void {
  const observer = new MutationObserver(onChange);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
  return () => observer.disconnect();
}

function current(): ReportTheme {
  return document.documentElement.classList.contains("dark") ? "dark" : "light";
}

export function useReportBlockTheme(): ReportTheme {
  return useSyncExternalStore(subscribe, current, () => "light");
}
