import { useEffect, useState } from "react";
import { getReportPages } from "../layout/canvasLayout.ts";
import { useReportBuilderStore } from "./reportBuilderStore.ts";
import { PAGE_NAME_MAX, addPage, deletePage, movePage, pageBlockCount, renamePage } from "./reportPagesModel.ts";

export function ReportPages({ editable = true }: { editable?: boolean }) {
  const layout = useReportBuilderStore((s) => s.canvasLayout);
  const activePageId = useReportBuilderStore((s) => s.activePageId);
  const setActivePageId = useReportBuilderStore((s) => s.setActivePageId);
  const pages = getReportPages(layout);
  const index = pages.findIndex((p) => p.id === activePageId);
  const active = pages[index];
  const [renaming, setRenaming] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);

  const fallbackId = active ? activePageId : (pages[0]?.id ?? "");
  useEffect(() => {
    if (fallbackId !== activePageId) setActivePageId(fallbackId);
  }, [fallbackId, activePageId, setActivePageId]);

  const blockCount = active ? pageBlockCount(active.id) : 0;
  return (
    <nav className="rb-pages">
      <div className="rb-pages__tabs" role="tablist" aria-label="Report pages">
        {pages.length === 0 && <span className="rb-pages__none">No pages yet</span>}
        {pages.map((page) => (
          <button
            key={page.id}
            type="button"
            role="tab"
            id={`report-page-tab-${page.id}`}
            aria-selected={page.id === activePageId}
            aria-controls="report-page-panel"
            onClick={() => setActivePageId(page.id)}
          >
            {page.name}
          </button>
        ))}
        {!editable && pages.length > 1 && <span className="rb-pages__position">{`${index + 1} / ${pages.length}`}</span>}
        {editable && (
          <button type="button" title="Add a page to this report" onClick={() => addPage()}>
            Add page
          </button>
        )}
      </div>
      {editable && active && (
        <div className="rb-pages__row">
          <span>{`Page ${index + 1} of ${pages.length} · ${active.name}`}</span>
          {renaming !== null ? (
            <>
              <input
                aria-label="Page name"
                maxLength={PAGE_NAME_MAX}
                value={renaming}
                autoFocus
                onChange={(e) => setRenaming(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") {
                    renamePage(active.id, renaming);
                    setRenaming(null);
                  } else if (e.key === "Escape") setRenaming(null);
                }}
              />
              <button type="button" onClick={() => { renamePage(active.id, renaming); setRenaming(null); }}>Done</button>
              <button type="button" onClick={() => setRenaming(null)}>Cancel</button>
            </>
          ) : (
            <button type="button" onClick={() => setRenaming(active.name)}>Rename page</button>
          )}
          <button type="button" disabled={index <= 0} onClick={() => movePage(active.id, -1)}>Move page left</button>
          <button type="button" disabled={index >= pages.length - 1} onClick={() => movePage(active.id, 1)}>Move page right</button>
          <button type="button" onClick={() => setConfirming(true)}>Delete page</button>
        </div>
      )}
      {confirming && active && (
        <div role="dialog" aria-modal="true" className="rb-dialog">
          <h2>{`Delete “${active.name}”?`}</h2>
          <p>
            {blockCount > 0
              ? `This will remove the page and its ${blockCount} ${blockCount === 1 ? "block" : "blocks"} from this draft.`
              : "This will remove the empty page from this draft."}{" "}
            The report will not change for others until you save. You can undo this edit while you remain in the report.
          </p>
          <button type="button" className="rb-danger" onClick={() => { deletePage(active.id); setConfirming(false); }}>Delete page</button>
          <button type="button" onClick={() => setConfirming(false)}>Keep page</button>
        </div>
      )}
    </nav>
  );
}
