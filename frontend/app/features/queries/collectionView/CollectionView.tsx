import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { useDefaultResultView } from "../../../state/userSettingsStore.ts";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { queryProfiler } from "../../../shared/diagnostics/queryProfiler.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { useQuerySyncStore, EMPTY_TEXT_QUERY, type TextQuery } from "../../../queryKit/stores/querySyncStore.ts";
import { useRawQueryStore, type RawQueryInput } from "../../../state/rawQueryStore.ts";
import { resultKey } from "../../../state/queryResults.ts";
import { useQueryResultsStore } from "../../../state/queryResultsStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { QueryErrorDialog } from "../../../shared/ui/QueryErrorDialog.tsx";
import { LoadingOverlay } from "../../../queryKit/resultViewer/LoadingOverlay.tsx";
import { DEFAULT_PAGE_SIZE } from "../../../queryKit/resultViewer/PaginationControl.tsx";
import { ResultPagingBar, VIEW_MODE_LABELS } from "../../../queryKit/resultViewer/ResultPagingBar.tsx";
import { usePagingControls, useResultPaging } from "../../../queryKit/resultViewer/useResultPaging.ts";
import { ResultViewer } from "../../../queryKit/resultViewer/ResultViewer.tsx";
import { rememberViewMode, viewModeOf, type ViewMode } from "../../../queryKit/resultViewer/viewMode.ts";
import { paginationCaption, PAGING_CAPTION_TEXTS } from "../../../queryKit/resultViewer/pagingCaption.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "../../../shared/ui/ContextMenu.tsx";
import { DocumentDialog } from "../../../queryKit/documentEditor/DocumentDialog.tsx";
import { QueryEditor } from "../../../shared/codeEditor/QueryEditor.tsx";
import { EDITOR_EXECUTE_EVENT } from "../../../shared/codeEditor/oneLineEditor.ts";
import { afterTyping, handOnTypedText } from "../../../shared/codeEditor/typingPause.ts";
import type { TabViewProps } from "../../../state/tabViews.ts";
import { QueryToolbar } from "../../../queryKit/queryToolbar/QueryToolbar.tsx";
import { AiAssistantButton } from "../../../queryKit/aiAssistant/AiAssistantButton.tsx";
import { useApplyAiFindQuery } from "../../../queryKit/aiAssistant/applyAiQuery.ts";
import { DataSourceButton } from "../../../queryKit/dataSourceButton.tsx";
import { ExportCodeButton } from "../../../queryKit/exportToLanguage/ExportCodeButton.tsx";
import { queryInputForFind } from "../../../queryKit/driverCode/exportInput.ts";
import type { LoadedQuery } from "../../../queryKit/queryToolbar/toolbarActions.ts";
import { applyLoadedFindQuery } from "./loadedQuery.ts";
import { friendlyParseMessage, MongoQueryValidator, type FieldSyntaxError, type QueryKind } from "../../../shared/codeEditor/queryValidator.ts";
import { OutputBarEndProvider, OutputBarEndSlot, useOutputBarEnd } from "../../../shared/ui/OutputBarEnd.tsx";
import "./collectionView.css";

// The builder and its drag-and-drop code load only when a user opens it.
const VisualQueryBuilder = lazy(() => import("../visualBuilder/VisualQueryBuilder.tsx"));

export const COLLECTION_VIEW_TEXTS = {
  execute: "Execute",
  syntaxError: "Syntax Error",
  fixSyntax: "Please fix syntax errors before executing the query.",
  executionError: "Query execution error: ",
  noDocuments: "No documents found",
  addHint: "Right-click to add a new document",
  addDocument: "Add Document",
  resultsAvailable: "Results available",
  switchToView: "Switch to this tab to view",
  ...PAGING_CAPTION_TEXTS,
  views: VIEW_MODE_LABELS,
  invalidVisualQuery: "Invalid visual query",
  builderHeading: "Visual Query Builder",
  builderUpdating: "Updating the visual builder…",
  builderUnchanged: "Your query is unchanged. Continue editing the text fields above.",
  resizeBuilder: "Resize collection results and visual builder",
  placeholders: { query: '{"field": "value"}', projection: '{"field": 1}', sort: '{"field": 1}' } as Record<QueryKind, string>,
  tooltips: {
    query: "Enter a MongoDB query in JSON format\nType $ for operators, field names are suggested automatically",
    projection: "Specify which fields to include or exclude\nUse 1 to include, 0 to exclude fields",
    sort: "Sort order in JSON format (1 for ascending, -1 for descending)",
    skip: "Number of documents to skip",
    limit: "Maximum number of documents to return",
  },
} as const;

export { EDITOR_EXECUTE_EVENT };
export const VALIDATION_DELAY_MS = 500;
const NO_FIELDS_FOR = new Set(["oplog.rs"]);

const DIGIT_KEYS = new Set(["Enter", "Backspace", "Delete", "ArrowLeft", "ArrowRight", "Tab"]);
const numberOf = (text: string) => (text.trim() === "" ? 0 : Number(text));

type RunKind = "fresh" | "paging";

export default function CollectionView({ tab, visible = true }: TabViewProps) {
  const { id: tabId, connectionId, database, collection } = tab;
  const key = resultKey(connectionId, database, collection);
  const text = useQuerySyncStore((s) => s.tabStates[tabId]?.textQuery ?? EMPTY_TEXT_QUERY);
  const documents = useQueryResultsStore((s) => s.documents[tabId]?.[key]);
  const metadata = useQueryResultsStore((s) => s.documentMetadata[tabId]?.[key]);
  const executionTime = useQueryResultsStore((s) => s.executionTime[tabId]?.[key]);
  const executeError = useQueryResultsStore((s) => s.executeError);
  const storeError = useQueryResultsStore((s) => s.error);
  const isLoading = useTabsStore((s) => s.tabs.find((t) => t.id === tabId)?.isLoading === true);
  const isActive = useTabsStore((s) => s.activeTabId === tabId);

  const defaultView = useDefaultResultView();
  const [viewMode, setViewMode] = useState<ViewMode>(() => viewModeOf(tabId, defaultView));
  const paging = useResultPaging();
  const { currentPage, setCurrentPage, pageSize: pageLimit, setPageSize: setPageLimit } = paging;
  const [queryError, setQueryError] = useState<string | null>(null);
  const [barEnd, setBarEnd] = useOutputBarEnd();
  const [syntaxErrors, setSyntaxErrors] = useState<Record<QueryKind, FieldSyntaxError | null>>({ query: null, projection: null, sort: null });
  const [fields, setFields] = useState<string[]>([]);
  const [showVisualBuilder, setShowVisualBuilder] = useState(false);
  const builderState = useQuerySyncStore((s) => s.tabStates[tabId]);
  const [isAddDocumentDialogOpen, setAddDocumentDialogOpen] = useState(false);
  const abortRef = useRef<AbortController | null>(null);
  const lastRunKind = useRef<RunKind>("fresh");
  const mounted = useRef(false);

  useEffect(() => useQuerySyncStore.getState().initializeTabState(tabId), [tabId]);

  // What an action reads: the fields' text with whatever was just typed handed on first.
  const currentText = useCallback(() => {
    handOnTypedText();
    return useQuerySyncStore.getState().getTabState(tabId).textQuery;
  }, [tabId]);

  const changeMode = (mode: ViewMode) => {
    rememberViewMode(tabId, mode);
    setViewMode(mode);
  };

  // Field names for completion, once per mount and again when the builder opens without any;
  // a failure only leaves completion empty.
  const needsFields = fields.length === 0 && showVisualBuilder;
  useEffect(() => {
    if (NO_FIELDS_FOR.has(collection) || !connectionId) return;
    let live = true;
    mongoServiceClient
      .getCollectionFields(connectionId, database, collection, 100)
      .then((reply) => live && Array.isArray(reply?.fields) && setFields(reply.fields))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [connectionId, database, collection, needsFields]);

  // Each field is validated 500 ms after its last change.
  useEffect(() => {
    const timer = setTimeout(() => {
      const next = { query: null, projection: null, sort: null } as Record<QueryKind, FieldSyntaxError | null>;
      for (const kind of ["query", "projection", "sort"] as const) next[kind] = MongoQueryValidator.validateWithDetails(text[kind], kind).error ?? null;
      setSyntaxErrors(next);
    }, VALIDATION_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text]);

  const run = useCallback(
    async (kind: RunKind, page: number, size: number, position?: "start" | "end") => {
      // The profiler's trace of this run starts here, at the press, before the query is read.
      queryProfiler.begin(`find.${kind}`, tabId);
      setQueryError(null);
      lastRunKind.current = kind;
      const record = useRawQueryStore.getState().getRawQuery(tabId);
      let filter: unknown;
      let projection: unknown;
      let sort: unknown;
      let current = currentText();
      if ((kind === "paging" || position) && record) {
        ({ filter, projection, sort } = record.parsedQuery as Record<string, unknown>);
      } else {
        const sync = useQuerySyncStore.getState();
        if (sync.getTabState(tabId).lastChangedBy === "visual") sync.syncVisualToText(tabId);
        const builderError = useQuerySyncStore.getState().getTabState(tabId).visualValidationError;
        if (builderError) {
          toast({ title: COLLECTION_VIEW_TEXTS.invalidVisualQuery, description: builderError, variant: "destructive" });
          return;
        }
        current = useQuerySyncStore.getState().getTabState(tabId).textQuery;
        const errors = (["query", "projection", "sort"] as const)
          .map((k) => MongoQueryValidator.validateWithDetails(current[k], k).error)
          .filter((e): e is FieldSyntaxError => !!e);
        if (errors.length > 0) {
          toast({ title: COLLECTION_VIEW_TEXTS.syntaxError, description: errors.map((e) => friendlyParseMessage(e.message)).join(". ") || COLLECTION_VIEW_TEXTS.fixSyntax, variant: "destructive" });
          return;
        }
        try {
          filter = MongoQueryValidator.validateQuery(current.query.trim() || "{}");
          projection = MongoQueryValidator.validateProjection(current.projection.trim() || "{}");
          sort = MongoQueryValidator.validateSort(current.sort.trim() || "{}");
        } catch (error) {
          toast({ title: COLLECTION_VIEW_TEXTS.syntaxError, description: friendlyParseMessage((error as Error).message), variant: "destructive" });
          return;
        }
      }
      const skip = numberOf(current.skip);
      const limit = numberOf(current.limit);
      useRawQueryStore.getState().setParsedQuery(tabId, {
        type: "query",
        dbName: database,
        collectionName: collection,
        parsedQuery: { collection, operation: "FIND", filter, projection, sort, skip, limit, pageLimit: size, page },
      });
      abortRef.current?.abort();
      const controller = new AbortController();
      abortRef.current = controller;
      try {
        await useQueryResultsStore.getState().executeQuery(
          { tabId, connectionId, database, collection, filter, projection, sort, skip, limit, pageLimit: size, page, ...(position ? { position } : {}) },
          controller.signal,
        );
        if (controller.signal.aborted) return;
        const meta = useQueryResultsStore.getState().getDocumentMetadata(tabId, connectionId, database, collection);
        if (meta.position === "end" && typeof meta.totalCount === "number") setCurrentPage(Math.max(1, Math.ceil(meta.totalCount / (size || DEFAULT_PAGE_SIZE))));
        else if (meta.position === "start") setCurrentPage(1);
      } catch (error) {
        if (controller.signal.aborted) return;
        const message = (error as Error).message;
        setQueryError(COLLECTION_VIEW_TEXTS.executionError + message);
        useQueryResultsStore.setState({ error: message });
        useQueryResultsStore.getState().clearDocuments(tabId);
      }
    },
    [tabId, connectionId, database, collection, currentText, setCurrentPage],
  );

  // The first mount runs once.
  useEffect(() => {
    if (mounted.current || !connectionId || !database || !collection) return;
    mounted.current = true;
    void run("fresh", 1, pageLimit);
  }, [connectionId, database, collection, run, pageLimit]);

  useEffect(() => () => abortRef.current?.abort(), []);

  const execute = useCallback(() => {
    setCurrentPage(1);
    void run("fresh", 1, pageLimit);
  }, [run, pageLimit, setCurrentPage]);

  useEffect(() => {
    const onExecute = () => {
      if (useTabsStore.getState().activeTabId === tabId) execute();
    };
    document.addEventListener(EDITOR_EXECUTE_EVENT, onExecute);
    return () => document.removeEventListener(EDITOR_EXECUTE_EVENT, onExecute);
  }, [execute, tabId]);

  const loadQuery = (value: LoadedQuery) => {
    handOnTypedText();
    if (!applyLoadedFindQuery(tabId, value)) return;
    setCurrentPage(1);
    setPageLimit(DEFAULT_PAGE_SIZE);
  };

  const resetQuery = () => {
    handOnTypedText();
    setCurrentPage(1);
    setPageLimit(DEFAULT_PAGE_SIZE);
    useQuerySyncStore.getState().resetQueries(tabId);
    useQueryResultsStore.getState().clearDocuments(tabId);
    void run("fresh", 1, DEFAULT_PAGE_SIZE);
  };

  const setText = (change: Partial<TextQuery>) => {
    // An editor hands on its text when it goes, also when its tab was just closed. What it hands
    // on was typed (it never echoes a text set from outside), so it is a text change even when it
    // ends as the stored one: the text wins over the builder.
    if (!useTabsStore.getState().tabs.some((t) => t.id === tabId)) return;
    useQuerySyncStore.getState().updateTextQuery(tabId, change);
    if ("query" in change || "projection" in change || "sort" in change) setCurrentPage(1);
  };

  const digitKeys = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void run("fresh", currentPage, pageLimit);
      return;
    }
    if (!/^\d$/.test(event.key) && !DIGIT_KEYS.has(event.key) && !event.ctrlKey && !event.metaKey) event.preventDefault();
  };

  // The AI's query fills the fields; the user runs it.
  const applyAiFindQuery = useApplyAiFindQuery(
    useMemo(
      () => ({
        queryState: text,
        setQueryState: (next: TextQuery) => {
          handOnTypedText();
          useQuerySyncStore.getState().updateTextQuery(tabId, next);
        },
        setRawQuery: (record: RawQueryInput) => useRawQueryStore.getState().setParsedQuery(tabId, record),
        setPageLimit,
        setCurrentPage,
        database,
        collection,
      }),
      [text, tabId, database, collection, setCurrentPage, setPageLimit],
    ),
  );

  const rows = documents ?? [];
  const meta = metadata ?? { hasNext: false, nextSkip: 0 };
  const caption = paginationCaption(rows.length, currentPage, pageLimit, meta);
  const hasRecord = () => useRawQueryStore.getState().getRawQuery(tabId) !== null;
  const pagingBar = usePagingControls(paging, meta.hasNext, (page, size, position) => void run("paging", page, size, position), {
    refresh: () => void run(lastRunKind.current, currentPage, pageLimit),
    canJump: hasRecord,
    endPage: 1,
  });
  const connectionName = useConnectionStore((s) => s.selectedConnections.find((c) => c.id === connectionId)?.name ?? connectionId);

  const findQuery = () => {
    const current = currentText();
    return { filter: MongoQueryValidator.parseQuery(current.query), projection: MongoQueryValidator.parseProjection(current.projection), sort: MongoQueryValidator.parseSort(current.sort) };
  };
  const refreshPage = useCallback(() => void run("paging", currentPage, pageLimit), [run, currentPage, pageLimit]);

  const field = (kind: QueryKind) => {
    const error = syntaxErrors[kind];
    const label = kind[0]!.toUpperCase() + kind.slice(1);
    return (
      <div className="tw-query-field" title={COLLECTION_VIEW_TEXTS.tooltips[kind]}>
        <span>{label}</span>
        {visible ? (
          <QueryEditor
            kind={kind}
            ariaLabel={label}
            testId={`query-field-${kind}`}
            placeholder={COLLECTION_VIEW_TEXTS.placeholders[kind]}
            value={text[kind]}
            fields={fields}
            error={error}
            onChange={(value) => setText({ [kind]: value })}
          />
        ) : (
          // A hidden tab keeps a plain, disabled field in place of its editor.
          <input aria-label={label} data-testid={`query-field-${kind}`} className="tw-query-editor" disabled placeholder={COLLECTION_VIEW_TEXTS.placeholders[kind]} value={text[kind]} readOnly />
        )}
        {error ? (
          <span className="tw-query-field__error" role="alert" data-testid={`query-error-${kind}`}>
            {"⚠️" + (error.startColumn > 1 ? `Col ${error.startColumn}: ` : "") + friendlyParseMessage(error.message)}
          </span>
        ) : null}
      </div>
    );
  };

  return (
    <section className="tw-collection-view" data-testid="collection-view" style={{ position: "relative", display: "flex", flexDirection: "column", height: "100%" }}>
      <LoadingOverlay isLoading={isLoading} onCancel={() => abortRef.current?.abort()} />
      <nav aria-label="Breadcrumb" className="tw-collection-view__trail">
        {connectionName} / {database} / {collection}
      </nav>
      <div className="tw-collection-view__toolbar tw-tab-toolbar">
        <Button onClick={() => afterTyping(execute)} disabled={isLoading}>
          {COLLECTION_VIEW_TEXTS.execute}
        </Button>
        <QueryToolbar
          queryType="query"
          queryData={() => ({ collection: findQuery() })}
          isLoading={isLoading}
          onLoadQuery={loadQuery}
          onResetQuery={resetQuery}
          onClearResults={() => useQueryResultsStore.getState().clearDocuments(tabId)}
          collection={collection}
          database={database}
          connectionId={connectionId}
          tabId={tabId}
          hasResults={rows.length > 0}
          showVisualBuilder={showVisualBuilder}
          onToggleVisualBuilder={() => setShowVisualBuilder((shown) => !shown)}
        />
        <AiAssistantButton queryType="find" connectionId={connectionId} database={database} collectionName={collection} onApplyQuery={applyAiFindQuery} />
        <ExportCodeButton
          disabled={isLoading || text.query.trim() === "{}"}
          database={database}
          collection={collection}
          input={() => {
            const current = currentText();
            return queryInputForFind({ query: current.query, projection: current.projection, sort: current.sort, skip: current.skip, pageSize: current.limit.trim() || pageLimit });
          }}
        />
        <DataSourceButton sourceType="collection" context={() => {
            const query = findQuery();
            const current = currentText();
            return { connectionId, database, collection, query, documents: rows, limit: numberOf(current.limit) || 0, skip: numberOf(current.skip) || 0 };
          }} />
      </div>
      <div className="tw-collection-view__fields">
        {field("query")}
        {field("projection")}
        {field("sort")}
        <label title={COLLECTION_VIEW_TEXTS.tooltips.skip}>
          <span>Skip</span>
          <input aria-label="Skip" inputMode="numeric" placeholder="0" value={text.skip} onKeyDown={digitKeys} onChange={(e) => setText({ skip: e.target.value.replace(/\D/g, "") })} />
        </label>
        <label title={COLLECTION_VIEW_TEXTS.tooltips.limit}>
          <span>Limit</span>
          <input aria-label="Limit" inputMode="numeric" placeholder="0" value={text.limit} onKeyDown={digitKeys} onChange={(e) => setText({ limit: e.target.value.replace(/\D/g, "") })} />
        </label>
      </div>
      <ResultPagingBar
          {...pagingBar}
          isLoading={isLoading}
          renderInfo={() => caption}
          viewMode={viewMode}
          onViewModeChange={changeMode}
        >
          <OutputBarEndSlot slotRef={setBarEnd} />
        </ResultPagingBar>
      <Group orientation="horizontal" className="tw-collection-view__split" style={{ flex: 1, minHeight: 0 }}>
      <Panel id="results" minSize="40%">
      {/* The panel is a block box: the results take its height, so the viewer below has one to fill. */}
      <div className="tw-collection-view__results" style={{ height: "100%", display: "flex", flexDirection: "column", minHeight: 0 }}>
        {queryError ? (
          <p role="alert" data-testid="query-execution-error">
            {queryError}
          </p>
        ) : rows.length > 0 && visible ? (
          <OutputBarEndProvider value={barEnd}>
            <ResultViewer
              mode={viewMode}
              data={rows}
              connectionId={connectionId}
              database={database}
              collection={collection}
              tabId={tabId}
              enableContextMenu
              pageSize={numberOf(text.limit)}
              skip={text.skip}
              {...(executionTime !== undefined ? { executionTime } : {})}
              onRefresh={refreshPage}
              enableDraggable={showVisualBuilder}
            />
          </OutputBarEndProvider>
        ) : rows.length > 0 ? (
          <p>
            {COLLECTION_VIEW_TEXTS.resultsAvailable} / {COLLECTION_VIEW_TEXTS.switchToView}
          </p>
        ) : (
          <ContextMenu>
            <ContextMenuTrigger asChild>
              <p data-testid="no-documents">
                {COLLECTION_VIEW_TEXTS.noDocuments} / {COLLECTION_VIEW_TEXTS.addHint}
              </p>
            </ContextMenuTrigger>
            <ContextMenuContent>
              <ContextMenuItem onSelect={() => setAddDocumentDialogOpen(true)}>{COLLECTION_VIEW_TEXTS.addDocument}</ContextMenuItem>
            </ContextMenuContent>
          </ContextMenu>
        )}
        <DocumentDialog
          isOpen={isAddDocumentDialogOpen}
          onClose={() => setAddDocumentDialogOpen(false)}
          data={{ _id: null }}
          connectionId={connectionId}
          database={database}
          collection={collection}
          onEdit={() => void run("paging", currentPage, pageLimit)}
        />
      </div>
      </Panel>
      {showVisualBuilder ? (
        <>
          <Separator aria-label={COLLECTION_VIEW_TEXTS.resizeBuilder} className="tw-collection-view__handle" />
          <Panel id="visual-builder" defaultSize="40%" minSize="30%">
            <aside className="tw-collection-view__builder" style={{ height: "100%", overflow: "auto" }}>
              {!visible ? (
                <p>
                  {COLLECTION_VIEW_TEXTS.builderHeading} / {COLLECTION_VIEW_TEXTS.switchToView}
                </p>
              ) : builderState?.visualError || builderState?.lastChangedBy === "text" ? (
                <div role="status" data-testid="builder-status">
                  <h3>{COLLECTION_VIEW_TEXTS.builderHeading}</h3>
                  <p>{builderState.visualError ?? COLLECTION_VIEW_TEXTS.builderUpdating}</p>
                  {builderState.visualError ? <p>{COLLECTION_VIEW_TEXTS.builderUnchanged}</p> : null}
                </div>
              ) : (
                <Suspense fallback={null}>
                  <VisualQueryBuilder tabId={tabId} fields={fields} />
                </Suspense>
              )}
            </aside>
          </Panel>
        </>
      ) : null}
      </Group>
      <QueryErrorDialog
        open={executeError && isActive}
        message={storeError}
        onClose={() => useQueryResultsStore.setState({ error: null, executeError: false })}
      />
    </section>
  );
}
