// The query-management row shared by the query tabs: saved queries, history, query files,
// pipelines on the clipboard, reset and the builder toggle.
import { useEffect, useRef, useState } from "react";
import { pipelineToShellCommand } from "../../shared/shellParser/pipelineText.ts";
import { SavedQueryService, type QueryType, type SavedQuery } from "./savedQueries/savedQueryService.ts";
import { toast } from "../../shared/toast/toastCenter.ts";
import { isCancelled, useQueryHistoryStore } from "../stores/queryHistoryStore.ts";
import { useDialogStore } from "../../state/dialogStore.ts";
import { useQueryPersistStore } from "../stores/queryPersistStore.ts";
import { useTabsStore } from "../../state/tabsStore.ts";
import { Button } from "../../shared/ui/Button.tsx";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "../../shared/ui/DropdownMenu.tsx";
import { useMediaQuery, WIDE_LAYOUT } from "../../shared/ui/useMediaQuery.ts";
import { LoadQueryDialog } from "./LoadQueryDialog.tsx";
import { PastePipelineDialog } from "./PastePipelineDialog.tsx";
import { QueryHistoryDialog } from "./QueryHistoryDialog.tsx";
import { QueryFileService, type LoadedFile } from "./queryFileService.ts";
import { SaveFileDialog } from "./SaveFileDialog.tsx";
import { SaveQueryDialog } from "./SaveQueryDialog.tsx";
import {
  buildSaveBody,
  historyToLoadValue,
  pastedPipelineValue,
  queryFileFor,
  type LoadedQuery,
  type QueryData,
  type QueryFile,
  type SaveContext,
} from "./toolbarActions.ts";
import { TOOLBAR_TEXTS as T } from "./toolbarTexts.ts";
import { handOnTypedText } from "../../shared/codeEditor/typingPause.ts";

export interface QueryToolbarProps {
  queryType: QueryType;
  /** The tab's query as the actions read it, at the moment they do (with any typed text handed on). */
  queryData: () => QueryData;
  isLoading?: boolean;
  onLoadQuery: (value: LoadedQuery) => void;
  onResetQuery?: () => void;
  onClearResults?: () => void;
  collection?: string;
  showVisualBuilder?: boolean;
  onToggleVisualBuilder?: () => void;
  connectionId?: string;
  onTranslate?: () => void;
  onShowFeatures?: () => void;
  isTranslating?: boolean;
  isLoadingFeatures?: boolean;
  hasSelection?: boolean;
  tabId?: string;
  database?: string;
  hasResults?: boolean;
}

type SaveMode = "new" | "update" | "copy";

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);
const failure = (title: string, description: string) => toast({ title, description, variant: "destructive" });

function fileResultToQuery(result: LoadedFile, queryType: QueryType): LoadedQuery {
  if (typeof result === "string") return { type: queryType, raw: result };
  if (Array.isArray(result)) return { type: queryType, stages: result };
  return { type: queryType, ...result };
}

export function QueryToolbar(props: QueryToolbarProps) {
  const { queryType, queryData, isLoading = false, connectionId } = props;
  // A query set from outside replaces what was typed: the typed text is handed on first, so the
  // load is a change the editors see even when it brings the text they held before.
  const onLoadQuery = (value: LoadedQuery) => {
    handOnTypedText();
    props.onLoadQuery(value);
  };
  const activeTab = useTabsStore((s) => s.tabs.find((t) => t.id === s.activeTabId));
  const collection = props.collection || activeTab?.collection || null;
  const database = props.database || activeTab?.database || null;
  const context = (): SaveContext => ({ queryType, queryData: queryData(), connectionId: connectionId ?? null, collection, database });

  const [current, setCurrent] = useState<SavedQuery | null>(null);
  const [fromHistory, setFromHistory] = useState(false);
  const [saveMode, setSaveMode] = useState<SaveMode | null>(null);
  const [saving, setSaving] = useState(false);
  const [loadOpen, setLoadOpen] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [historyLoading, setHistoryLoading] = useState(false);
  const [fileToSave, setFileToSave] = useState<QueryFile | null>(null);
  const [pasteOpen, setPasteOpen] = useState(false);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const historyRequest = useRef<{ controller: AbortController; timer: ReturnType<typeof setTimeout> } | null>(null);

  const stopHistoryRequest = () => {
    const running = historyRequest.current;
    if (!running) return;
    clearTimeout(running.timer);
    running.controller.abort();
    historyRequest.current = null;
  };
  useEffect(() => stopHistoryRequest, []);

  const isSql = queryType === "sql";
  const canUpdate = current !== null && !fromHistory;
  // On a narrow window saving, loading and exporting move into the "More" menu.
  const wide = useMediaQuery(WIDE_LAYOUT);
  const openExport = () => useDialogStore.getState().openExportScopeDialog();

  // --- saving

  const save = async (name: string, description: string) => {
    const body = buildSaveBody(name, description, context());
    setSaving(true);
    try {
      const store = useQueryPersistStore.getState();
      const saved = saveMode === "update" && current ? await store.updateQuery(current.id, body) : await store.saveQuery(body);
      setCurrent(saved);
      setFromHistory(false);
      setSaveMode(null);
    } catch (error) {
      failure(T.error, messageOf(error, T.saveFailed));
    } finally {
      setSaving(false);
    }
  };

  // --- loading

  const openLoad = () => {
    const store = useQueryPersistStore.getState();
    store.initializeQueries(queryType, connectionId ?? null);
    void store.loadQueries(queryType, connectionId ?? null);
    setLoadOpen(true);
  };

  const chooseSaved = async (id: string) => {
    try {
      const loaded = await SavedQueryService.loadQuery(id);
      onLoadQuery(loaded);
      setCurrent(loaded);
      setFromHistory(false);
      setLoadOpen(false);
    } catch (error) {
      failure(T.error, messageOf(error, T.operationFailed));
    }
  };

  const openHistory = async () => {
    if (!connectionId) return;
    stopHistoryRequest();
    const controller = new AbortController();
    const timer = setTimeout(() => {
      controller.abort();
      toast({ title: T.timedOutTitle, description: T.timedOutDescription, variant: "destructive" });
    }, T.historyTimeoutMs);
    historyRequest.current = { controller, timer };
    const store = useQueryHistoryStore.getState();
    store.reset();
    setHistoryLoading(true);
    try {
      await store.fetchHistory(connectionId, queryType, controller.signal);
      setHistoryOpen(true);
    } catch (error) {
      if (!isCancelled(error)) failure(T.historyFailed, messageOf(error, T.tryLater));
    } finally {
      clearTimeout(timer);
      if (historyRequest.current?.controller === controller) historyRequest.current = null;
      setHistoryLoading(false);
    }
  };

  const chooseHistory = (id: string) => {
    const entry = useQueryHistoryStore.getState().history.find((e) => e.id === id);
    if (!entry) return;
    onLoadQuery(historyToLoadValue(entry, queryType));
    setCurrent(null);
    setFromHistory(true);
    setHistoryOpen(false);
  };

  // --- files

  const loadFile = async (file: File) => {
    try {
      const result = await QueryFileService.loadFile(file, {
        allowedExtensions: isSql ? [".sql"] : [".js"],
        parse: true,
        queryType,
      });
      setCurrent(null);
      onLoadQuery(fileResultToQuery(result, queryType));
      toast({ title: T.success, description: T.fileLoaded });
    } catch (error) {
      failure(T.loadFileFailed, messageOf(error, T.operationFailed));
    }
  };

  const saveFile = async () => {
    let file: QueryFile;
    try {
      file = await queryFileFor(context());
    } catch (error) {
      failure(T.error, messageOf(error, T.operationFailed));
      return;
    }
    if (!QueryFileService.isDesktop()) {
      setFileToSave(file);
      return;
    }
    try {
      if (await QueryFileService.saveFileWithDialog(file.content, file.fileName)) toast({ title: T.success, description: T.fileSaved });
    } catch (error) {
      failure(T.saveFileFailed, messageOf(error, T.operationFailed));
    }
  };

  const downloadFile = (fileName: string) => {
    if (!fileToSave) return;
    try {
      QueryFileService.saveFile(fileToSave.content, fileName);
      setFileToSave(null);
      toast({ title: T.success, description: T.fileSaved });
    } catch (error) {
      failure(T.saveFileFailed, messageOf(error, T.operationFailed));
    }
  };

  // --- pipelines

  const copyPipeline = async () => {
    try {
      const data = queryData();
      const stages = "aggregation" in data ? data.aggregation.stages : [];
      await navigator.clipboard.writeText(await pipelineToShellCommand(collection ?? "", stages));
    } catch (error) {
      failure(T.copyFailed, messageOf(error, T.checkSyntax));
    }
  };

  const loadPipeline = async (text: string) => {
    try {
      const { value, otherCollection } = await pastedPipelineValue(text, context());
      if (otherCollection !== null) toast({ title: T.pastedInto(collection ?? ""), description: T.pastedOther(otherCollection) });
      setCurrent(null);
      setPasteOpen(false);
      onLoadQuery(value);
    } catch (error) {
      failure(T.pasteFailed, messageOf(error, T.checkSyntax) + T.stagesKept);
    }
  };

  const pastePipeline = async () => {
    let text: string;
    try {
      text = await navigator.clipboard.readText();
    } catch {
      setPasteOpen(true);
      return;
    }
    await loadPipeline(text);
  };

  const reset = () => {
    setCurrent(null);
    setFromHistory(false);
    setSaveMode(null);
    setLoadOpen(false);
    setHistoryOpen(false);
    setFileToSave(null);
    setPasteOpen(false);
    handOnTypedText();
    props.onResetQuery?.();
    props.onClearResults?.();
  };

  const saveTitle = saveMode === "update" ? T.updateQuery : T.saveQuery;
  const initialName = saveMode === "update" ? (current?.name ?? "") : saveMode === "copy" ? `${current?.name ?? ""}${T.copySuffix}` : "";
  const initialDescription = saveMode && saveMode !== "new" ? (current?.description ?? "") : "";

  return (
    <div className="tw-query-toolbar" role="toolbar" aria-label="Query toolbar">
      {wide && !isSql ? (
        <>
          {canUpdate ? (
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="outline" disabled={isLoading}>
                  {T.update}
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent>
                <DropdownMenuItem onSelect={() => setSaveMode("update")}>{T.updateExisting}</DropdownMenuItem>
                <DropdownMenuItem onSelect={() => setSaveMode("copy")}>{T.saveAsNew}</DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
          ) : (
            <Button variant="outline" disabled={isLoading} onClick={() => setSaveMode("new")}>
              {T.saveQuery}
            </Button>
          )}
          <Button variant="outline" disabled={isLoading} onClick={openLoad}>
            {T.loadQuery}
          </Button>
        </>
      ) : null}
      {isSql && props.onTranslate ? (
        <Button disabled={isLoading || props.isTranslating} onClick={props.onTranslate}>
          {props.isTranslating ? "Translating..." : props.hasSelection ? "Translate Selection" : "Translate Query"}
        </Button>
      ) : null}
      {isSql && props.onShowFeatures ? (
        <Button variant="outline" disabled={isLoading || props.isLoadingFeatures} onClick={props.onShowFeatures}>
          {props.isLoadingFeatures ? T.loading : "Features"}
        </Button>
      ) : null}
      {wide && !isSql ? (
        <Button
          variant="outline"
          disabled={isLoading || !props.hasResults}
          title={props.hasResults ? T.exportData : T.noResultsToExport}
          onClick={openExport}
        >
          {T.export}
        </Button>
      ) : null}
      {props.onToggleVisualBuilder ? (
        <Button
          variant={props.showVisualBuilder ? "secondary" : "outline"}
          aria-pressed={props.showVisualBuilder === true}
          disabled={isLoading}
          onClick={props.onToggleVisualBuilder}
        >
          {props.showVisualBuilder ? T.hideBuilder : T.tryBuilder}
        </Button>
      ) : null}
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="ghost" disabled={isLoading}>
            {T.more}
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent>
          {!wide && !isSql ? (
            <>
              {canUpdate ? (
                <>
                  <DropdownMenuItem onSelect={() => setSaveMode("update")}>{T.updateExisting}</DropdownMenuItem>
                  <DropdownMenuItem onSelect={() => setSaveMode("copy")}>{T.saveAsNew}</DropdownMenuItem>
                </>
              ) : (
                <DropdownMenuItem onSelect={() => setSaveMode("new")}>{T.saveQuery}</DropdownMenuItem>
              )}
              <DropdownMenuItem onSelect={openLoad}>{T.loadQuery}</DropdownMenuItem>
              <DropdownMenuItem onSelect={openExport}>{T.exportData}</DropdownMenuItem>
            </>
          ) : null}
          <DropdownMenuItem onSelect={() => fileInput.current?.click()}>{T.loadFile}</DropdownMenuItem>
          <DropdownMenuItem onSelect={() => void saveFile()}>{T.saveFile}</DropdownMenuItem>
          {queryType === "aggregation" ? (
            <>
              <DropdownMenuItem onSelect={() => void copyPipeline()}>{T.copyPipeline}</DropdownMenuItem>
              <DropdownMenuItem onSelect={() => void pastePipeline()}>{T.pastePipeline}</DropdownMenuItem>
            </>
          ) : null}
          <DropdownMenuItem onSelect={reset}>{T.resetQuery}</DropdownMenuItem>
          {!isSql ? (
            <DropdownMenuItem disabled={!connectionId || historyLoading} onSelect={() => void openHistory()}>
              {historyLoading ? T.loading : T.queryHistory}
            </DropdownMenuItem>
          ) : null}
        </DropdownMenuContent>
      </DropdownMenu>
      {current ? <span className="tw-query-toolbar__current">{T.current + current.name}</span> : null}
      <input
        ref={fileInput}
        type="file"
        hidden
        accept={isSql ? ".sql" : ".js"}
        data-testid="query-file-input"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) void loadFile(file);
        }}
      />
      <SaveQueryDialog
        open={saveMode !== null}
        title={saveTitle}
        initialName={initialName}
        initialDescription={initialDescription}
        saving={saving}
        onSave={(name, description) => void save(name, description)}
        onCancel={() => setSaveMode(null)}
      />
      <LoadQueryDialog
        open={loadOpen}
        queryType={queryType}
        connectionId={connectionId ?? null}
        onChoose={(id) => void chooseSaved(id)}
        onClose={() => setLoadOpen(false)}
      />
      {connectionId ? (
        <QueryHistoryDialog
          open={historyOpen}
          connectionId={connectionId}
          queryType={queryType}
          onChoose={chooseHistory}
          onClose={() => setHistoryOpen(false)}
        />
      ) : null}
      <SaveFileDialog
        open={fileToSave !== null}
        fileName={fileToSave?.fileName ?? ""}
        content={fileToSave?.content ?? ""}
        onSave={downloadFile}
        onCancel={() => setFileToSave(null)}
      />
      <PastePipelineDialog open={pasteOpen} onLoad={loadPipeline} onCancel={() => setPasteOpen(false)} />
    </div>
  );
}
