// Page edits of the draft. Each commits history first and writes the new page
// list into the layout; the cloud sees them only when the report is saved.
import { getReportPages, pageForVisualization } from "../layout/canvasLayout.ts";
import { emptyCanvasLayoutV2 } from "../layout/canvasLayout.ts";
import type { ReportPage } from "../layout/reportDocument.ts";
import { useReportBuilderStore } from "./reportBuilderStore.ts";

export const PAGE_NAME_MAX = 80;

export function nextPageName(pages: readonly ReportPage[]): string {
  return pages.length === 0 ? "Overview" : `Page ${pages.length + 1}`;
}

function writePages(pages: ReportPage[], activePageId?: string) {
  const store = useReportBuilderStore.getState();
  const layout = store.canvasLayout ?? emptyCanvasLayoutV2();
  store.setCanvasLayout({ ...layout, pages });
  if (activePageId !== undefined) store.setActivePageId(activePageId);
}

const currentPages = () => getReportPages(useReportBuilderStore.getState().canvasLayout);

export function addPage(): ReportPage {
  const pages = currentPages();
  const page = { id: globalThis.crypto.randomUUID(), name: nextPageName(pages) };
  useReportBuilderStore.getState().commitHistory();
  writePages([...pages, page], page.id);
  return page;
}

/** Stores the trimmed name when it is not blank and differs; reports whether it changed. */
export function renamePage(id: string, name: string): boolean {
  const trimmed = name.trim().slice(0, PAGE_NAME_MAX);
  const pages = currentPages();
  const page = pages.find((p) => p.id === id);
  if (!page || trimmed === "" || trimmed === page.name) return false;
  useReportBuilderStore.getState().commitHistory();
  writePages(pages.map((p) => (p.id === id ? { ...p, name: trimmed } : p)));
  return true;
}

export function movePage(id: string, direction: -1 | 1): void {
  const pages = currentPages();
  const at = pages.findIndex((p) => p.id === id);
  const to = at + direction;
  if (at < 0 || to < 0 || to >= pages.length) return;
  const next = [...pages];
  [next[at], next[to]] = [next[to]!, next[at]!];
  useReportBuilderStore.getState().commitHistory();
  writePages(next);
}

export function pageBlockCount(id: string): number {
  return useReportBuilderStore.getState().visualizations.filter((b) => pageForVisualization(b) === id).length;
}

/** Removes the page with its blocks, placements and statuses; activates the page before it (or after, or none). */
export function deletePage(id: string): void {
  const store = useReportBuilderStore.getState();
  const pages = currentPages();
  const at = pages.findIndex((p) => p.id === id);
  if (at < 0) return;
  const remaining = pages.filter((p) => p.id !== id);
  const nextActive = remaining[at === 0 ? 0 : at - 1]?.id ?? "";
  const removed = new Set(store.visualizations.filter((b) => pageForVisualization(b) === id).map((b) => b.id));
  store.commitHistory();
  const layout = store.canvasLayout ?? emptyCanvasLayoutV2();
  const statuses = { ...store.queryStatuses };
  for (const blockId of removed) if (blockId) delete statuses[blockId];
  useReportBuilderStore.setState({
    visualizations: store.visualizations.filter((b) => !removed.has(b.id)),
    canvasLayout: { ...layout, pages: remaining, blocks: layout.blocks.filter((p) => !removed.has(p.i)) },
    queryStatuses: statuses,
    activePageId: nextActive,
  });
}
