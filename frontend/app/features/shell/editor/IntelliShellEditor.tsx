import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { checkMongoshBinary, isDesktopApp } from "../../../shared/native/index.ts";
import { ensureMongoshUsable } from "../../../shared/shellSettings/shellSettingsService.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { resultKey, SHELL_COLLECTION } from "../../../state/queryResults.ts";
import { useQueryResultsStore } from "../../../state/queryResultsStore.ts";
import { useRawQueryStore } from "../../../state/rawQueryStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { useUIStore } from "../../../state/uiStore.ts";
import { useDefaultResultView } from "../../../state/userSettingsStore.ts";
import { MongoQueryValidator, type FieldSyntaxError } from "../../../shared/codeEditor/queryValidator.ts";
import { rememberViewMode, viewModeOf } from "../../../queryKit/resultViewer/viewMode.ts";
import { usePageEditorTheme } from "../../../shared/codeEditor/QueryEditor.tsx";
import { statementToRun } from "../../../shared/codeEditor/codeEditorKit.ts";
import { QueryToolbar } from "../../../queryKit/queryToolbar/QueryToolbar.tsx";
import type { LoadedQuery } from "../../../queryKit/queryToolbar/toolbarActions.ts";
import { LoadingOverlay } from "../../../queryKit/resultViewer/LoadingOverlay.tsx";
import { DEFAULT_PAGE_SIZE, PaginationControl } from "../../../queryKit/resultViewer/PaginationControl.tsx";
import { ResultViewer } from "../../../queryKit/resultViewer/ResultViewer.tsx";
import { ViewModeSelect } from "../../../queryKit/resultViewer/ResultPagingBar.tsx";
import { EditorOutputSplit, HiddenEditorNotice } from "../../../shared/ui/EditorOutputSplit.tsx";
import type { ViewMode } from "../../../queryKit/resultViewer/viewMode.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "../../../shared/ui/ContextMenu.tsx";
import { MongoshRequiredDialog } from "../../../shared/shellSettings/MongoshRequiredDialog.tsx";
import { Switch } from "../../../shared/ui/Switch.tsx";
import type { TabViewProps } from "../../../state/tabViews.ts";
import { createShellEditor, type ShellEditor } from "./shellCodeEditor.ts";
import { defaultShellScript, encodeShellScript, shellRawQuery } from "./shellScript.ts";
import { LayoutToggleIcon } from "../../../shared/ui/icons.tsx";

const RealtimeShellTerminal = lazy(() => import("../realtime/RealtimeShellTerminal.tsx"));

export const SHELL_TEXTS = {
  execute: "Execute",
  selected: "Selected",
  executeSelected: "Execute Selected",
  executeQuery: "Execute Query",
  formatQuery: "Format Query",
  syntaxError: "Syntax Error",
  syntaxErrorInSelection: "Syntax Error in Selection",
  formatFailed: "Unable to format query",
  formatFailedDescription: "Check the query syntax and try again. Your query has not been changed.",
  realtime: "Real-time Shell",
  connecting: "Establishing Shell Connection",
  connectingDetail: "Preparing MongoDB shell environment for faster query execution...",
  connectionFailed: "Connection Failed",
  connectionFailedDefault: "Unable to establish shell connection. Please try again.",
  establishFailed: "Failed to establish shell connection",
  connectFailed: "Connection failed",
  tryAgain: "Try Again",
  installShell: "Install MongoDB Shell",
  editorHidden: "Switch to this tab to edit queries",
  editorName: "Shell Editor",
  resultsHidden: "Query results available",
  switchToView: "Switch to this tab to view",
  truncated: "This script reached the result capture limit. Add a query limit or use the real-time shell to continue the cursor.",
  outputConnecting: "Establishing connection...",
  outputError: "Shell connection required",
  outputIdle: "Ready to connect...",
  output: "Query Output",
  toggleLayout: "Toggle layout orientation",
  resizeHandle: "Resize shell query and output",
  noDocuments: "No Documents",
  mongoshRequired: "MongoDB Shell Required",
  mongoshMissing: "Install MongoDB Shell using the in-app downloader.",
} as const;

type Status = "idle" | "connecting" | "connected" | "error";

export function shellCaption(rows: number, page: number, size: number, total: number | undefined, truncated: boolean): string {
  const known = typeof total === "number" && !truncated;
  if (rows === 0) return SHELL_TEXTS.noDocuments + (known ? ` · Total: ${total}` : "");
  const from = (page - 1) * size + 1;
  return `Showing ${from} to ${from + rows - 1}` + (known ? ` of ${total}` : "");
}

const errorTextOf = (value: unknown): string | null => {
  if (value === null || value === undefined) return null;
  if (typeof value === "string") return value;
  const record = value as Record<string, unknown>;
  for (const key of ["errmsg", "message"]) if (typeof record[key] === "string") return record[key] as string;
  return JSON.stringify(value);
};

export default function IntelliShellEditor({ tab, visible = true, onShellQueryChange }: TabViewProps) {
  const { id: tabId, connectionId, database, collection } = tab;
  const key = resultKey(connectionId, database, SHELL_COLLECTION);
  const rows = useQueryResultsStore((s) => s.documents[tabId]?.[key]) ?? [];
  const metadata = useQueryResultsStore((s) => s.documentMetadata[tabId]?.[key]);
  const executionTime = useQueryResultsStore((s) => s.executionTime[tabId]?.[key]);
  const shellError = useQueryResultsStore((s) => s.shellError[tabId]?.[key]);
  const isLoading = useTabsStore((s) => s.tabs.find((t) => t.id === tabId)?.isLoading === true);
  const orientation = useUIStore((s) => s.resultViewerOrientation);
  const pageTheme = usePageEditorTheme();

  const [status, setStatus] = useState<Status>("idle");
  const [connectionError, setConnectionError] = useState<string | null>(null);
  const defaultView = useDefaultResultView();
  const [viewMode, setViewMode] = useState<ViewMode>(() => viewModeOf(tabId, defaultView));
  const [selection, setSelection] = useState("");
  const [isRealtime, setRealtime] = useState(tab.type === "realtime-shell");
  const [localError, setLocalError] = useState<string | null>(null);
  const [validation, setValidation] = useState<FieldSyntaxError | null>(null);
  const [paging, setPaging] = useState({ currentPage: 1, pageSize: DEFAULT_PAGE_SIZE });
  const [mongoshProblem, setMongoshProblem] = useState<string | null>(null);
  const [mongoshDialogOpen, setMongoshDialogOpen] = useState(false);
  const [scriptText, setScriptText] = useState(() => tab.shellQuery ?? defaultShellScript(collection));
  const script = useRef(scriptText);
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<ShellEditor | null>(null);
  const abort = useRef<AbortController | null>(null);
  const formatting = useRef(false);
  const mongoshChecked = useRef(false);

  const setTabLoading = (loading: boolean) => useTabsStore.getState().updateTab(tabId, { isLoading: loading });

  // Opens the tab's shell session whenever the status falls back to idle. The attempt's own
  // status change must not cancel it, so only a newer attempt or a change of tab does.
  const connectRun = useRef(0);
  useEffect(
    () => () => {
      connectRun.current += 1;
    },
    [tabId, connectionId],
  );
  useEffect(() => {
    if (status !== "idle" || !tabId || !connectionId) return;
    const run = ++connectRun.current;
    const current = () => run === connectRun.current;
    void (async () => {
      setStatus("connecting");
      setTabLoading(true);
      try {
        const existing = await mongoServiceClient.getShellConnectionStatus(connectionId, tabId);
        if (existing?.connected === true && existing.health_status === "healthy") {
          if (current()) setStatus("connected");
          return;
        }
        const made = await mongoServiceClient.establishShellConnection(connectionId, tabId);
        if (!current()) return;
        if (made?.success === true) setStatus("connected");
        else {
          setConnectionError(SHELL_TEXTS.establishFailed);
          setStatus("error");
        }
      } catch (error) {
        if (!current()) return;
        setConnectionError(error instanceof Error && error.message ? error.message : SHELL_TEXTS.connectFailed);
        setStatus("error");
      } finally {
        setTabLoading(false);
      }
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [status, tabId, connectionId]);

  useEffect(() => {
    if (!visible || mongoshChecked.current || !isDesktopApp()) return;
    mongoshChecked.current = true;
    checkMongoshBinary()
      .then((binary) => ensureMongoshUsable(binary))
      .then(() => setMongoshProblem(null))
      .catch((error: unknown) => {
        setMongoshProblem(error instanceof Error ? error.message : String(error));
        setMongoshDialogOpen(true);
      });
  }, [visible]);

  useEffect(() => () => abort.current?.abort(), []);

  // Records complete in the order they were asked for: the parser reads one script at a time.
  const recordRun = useCallback(
    async (text: string) => {
      const record = await shellRawQuery(text, useTabsStore.getState().tabs.find((t) => t.id === tabId)?.database ?? database, collection);
      useRawQueryStore.getState().setParsedQuery(tabId, record);
    },
    [tabId, database, collection],
  );

  const runScript = useCallback(
    async (text: string, page: number, pageSize: number, paginationKey: string | null, encoded?: string) => {
      if (!text.trim() || useTabsStore.getState().tabs.find((t) => t.id === tabId)?.isLoading) return;
      abort.current?.abort();
      const controller = new AbortController();
      abort.current = controller;
      const db = useTabsStore.getState().tabs.find((t) => t.id === tabId)?.database ?? database;
      try {
        await useQueryResultsStore.getState().executeShell(tabId, connectionId, db, encoded ?? encodeShellScript(text), page, pageSize, paginationKey, controller.signal);
        if (controller.signal.aborted) return;
        const after = useTabsStore.getState().tabs.find((t) => t.id === tabId)?.database ?? db;
        if (!useQueryResultsStore.getState().shellError[tabId]?.[resultKey(connectionId, after, SHELL_COLLECTION)]) await recordRun(text);
      } catch (error) {
        if ((error as Error)?.message === "ABORTED" || controller.signal.aborted) return;
        useQueryResultsStore.getState().clearShellOutput(tabId, connectionId, db);
      }
    },
    [tabId, connectionId, database, recordRun],
  );

  const checked = (text: string, title: string): boolean => {
    const result = MongoQueryValidator.validateShellSyntax(text);
    if (result.isValid || !result.error) return true;
    setLocalError(result.error.message);
    useQueryResultsStore.getState().clearShellOutput(tabId, connectionId, database);
    toast({ title, description: result.error.message, variant: "destructive" });
    return false;
  };

  const executeAll = () => {
    const text = script.current;
    if (!checked(text, SHELL_TEXTS.syntaxError)) return;
    setLocalError(null);
    setPaging((p) => ({ ...p, currentPage: 1 }));
    void runScript(text, 1, paging.pageSize, null);
  };

  const executeSelection = () => {
    if (selection === "") return executeAll();
    if (!selection.trim() || !checked(selection, SHELL_TEXTS.syntaxErrorInSelection)) return;
    setLocalError(null);
    setPaging((p) => ({ ...p, currentPage: 1 }));
    void runScript(selection, 1, paging.pageSize, null);
  };

  const latest = useRef({ runScript, pageSize: paging.pageSize });
  useEffect(() => {
    latest.current = { runScript, pageSize: paging.pageSize };
  });

  const format = useCallback(async () => {
    const current = editor.current;
    if (!current || formatting.current) return;
    formatting.current = true;
    const before = current.view.state.doc.toString();
    try {
      const { formatShellQuery } = await import("./formatShellQuery.ts");
      const result = await formatShellQuery(before);
      if (current.view.state.doc.toString() === before && result !== before) current.replaceAll(result);
    } catch {
      if (current.view.state.doc.toString() === before) {
        toast({ title: SHELL_TEXTS.formatFailed, description: SHELL_TEXTS.formatFailedDescription, variant: "destructive" });
      }
    } finally {
      formatting.current = false;
    }
  }, []);

  const changeText = (text: string) => {
    script.current = text;
    setScriptText(text);
    onShellQueryChange(text);
  };
  const latestChange = useRef(changeText);
  useEffect(() => {
    latestChange.current = changeText;
  });

  const editorShown = visible && !isRealtime;
  useEffect(() => {
    if (!editorShown || !host.current) return;
    const made = createShellEditor(host.current, script.current, pageTheme === "mongodb-dark" ? "vs-dark" : "light", {
      onChange: (text) => latestChange.current(text),
      onSelectionChange: setSelection,
      onValidation: setValidation,
      onExecute: (text) => {
        setPaging((p) => ({ ...p, currentPage: 1 }));
        void latest.current.runScript(text, 1, latest.current.pageSize, null);
      },
      onExecuteSelected: (text) => {
        if (text.trim()) void latest.current.runScript(text, 1, latest.current.pageSize, null);
      },
      onFormat: () => void format(),
      collection: () => collection,
    });
    editor.current = made;
    return () => {
      made.destroy();
      editor.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editorShown]);
  useEffect(() => editor.current?.setTheme(pageTheme === "mongodb-dark" ? "vs-dark" : "light"), [pageTheme]);

  const loadScript = (text: string) => {
    script.current = text;
    setScriptText(text);
    editor.current?.setText(text);
    onShellQueryChange(text);
    setLocalError(null);
    void recordRun(text);
  };
  const loadQuery = (value: LoadedQuery | string) => {
    if (typeof value === "string") return loadScript(value);
    loadScript(value.type === "shell" && typeof value.raw === "string" ? value.raw : defaultShellScript(collection));
  };

  const changePage = (page: number) => {
    if (page < 1) return;
    setPaging((p) => ({ ...p, currentPage: page }));
    const record = useRawQueryStore.getState().getRawQuery(tabId);
    const encoded = record?.type === "shell" && record.encodedQuery ? record.encodedQuery : undefined;
    void runScript(record?.rawBackup ?? script.current, page, paging.pageSize, metadata?.paginationKey ?? null, encoded);
  };

  const truncated = metadata?.truncated === true;
  const total = metadata?.totalCount;
  const firstRow = rows[0];
  const pageable = rows.length > 0 && ((firstRow !== null && typeof firstRow === "object") || metadata?.hasNext === true || typeof metadata?.nextSkip === "number");
  const rowError = firstRow && typeof firstRow === "object" && "error" in (firstRow as object) ? errorTextOf((firstRow as Record<string, unknown>).error) : null;
  const outputError = localError ?? shellError ?? rowError;

  const output = () => {
    if (truncated && !shellError) return <p role="status" data-testid="shell-truncated">{SHELL_TEXTS.truncated}</p>;
    if (outputError) return <p role="alert" data-testid="shell-error">{outputError}</p>;
    if (status === "connecting") return <p>{SHELL_TEXTS.outputConnecting}</p>;
    if (status === "error") return <p>{SHELL_TEXTS.outputError}</p>;
    if (status === "idle") return <p>{SHELL_TEXTS.outputIdle}</p>;
    if (!visible) return <p>{SHELL_TEXTS.resultsHidden} / {SHELL_TEXTS.switchToView}</p>;
    return (
      <ResultViewer
        data={rows}
        mode={viewMode}
        enableContextMenu={false}
        connectionId={connectionId}
        database={database}
        collection=""
        tabId={tabId}
        {...(executionTime !== undefined ? { executionTime } : {})}
      />
    );
  };

  if (isRealtime) {
    return (
      // The terminal's transcript scrolls inside it: without a bounded height here it would grow to
      // its whole content, and its virtual list would render (and measure) every line each frame.
      <section className="tw-shell-view" data-testid="shell-view" style={{ height: "100%" }}>
        <Suspense fallback={null}>
          <RealtimeShellTerminal connectionId={connectionId} databaseName={database} tabId={tabId} onModeChange={setRealtime} />
        </Suspense>
      </section>
    );
  }

  const lastPage = typeof total === "number" ? Math.max(1, Math.ceil(total / paging.pageSize)) : 1;
  return (
    <section className="tw-shell-view" data-testid="shell-view" style={{ position: "relative", display: "flex", flexDirection: "column", height: "100%" }}>
      <div className="tw-shell-view__actions tw-tab-toolbar" role="toolbar">
        <Button onClick={executeAll} disabled={isLoading || !scriptText.trim() || status !== "connected"}>
          {SHELL_TEXTS.execute}
        </Button>
        <Button variant="outline" title={SHELL_TEXTS.executeSelected} onClick={executeSelection} disabled={isLoading || selection === "" || status !== "connected"}>
          {SHELL_TEXTS.selected}
        </Button>
        <QueryToolbar
          queryType="shell"
          queryData={() => ({ shell: { raw: scriptText } })}
          isLoading={isLoading}
          onLoadQuery={loadQuery}
          onResetQuery={() => loadScript(defaultShellScript(collection))}
          onClearResults={() => useQueryResultsStore.getState().clearShellOutput(tabId, connectionId, database)}
          connectionId={connectionId}
          collection={collection}
          tabId={tabId}
          database={database}
          hasSelection={selection !== ""}
          hasResults={rows.length > 0}
        />
        <label style={{ marginLeft: "auto" }}>
          <span>{SHELL_TEXTS.realtime}</span>
          <Switch data-testid="realtime-shell-toggle" aria-label={SHELL_TEXTS.realtime} checked={false} disabled={status !== "connected"} onCheckedChange={setRealtime} />
        </label>
        <Button variant="ghost" aria-label={SHELL_TEXTS.toggleLayout} title={SHELL_TEXTS.toggleLayout} onClick={() => useUIStore.getState().toggleResultViewerOrientation()}>
          <LayoutToggleIcon />
        </Button>
      </div>
      {mongoshProblem ? (
        <div role="alert" data-testid="mongosh-required">
          <strong>{SHELL_TEXTS.mongoshRequired}</strong> {mongoshProblem}
          <Button variant="outline" size="sm" onClick={() => setMongoshDialogOpen(true)}>
            {SHELL_TEXTS.installShell}
          </Button>
        </div>
      ) : null}
      <MongoshRequiredDialog open={mongoshDialogOpen} onOpenChange={setMongoshDialogOpen} onSuccess={() => setMongoshProblem(null)} />
      <EditorOutputSplit
        id="shell"
        orientation={orientation === "vertical" ? "vertical" : "horizontal"}
        sizes={orientation === "vertical" ? { editor: "75%", output: "25%", editorMin: "30%", outputMin: "11%" } : { editor: "60%", output: "40%", editorMin: "30%", outputMin: "11%" }}
        resizeLabel={SHELL_TEXTS.resizeHandle}
        outputClassName="tw-shell-view__output"
        outputTitle={SHELL_TEXTS.output}
        editor={
          <>
            {validation ? (
              <div role="alert" data-testid="shell-validation-banner">
                ⚠️ Line {validation.startLine}
                {validation.startColumn > 1 ? `, Column ${validation.startColumn}` : ""}: {validation.message}
              </div>
            ) : null}
            {visible ? (
              <ContextMenu>
                <ContextMenuTrigger asChild>
                  <div ref={host} className="tw-shell-view__editor" style={{ height: "100%" }} />
                </ContextMenuTrigger>
                <ContextMenuContent>
                  <ContextMenuItem
                    onSelect={() => {
                      const selected = editor.current?.selectedText() ?? "";
                      setPaging((p) => ({ ...p, currentPage: 1 }));
                      void runScript(statementToRun(selected, scriptText), 1, paging.pageSize, null);
                    }}
                  >
                    {SHELL_TEXTS.executeQuery}
                  </ContextMenuItem>
                  <ContextMenuItem onSelect={() => void format()}>{SHELL_TEXTS.formatQuery}</ContextMenuItem>
                </ContextMenuContent>
              </ContextMenu>
            ) : (
              <HiddenEditorNotice name={SHELL_TEXTS.editorName} text={SHELL_TEXTS.editorHidden} />
            )}
          </>
        }
        outputBar={
          <>
            <PaginationControl
              currentPage={paging.currentPage}
              pageSize={paging.pageSize}
              hasNextPage={metadata?.hasNext === true}
              isLoading={isLoading}
              disabled={!pageable}
              renderInfo={() => shellCaption(rows.length, paging.currentPage, paging.pageSize, total, truncated)}
              onPageChange={changePage}
              onPageSizeChange={(size) => setPaging({ currentPage: 1, pageSize: size })}
              onRefresh={executeAll}
              onJumpToStart={() => changePage(1)}
              onJumpToEnd={() => changePage(lastPage)}
              isAtStart={paging.currentPage <= 1}
              isAtEnd={metadata?.hasNext !== true}
              jumpToEndDisabled={typeof total !== "number" || truncated}
            />
            <ViewModeSelect disabled={!pageable} value={viewMode} onChange={(mode) => (rememberViewMode(tabId, mode), setViewMode(mode))} />
          </>
        }
      >
        {output()}
      </EditorOutputSplit>
      {status === "connecting" || status === "error" ? (
        <div className="tw-tab-content__overlay" role={status === "error" ? "alert" : "status"} data-testid="shell-connection-overlay">
          {status === "connecting" ? (
            <>
              <h3>{SHELL_TEXTS.connecting}</h3>
              <p>{SHELL_TEXTS.connectingDetail}</p>
            </>
          ) : (
            <>
              <h3>{SHELL_TEXTS.connectionFailed}</h3>
              <p>{connectionError ?? SHELL_TEXTS.connectionFailedDefault}</p>
              <Button onClick={() => setStatus("idle")}>{SHELL_TEXTS.tryAgain}</Button>
              {connectionError?.includes("mongosh") ? (
                <Button variant="outline" onClick={() => useUIStore.getState().openSettings("local.shell")}>
                  {SHELL_TEXTS.installShell}
                </Button>
              ) : null}
            </>
          )}
        </div>
      ) : null}
      <LoadingOverlay isLoading={isLoading && status === "connected"} onCancel={() => abort.current?.abort()} />
    </section>
  );
}
