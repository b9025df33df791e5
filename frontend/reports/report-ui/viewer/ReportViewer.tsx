import { useEffect } from "react";
import { BlockRenderer, type FullQueryFunction } from "../blocks/BlockRenderer.tsx";
import { blockQuery } from "../builder/blockQuery.ts";
import { loadReportIntoStore } from "../builder/loadReport.ts";
import { ReportPageFrame } from "../builder/ReportPageFrame.tsx";
import { ReportPages } from "../builder/ReportPages.tsx";
import { useReportBuilderStore } from "../builder/reportBuilderStore.ts";
import { buildPreviewRows, getReportPages, layoutForPage } from "../layout/canvasLayout.ts";
import { CANVAS_COLS, LEGACY_REVISION_KEY, type AttachedDataSource, type ReportBlock } from "../layout/reportDocument.ts";
import "./viewer.css";

export const VIEWER_TEXTS = {
  invalidTitle: "Invalid Report",
  invalidText: "No report ID provided. Please select a valid report to view.",
  corruptTitle: "Report Data Invalid",
  corruptText: "The report data appears to be corrupted or incomplete. Please try refreshing or contact support.",
  loading: "Loading report…",
  noPagesTitle: "No pages in this report",
  noPagesText: "Open the editor to add the first page.",
  emptyPageTitle: "No content on this page",
  emptyPageText: "This page is empty. Open the editor to add blocks to it.",
} as const;

export interface ReportViewerProps {
  reportId: string | null | undefined;
  title?: string | undefined;
  description?: string | undefined;
  schema?: unknown;
  blocks: unknown;
  layout: unknown;
  query: FullQueryFunction;
  attachments?: readonly AttachedDataSource[] | undefined;
  gridCanvas?: boolean;
  freePlacement?: boolean;
}

function ViewerState({ title, text }: { title: string; text: string }) {
  return (
    <div className="rv-state" role="status">
      <h2>{title}</h2>
      <p>{text}</p>
    </div>
  );
}

/** The read-only report: the active page's blocks in rows, the page bar to move between pages. */
export function ReportViewer({ reportId, title, description, schema, blocks, layout, query, attachments = [] }: ReportViewerProps) {
  const store = useReportBuilderStore();
  const schemaValid = schema === undefined || schema === null || Array.isArray(schema);

  useEffect(() => {
    if (!reportId || !schemaValid) return;
    loadReportIntoStore(reportId, Array.isArray(blocks) ? (blocks as ReportBlock[]) : [], layout);
  }, [reportId, schemaValid, blocks, layout]);

  if (!reportId) return <ViewerState title={VIEWER_TEXTS.invalidTitle} text={VIEWER_TEXTS.invalidText} />;
  if (!schemaValid) return <ViewerState title={VIEWER_TEXTS.corruptTitle} text={VIEWER_TEXTS.corruptText} />;
  if (store.loadedReportId !== reportId || !store.canvasLayout) return <p className="rv-loading" role="status">{VIEWER_TEXTS.loading}</p>;

  const blockAttachments = attachments.filter((a) => a.id !== LEGACY_REVISION_KEY);
  const primaryId = attachments.find((a) => a.is_primary && a.id !== LEGACY_REVISION_KEY)?.id ?? null;
  const pages = getReportPages(store.canvasLayout);
  const page = pages.find((p) => p.id === store.activePageId) ?? pages[0];
  const pageBlocks = page ? store.visualizations.filter((b) => (b.page_id ?? "page-1") === page.id) : [];
  const rows = buildPreviewRows(pageBlocks, layoutForPage(store.canvasLayout, pageBlocks));
  const cols = store.canvasLayout.cols || CANVAS_COLS;
  const columnSchema = Array.isArray(schema) ? (schema as { name: string; type: string }[]) : undefined;

  return (
    <div className="rv-viewer" data-testid="report-viewer">
      <ReportPageFrame title={title} description={description} navigation={<ReportPages editable={false} />}>
        {!page ? (
          <ViewerState title={VIEWER_TEXTS.noPagesTitle} text={VIEWER_TEXTS.noPagesText} />
        ) : rows.length === 0 ? (
          <ViewerState title={VIEWER_TEXTS.emptyPageTitle} text={VIEWER_TEXTS.emptyPageText} />
        ) : (
          <div className="rv-rows">
            {rows.map((row, index) => (
              <div key={row[0]?.block.id ?? index} className="rv-row" style={{ gridTemplateColumns: `repeat(${cols}, minmax(0, 1fr))` }}>
                {row.map(({ block, column, span }) => (
                  <div
                    key={block.id}
                    className={`rv-cell rv-cell--${block.type}`}
                    data-testid={`viewer-cell-${block.id}`}
                    style={{ "--rv-column": column, "--rv-span": span } as React.CSSProperties}
                  >
                    <BlockRenderer
                      block={block}
                      schema={columnSchema}
                      editable={false}
                      attachments={blockAttachments}
                      primaryDataSourceId={primaryId}
                      fullQuery={blockQuery(block, query, blockAttachments, primaryId)}
                    />
                  </div>
                ))}
              </div>
            ))}
          </div>
        )}
      </ReportPageFrame>
    </div>
  );
}
