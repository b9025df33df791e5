import { useEffect, useRef } from "react";
import { BlockRenderer, type FullQueryFunction } from "../blocks/BlockRenderer.tsx";
import { getReportPages, layoutForPage, mergePageLayout, reconcileLayout, type LayoutEventKind } from "../layout/canvasLayout.ts";
import { CANVAS_SOFT_BLOCK_CAP, LEGACY_REVISION_KEY, type AttachedDataSource, type CanvasLayoutV2, type ReportBlock } from "../layout/reportDocument.ts";
import { AddBlockButton } from "./AddBlockButton.tsx";
import { AiSuggestionsButton } from "./AiSuggestionsButton.tsx";
import { GridCanvas } from "./GridCanvas.tsx";
import { ReportPageFrame, type ReportDetails } from "./ReportPageFrame.tsx";
import { ReportPages } from "./ReportPages.tsx";
import { primaryDataSource } from "./primarySource.ts";
import { SchemaPanel } from "./SchemaField.tsx";
import type { SchemaFieldInfo } from "./schemaTypes.ts";
import { SaveButton, SaveValidationProvider, type SavePayload } from "./saveValidation.tsx";
import { blockQuery } from "./blockQuery.ts";
import { loadReportIntoStore } from "./loadReport.ts";
import { useReportBuilderStore } from "./reportBuilderStore.ts";
import type { SuggestionFunction } from "./suggestionSource.ts";
import { trackLayoutEvent } from "./telemetry.ts";
import "./builder.css";

export interface ReportBuilderProps {
  reportId: string;
  title?: string | undefined;
  description?: string | undefined;
  blocks: readonly ReportBlock[];
  layout: unknown;
  query: FullQueryFunction;
  attachments?: readonly AttachedDataSource[];
  editable?: boolean;
  onDetailsChange?: ((details: ReportDetails) => Promise<unknown> | unknown) | undefined;
  onSave?: ((payload: SavePayload) => Promise<unknown> | unknown) | undefined;
  showSaveButton?: boolean;
  schema?: readonly SchemaFieldInfo[];
  suggest?: SuggestionFunction | undefined;
  /** What a block's data-source badge may do: switch, retry or re-attach its source. */
  blockSourceActions?: BlockSourceActions | undefined;
}

export interface BlockSourceActions {
  onSwitchDataSource?: ((blockId: string, dataSourceId: string) => unknown) | undefined;
  onRetryDataSource?: ((dataSourceId: string) => unknown) | undefined;
  onReattach?: ((blockId: string) => unknown) | undefined;
}

const isEditingText = (target: EventTarget | null) =>
  target instanceof HTMLElement && target.closest("input, textarea, select, [contenteditable=''], [contenteditable='true'], [role='menu'], [role='listbox']") !== null;

const TELEMETRY_DELAY_MS = 500;

export function ReportBuilder({ reportId, title, description, blocks, layout, query, attachments = [], editable = true, onDetailsChange, onSave, showSaveButton = true, schema = [], suggest, blockSourceActions }: ReportBuilderProps) {
  const store = useReportBuilderStore();
  const loaded = store.loadedReportId === reportId;
  const primary = primaryDataSource(attachments);
  const blockAttachments = attachments.filter((a) => a.id !== LEGACY_REVISION_KEY);
  const pending = useRef<{ kind: LayoutEventKind; timer: ReturnType<typeof setTimeout> } | null>(null);

  useEffect(() => loadReportIntoStore(reportId, blocks, layout), [reportId, blocks, layout]);

  // Keep the layout's placements exactly the blocks; a new block lands at the bottom of its page.
  useEffect(() => {
    const { canvasLayout, visualizations, setCanvasLayout } = useReportBuilderStore.getState();
    if (!loaded || !canvasLayout) return;
    const ids = visualizations.map((b) => b.id);
    const placed = canvasLayout.blocks.map((p) => p.i);
    if (ids.length !== placed.length || ids.some((id, i) => id !== placed[i])) setCanvasLayout(reconcileLayout(canvasLayout, visualizations));
  }, [loaded, store.visualizations, store.canvasLayout]);

  useEffect(() => {
    if (!editable) return;
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "z" || isEditingText(event.target)) return;
      event.preventDefault();
      const state = useReportBuilderStore.getState();
      if (event.shiftKey) state.redo();
      else state.undo();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [editable]);

  useEffect(() => () => clearTimeout(pending.current?.timer), []);

  if (!loaded || !store.canvasLayout) return <p className="rb-builder__loading">Loading report blocks…</p>;

  const pages = getReportPages(store.canvasLayout);
  const page = pages.find((p) => p.id === store.activePageId) ?? pages[0];
  const pageBlocks = page ? store.visualizations.filter((b) => (b.page_id ?? "page-1") === page.id) : [];
  const pageLayout = layoutForPage(store.canvasLayout, pageBlocks);

  const onLayoutEvent = (kind: LayoutEventKind) => {
    clearTimeout(pending.current?.timer);
    const timer = setTimeout(() => {
      pending.current = null;
      trackLayoutEvent(`report.layout.${kind}`, { reportId });
    }, TELEMETRY_DELAY_MS);
    pending.current = { kind, timer };
  };

  const onLayoutChange = (next: CanvasLayoutV2) => {
    const state = useReportBuilderStore.getState();
    state.commitHistory();
    state.setCanvasLayout(mergePageLayout(state.canvasLayout!, pageBlocks, next));
  };

  const status = !page
    ? "No pages yet — add a page to start building"
    : pageBlocks.length === 0
      ? "No blocks yet — add one or get AI suggestions"
      : `${pageBlocks.length}${pageBlocks.length === 1 ? " block" : " blocks"} on this page · Drag to arrange, resize to shape the page`;

  const renderBlock = (block: ReportBlock) => {
    const id = block.id!;
    const fullQuery = blockQuery(block, query, blockAttachments, primary?.id ?? null);
    return (
      <BlockRenderer
        block={block}
        editable={editable}
        fillHeight
        attachments={blockAttachments}
        primaryDataSourceId={primary?.id ?? null}
        fullQuery={fullQuery}
        onConfigChange={(changes) => store.updateVisualization(id, changes)}
        onDelete={() => { store.commitHistory(); store.deleteVisualization(id); }}
        onDuplicate={() => { store.commitHistory(); store.duplicateVisualization(id); }}
        {...(editable ? blockSourceActions : {})}
      />
    );
  };

  return (
    <div className="rb-builder">
      <SchemaPanel fields={schema} />
      {editable && (
        <div className="rb-builder__toolbar">
          <strong>Report Blocks</strong>
          <span className="rb-builder__status" data-testid="builder-status">{status}</span>
          <AddBlockButton disabled={attachments.length === 0 || pages.length === 0} primaryDataSourceId={primary?.id} />
          {suggest && <AiSuggestionsButton disabled={attachments.length === 0 || pages.length === 0} reportId={reportId} suggest={suggest} attachments={attachments} defaultDataSourceId={primary?.id} />}
          <button type="button" disabled={!store.canUndo()} onClick={() => store.undo()}>Undo</button>
          <button type="button" disabled={!store.canRedo()} onClick={() => store.redo()}>Redo</button>
          {onSave && showSaveButton && (
            <SaveValidationProvider onSave={onSave} dataSources={attachments}>
              {({ handleSave, isSaving, isLoadingQueries }) => (
                <SaveButton
                  isSaving={isSaving}
                  isLoadingQueries={isLoadingQueries}
                  onClick={() => void handleSave({ visualizations: store.visualizations, canvas_layout: store.canvasLayout ?? layout }).catch(() => undefined)}
                />
              )}
            </SaveValidationProvider>
          )}
        </div>
      )}
      <ReportPageFrame title={title} description={description} editable={editable} onDetailsChange={onDetailsChange} navigation={<ReportPages editable={editable} />}>
        {pageBlocks.length > 0 && page ? (
          <>
            {editable && pageBlocks.length > CANVAS_SOFT_BLOCK_CAP && (
              <p role="status" className="rb-builder__warning">{`${pageBlocks.length} blocks — large dashboards may render slowly.`}</p>
            )}
            <GridCanvas key={page.id} blocks={pageBlocks} layout={pageLayout} editable={editable} renderBlock={renderBlock} onLayoutChange={onLayoutChange} onLayoutEvent={onLayoutEvent} />
          </>
        ) : editable ? (
          <div className="rb-builder__empty">
            {pages.length === 0 ? (
              <><h2>Add a page to begin</h2><p>This report has no pages. Add one above when you are ready to build a view.</p></>
            ) : attachments.length > 0 ? (
              <><h2>Start Building Your Report</h2><p>Add visualizations, tables, and insights to create a comprehensive report</p></>
            ) : (
              <><h2>Attach a Data Source to Begin</h2><p>A report needs at least one data source before you can add blocks. Use “Attach” in the Data Sources panel to add one.</p></>
            )}
            {pages.length > 0 && <AddBlockButton disabled={attachments.length === 0} primaryDataSourceId={primary?.id} />}
          </div>
        ) : null}
      </ReportPageFrame>
    </div>
  );
}
