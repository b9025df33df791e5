import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { sqlService } from "../api/sqlService.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { SQL_RESULT_KEY } from "../../../state/queryResults.ts";
import { useQueryResultsStore } from "../../../state/queryResultsStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { useUIStore } from "../../../state/uiStore.ts";
import { useDefaultResultView } from "../../../state/userSettingsStore.ts";
import { rememberViewMode, viewModeOf } from "../../../queryKit/resultViewer/viewMode.ts";
import { QueryErrorDialog } from "../../../shared/ui/QueryErrorDialog.tsx";
import { usePageEditorTheme } from "../../../shared/codeEditor/QueryEditor.tsx";
import { QueryToolbar } from "../../../queryKit/queryToolbar/QueryToolbar.tsx";
import type { LoadedQuery } from "../../../queryKit/queryToolbar/toolbarActions.ts";
import { LoadingOverlay } from "../../../queryKit/resultViewer/LoadingOverlay.tsx";
import { DEFAULT_PAGE_SIZE, PaginationControl } from "../../../queryKit/resultViewer/PaginationControl.tsx";
import { ResultViewer } from "../../../queryKit/resultViewer/ResultViewer.tsx";
import { ViewModeSelect } from "../../../queryKit/resultViewer/ResultPagingBar.tsx";
import { EditorOutputSplit, HiddenEditorNotice } from "../../../shared/ui/EditorOutputSplit.tsx";
import type { ViewMode } from "../../../queryKit/resultViewer/viewMode.ts";
import { Alert } from "../../../shared/ui/Alert.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "../../../shared/ui/ContextMenu.tsx";
import type { TabViewProps } from "../../../state/tabViews.ts";
import { SchemaPanel } from "./SchemaPanel.tsx";
import { statementToRun } from "../../../shared/codeEditor/codeEditorKit.ts";
import { afterTyping, useHandedText } from "../../../shared/codeEditor/typingPause.ts";
import { createSqlEditor, type SqlEditor } from "./sqlCodeEditor.ts";
import type { LoadedSchemas } from "./sqlCompletions.ts";
import { SQL_EDITOR_CONSTANTS as C, SQL_TEXTS as T, type DetectedTable, type SqlSupportedFeatures, type SqlTranslation, type TableSchemaInfo } from "./sqlEditorConstants.ts";
import { SqlFeaturesDialog } from "./SqlFeaturesDialog.tsx";
import { SqlTranslateDialog } from "./SqlTranslateDialog.tsx";
import { detectTables } from "./tableDetection.ts";
import { LayoutToggleIcon } from "../../../shared/ui/icons.tsx";

export function sqlCaption(rows: number, startIdx: number): string {
  return rows === 0 ? T.noDocuments : T.showing(startIdx, startIdx + rows - 1);
}

/** What a loaded or reset query puts in the editor. */
export function loadedSqlText(value: LoadedQuery | string | null | undefined): string {
  if (typeof value === "string") return value;
  if (value && value.type === "sql" && typeof value.raw === "string") return value.raw;
  return C.DEFAULT_SQL_QUERY;
}

/** A translation reply opens the dialog only with both the command and the statement. */
export function translationOutcome(reply: SqlTranslation | null | undefined): { ok: true; translation: SqlTranslation } | { ok: false; message: string } {
  if (reply && reply.mongodb_shell_command && reply.original_sql) return { ok: true, translation: reply };
  return { ok: false, message: reply?.error || T.translationFailedDefault };
}

const EMPTY: unknown[] = [];

export default function SqlToMongoEditor({ tab, visible = true, onShellQueryChange }: TabViewProps) {
  const { id: tabId, connectionId, database } = tab;
  const rows = useQueryResultsStore((s) => s.documents[tabId]?.[SQL_RESULT_KEY]) ?? EMPTY;
  const metadata = useQueryResultsStore((s) => s.documentMetadata[tabId]?.[SQL_RESULT_KEY]);
  const executionTime = useQueryResultsStore((s) => s.executionTime[tabId]?.[SQL_RESULT_KEY]);
  const sqlError = useQueryResultsStore((s) => s.shellError[tabId]?.[SQL_RESULT_KEY]);
  const isLoading = useTabsStore((s) => s.tabs.find((t) => t.id === tabId)?.isLoading === true);
  const orientation = useUIStore((s) => s.resultViewerOrientation);
  const pageTheme = usePageEditorTheme();
  const defaultView = useDefaultResultView();

  const storedText = tab.shellQuery ?? C.DEFAULT_SQL_QUERY;
  const [executedQuery, setExecutedQuery] = useState<string | null>(null);
  const [viewMode, setViewMode] = useState<ViewMode>(() => viewModeOf(tabId, defaultView));
  const [paging, setPaging] = useState({ currentPage: 1, pageSize: DEFAULT_PAGE_SIZE, startIdx: 1 });
  // The selection as the actions read it; the view re-renders only when there comes or goes one.
  const selection = useRef("");
  const [hasSelection, setHasSelection] = useState(false);
  const [editorReady, setEditorReady] = useState(false);
  const [isTranslating, setTranslating] = useState(false);
  const [translatedQuery, setTranslatedQuery] = useState<SqlTranslation | null>(null);
  const [isLoadingFeatures, setLoadingFeatures] = useState(false);
  const [supportedFeatures, setSupportedFeatures] = useState<SqlSupportedFeatures | null>(null);
  const [showFeaturesDialog, setShowFeaturesDialog] = useState(false);
  const [tables, setTables] = useState<DetectedTable[]>(() => detectTables(tab.shellQuery ?? C.DEFAULT_SQL_QUERY));
  const [schemas, setSchemas] = useState<Record<string, TableSchemaInfo>>({});
  const [failure, setFailure] = useState<string | null>(null);

  // The editor's text as typed: Execute and Translate read it; the tab, the toolbar and the
  // table detection hear of it once typing pauses.
  const textRef = useRef(storedText);
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<SqlEditor | null>(null);
  const abort = useRef<AbortController | null>(null);
  const detectTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const loadedSchemas = useMemo<LoadedSchemas>(() => {
    const map = new Map<string, { tableName: string; fields: string[] }>();
    for (const table of tables) {
      const fields = schemas[table.alias]?.fields;
      if (fields) map.set(table.alias, { tableName: table.tableName, fields });
    }
    return map;
  }, [tables, schemas]);
  const schemasRef = useRef(loadedSchemas);
  useEffect(() => {
    schemasRef.current = loadedSchemas;
  }, [loadedSchemas]);

  useEffect(
    () => () => {
      abort.current?.abort();
      if (detectTimer.current) clearTimeout(detectTimer.current);
    },
    [],
  );

  const run = useCallback(
    async (statement: string, page: number, pageSize: number) => {
      abort.current?.abort();
      const controller = new AbortController();
      abort.current = controller;
      try {
        await useQueryResultsStore.getState().executeSql({ tabId, connectionId, database, sql: statement, page, pageLimit: pageSize }, controller.signal);
      } catch (error) {
        if (controller.signal.aborted) return;
        setFailure(error instanceof Error && error.message ? error.message : String(error));
      }
    },
    [tabId, connectionId, database],
  );

  const execute = (statement: string) => {
    if (!statement.trim()) return;
    setExecutedQuery(statement);
    setPaging((p) => ({ ...p, currentPage: 1, pageSize: DEFAULT_PAGE_SIZE, startIdx: 1 }));
    void run(statement, 1, DEFAULT_PAGE_SIZE);
  };
  const latestExecute = useRef(execute);
  useEffect(() => {
    latestExecute.current = execute;
  });

  const handed = useHandedText(
    storedText,
    (next) => {
      onShellQueryChange(next);
      setTables(detectTables(next));
      if (detectTimer.current) clearTimeout(detectTimer.current);
      detectTimer.current = setTimeout(() => setTables(detectTables(textRef.current)), C.PARSE_DEBOUNCE_MS);
    },
    (next) => {
      textRef.current = next;
      editor.current?.setText(next);
    },
  );
  const typeText = (next: string) => {
    textRef.current = next;
    handed.typed(next);
  };
  const latestChange = useRef(typeText);
  useEffect(() => {
    latestChange.current = typeText;
  });

  useEffect(() => {
    if (!visible || !host.current) return;
    const made = createSqlEditor(host.current, textRef.current, pageTheme === "mongodb-dark" ? "vs-dark" : "light", {
      onChange: (next) => latestChange.current(next),
      onSelectionChange: (selected) => {
        selection.current = selected;
        setHasSelection(selected.trim() !== "");
      },
      onExecute: (statement) => latestExecute.current(statement),
      schemas: () => schemasRef.current,
    });
    editor.current = made;
    setEditorReady(true);
    return () => {
      made.destroy();
      editor.current = null;
      setEditorReady(false);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [visible]);
  useEffect(() => editor.current?.setTheme(pageTheme === "mongodb-dark" ? "vs-dark" : "light"), [pageTheme]);

  const loadText = handed.replace;

  const changePage = (page: number) => {
    if (page < 1) return;
    setPaging((p) => ({ ...p, currentPage: page, startIdx: (page - 1) * p.pageSize + 1 }));
    void run(executedQuery ?? textRef.current, page, paging.pageSize);
  };
  const changePageSize = (size: number) => {
    setPaging({ currentPage: 1, pageSize: size, startIdx: 1 });
    void run(executedQuery ?? textRef.current, 1, size);
  };

  const translate = async () => {
    const statement = statementToRun(selection.current, textRef.current);
    if (!statement.trim()) {
      toast({ title: T.noQueryTitle, description: T.noQueryDescription, variant: "destructive" });
      return;
    }
    setTranslating(true);
    try {
      const outcome = translationOutcome(await sqlService.translate(connectionId, { sql_query: statement, database }));
      if (outcome.ok) setTranslatedQuery(outcome.translation);
      else toast({ title: T.translationFailed, description: outcome.message, variant: "destructive" });
    } catch {
      toast({ title: T.translationError, description: T.translationErrorDescription, variant: "destructive" });
    } finally {
      setTranslating(false);
    }
  };

  const showFeatures = async () => {
    setLoadingFeatures(true);
    try {
      setSupportedFeatures(await sqlService.getSupportedFeatures());
      setShowFeaturesDialog(true);
    } catch {
      toast({ title: T.featuresFailed, description: T.featuresFailedDescription, variant: "destructive" });
    } finally {
      setLoadingFeatures(false);
    }
  };

  const loadSchema = async (table: DetectedTable) => {
    setSchemas((all) => ({ ...all, [table.alias]: { fields: all[table.alias]?.fields ?? null, loading: true } }));
    try {
      const reply = await mongoServiceClient.getCollectionFields(connectionId, database, table.tableName, C.SCHEMA_SAMPLE_SIZE);
      const fields = Array.isArray(reply?.fields) ? reply.fields.filter((f): f is string => typeof f === "string") : [];
      setSchemas((all) => ({ ...all, [table.alias]: { fields, loading: false } }));
      toast({ title: T.schemaLoaded, description: T.schemaLoadedDescription(table.tableName) });
    } catch {
      setSchemas((all) => ({ ...all, [table.alias]: { fields: null, loading: false, error: T.schemaError } }));
      toast({ title: T.schemaLoadFailed, description: T.schemaLoadFailedDescription(table.tableName), variant: "destructive" });
    }
  };

  // Count Documents counts the statement that ran, not the text now in the editor.
  const countExecuted = useMemo(
    () => (executedQuery ? async () => (await sqlService.count(connectionId, { sql_query: executedQuery, database })).count : undefined),
    [connectionId, database, executedQuery],
  );
  const pageable = rows.length > 0;
  const output = () => {
    if (!visible) return <p>{T.resultsHidden} / {T.switchToView}</p>;
    if (isLoading) return <p>{T.executing}</p>;
    if (rows.length === 0) {
      return (
        <div>
          <h4>{T.noResults}</h4>
          <p>{T.noResultsHint}</p>
        </div>
      );
    }
    return (
      <ResultViewer
        data={rows}
        mode={viewMode}
        enableContextMenu={false}
        connectionId={connectionId}
        database={database}
        collection={SQL_RESULT_KEY}
        tabId={tabId}
        {...(countExecuted ? { countDocuments: countExecuted } : {})}
        {...(executionTime !== undefined ? { executionTime } : {})}
      />
    );
  };

  return (
    <section className="tw-sql-view" data-testid="sql-view" style={{ position: "relative", display: "flex", flexDirection: "column", height: "100%" }}>
      <div className="tw-sql-view__actions tw-tab-toolbar" role="toolbar" aria-label="SQL actions">
        <Button onClick={() => afterTyping(() => execute(statementToRun(selection.current, textRef.current)))} disabled={isLoading || !editorReady}>
          {T.execute}
        </Button>
        <Button variant="outline" title={T.executeSelected} onClick={() => afterTyping(() => execute(statementToRun(selection.current, textRef.current)))} disabled={isLoading || !hasSelection}>
          {T.selected}
        </Button>
        <QueryToolbar
          queryType="sql"
          queryData={() => ({ sql: { query: textRef.current } })}
          isLoading={isLoading}
          onLoadQuery={(value) => loadText(loadedSqlText(value))}
          onResetQuery={() => loadText(C.DEFAULT_SQL_QUERY)}
          onClearResults={() => useQueryResultsStore.getState().clearDocuments(tabId)}
          connectionId={connectionId}
          onTranslate={() => afterTyping(() => void translate())}
          onShowFeatures={() => void showFeatures()}
          isTranslating={isTranslating}
          isLoadingFeatures={isLoadingFeatures}
          hasSelection={hasSelection}
          tabId={tabId}
          database={database}
          hasResults={rows.length > 0}
        />
        <Button variant="ghost" aria-label={T.toggleLayout} title={T.toggleLayout} onClick={() => useUIStore.getState().toggleResultViewerOrientation()}>
          <LayoutToggleIcon />
        </Button>
      </div>
      <p className="tw-sql-view__hint" data-testid="sql-hint">
        {hasSelection ? T.hintSelection : T.hint}
      </p>
      <SchemaPanel tables={tables} schemas={schemas} onLoad={(table) => void loadSchema(table)} />
      <EditorOutputSplit
        id="sql"
        orientation={orientation === "vertical" ? "vertical" : "horizontal"}
        sizes={{ editor: "50%", output: "50%", editorMin: "20%", outputMin: "20%" }}
        resizeLabel={T.resizeHandle}
        outputClassName="tw-sql-view__output"
        outputTitle={T.output}
        editor={
          visible ? (
            <ContextMenu>
              <ContextMenuTrigger asChild>
                <div ref={host} className="tw-sql-view__editor" style={{ height: "100%" }} onBlur={handed.flush} />
              </ContextMenuTrigger>
              <ContextMenuContent>
                <ContextMenuItem onSelect={() => execute(statementToRun(editor.current?.selectedText() ?? "", textRef.current))}>{T.executeAction}</ContextMenuItem>
              </ContextMenuContent>
            </ContextMenu>
          ) : (
            <HiddenEditorNotice name={T.editorName} text={T.editorHidden} />
          )
        }
        outputBar={
          <>
            <PaginationControl
              currentPage={paging.currentPage}
              pageSize={paging.pageSize}
              hasNextPage={metadata?.hasNext === true}
              isLoading={isLoading}
              disabled={!pageable && paging.currentPage === 1}
              renderInfo={() => sqlCaption(rows.length, paging.startIdx)}
              onPageChange={changePage}
              onPageSizeChange={changePageSize}
            />
            <ViewModeSelect value={viewMode} onChange={(mode) => (rememberViewMode(tabId, mode), setViewMode(mode))} />
          </>
        }
        notice={
          sqlError ? (
            <Alert variant="destructive" data-testid="sql-error">
              {sqlError}
            </Alert>
          ) : null
        }
      >
        {output()}
      </EditorOutputSplit>
      <LoadingOverlay isLoading={isLoading} message={T.executing} onCancel={() => abort.current?.abort()} />
      <SqlTranslateDialog translation={translatedQuery} onClose={() => setTranslatedQuery(null)} />
      <SqlFeaturesDialog features={supportedFeatures} open={showFeaturesDialog} onClose={() => setShowFeaturesDialog(false)} />
      <QueryErrorDialog open={failure !== null && visible} message={failure} onClose={() => setFailure(null)} />
    </section>
  );
}
