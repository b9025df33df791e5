import { useShallow } from "zustand/react/shallow";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { MongoServiceError } from "../../../shared/localBackend/index.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { useRawQueryStore } from "../../../state/rawQueryStore.ts";
import { resultKey } from "../../../state/queryResults.ts";
import { useQueryResultsStore } from "../../../state/queryResultsStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { useUIStore } from "../../../state/uiStore.ts";
import { useDefaultResultView } from "../../../state/userSettingsStore.ts";
import { EDITOR_EXECUTE_EVENT } from "../../../shared/codeEditor/oneLineEditor.ts";
import { rememberViewMode, viewModeOf } from "../../../queryKit/resultViewer/viewMode.ts";
import { paginationCaption } from "../../../queryKit/resultViewer/pagingCaption.ts";
import { QueryErrorDialog } from "../../../shared/ui/QueryErrorDialog.tsx";
import { QueryToolbar } from "../../../queryKit/queryToolbar/QueryToolbar.tsx";
import { AiAssistantButton } from "../../../queryKit/aiAssistant/AiAssistantButton.tsx";
import { useApplyAiPipeline } from "../../../queryKit/aiAssistant/applyAiQuery.ts";
import { ExportCodeButton } from "../../../queryKit/exportToLanguage/ExportCodeButton.tsx";
import { pipelineInputForStages } from "../../../queryKit/driverCode/exportInput.ts";
import type { LoadedQuery } from "../../../queryKit/queryToolbar/toolbarActions.ts";
import { LoadingOverlay } from "../../../queryKit/resultViewer/LoadingOverlay.tsx";
import { DEFAULT_PAGE_SIZE } from "../../../queryKit/resultViewer/PaginationControl.tsx";
import { ResultPagingBar } from "../../../queryKit/resultViewer/ResultPagingBar.tsx";
import { usePagingControls, useResultPaging } from "../../../queryKit/resultViewer/useResultPaging.ts";
import { ResultViewer } from "../../../queryKit/resultViewer/ResultViewer.tsx";
import type { ViewMode } from "../../../queryKit/resultViewer/viewMode.ts";
import { DataSourceButton } from "../../../queryKit/dataSourceButton.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import type { TabViewProps } from "../../../state/tabViews.ts";
import { CreateViewDialog } from "./CreateViewDialog.tsx";
import { ExampleDialog } from "./ExampleDialog.tsx";
import { PipelineValidation } from "./pipelineValidation.ts";
import { AGGREGATION_STAGE_EXAMPLES, type StageExample } from "./stageExamples.ts";
import { StageCodeEditor } from "./StageCodeEditor.tsx";
import { changeOperator, createStage, loadedStages, moveStage, pageAfterReply, runBlocker, tryBuild, type AggregationStage, type BuildResult } from "./stageList.ts";
import { StageList } from "./StageList.tsx";
import { AGGREGATION_OPERATORS, defaultTemplateOf, templatesOf } from "./stageTemplates.ts";
import { OutputBarEndProvider, OutputBarEndSlot, useOutputBarEnd } from "../../../shared/ui/OutputBarEnd.tsx";

export const AGGREGATION_VIEW_TEXTS = {
  execute: "Execute",
  createView: "Create View",
  executing: "Executing pipeline...",
  operator: "Stage operator",
  operatorPlaceholder: "Select operator",
  template: "Stage template",
  showExample: "Show Example",
  stage: (n: number) => `Stage ${n}`,
  pipelineError: "Pipeline Error",
  stageQuery: "Stage Query",
  editorLabel: "Aggregation stage query",
  output: "Pipeline output",
  code: "Query Code",
  preview: "Pipeline preview",
  enabledStages: (n: number) => `${n} enabled stages`,
  editorHidden: "Stage Editor",
  editHint: "Switch to this tab to edit",
  resultsHidden: "Pipeline results available",
  viewHint: "Switch to this tab to view",
  resizeOutput: "Resize aggregation editor and output",
  resizeEditor: "Resize aggregation code and visual builder",
  noStage: "Add a stage to start building the pipeline.",
} as const;

export const AGGREGATION_PANEL_KEY = "aggregation-view";
export const FOCUS_AFTER_ADD_MS = 100;
const EMPTY_PIPELINE_RUN = [{ $match: {} }];
const EMPTY_BUILD: BuildResult = { pipeline: [], error: null };
type OutputTab = "output" | "code";

export default function AggregationView({ tab, visible = true }: TabViewProps) {
  const { id: tabId, connectionId, database, collection } = tab;
  const key = resultKey(connectionId, database, collection);
  const documents = useQueryResultsStore((s) => s.documents[tabId]?.[key]);
  const metadata = useQueryResultsStore((s) => s.documentMetadata[tabId]?.[key]);
  const executionTime = useQueryResultsStore((s) => s.executionTime[tabId]?.[key]);
  const executeError = useQueryResultsStore((s) => s.executeError);
  const storeError = useQueryResultsStore((s) => s.error);
  const isLoading = useTabsStore((s) => s.tabs.find((t) => t.id === tabId)?.isLoading === true);
  const isActive = useTabsStore((s) => s.activeTabId === tabId);
  const connectionName = useConnectionStore((s) => s.selectedConnections.find((c) => c.id === connectionId)?.name ?? connectionId);
  // A fresh object on every read: compared member by member, else every store read renders again.
  const sizes = useUIStore(useShallow((s) => s.getPanelSizes(AGGREGATION_PANEL_KEY)));

  const [stages, setStages] = useState<AggregationStage[]>([]);
  const [selectedStage, setSelectedStage] = useState<string | null>(null);
  const [selectedTemplateId, setSelectedTemplateId] = useState<string | null>(null);
  const [activeTab, setActiveTab] = useState<OutputTab>("output");
  const [barEnd, setBarEnd] = useOutputBarEnd();
  const defaultView = useDefaultResultView();
  const [viewMode, setViewMode] = useState<ViewMode>(() => viewModeOf(tabId, defaultView));
  const [showCreateViewModal, setShowCreateViewModal] = useState(false);
  const [pipelineError, setPipelineErrorState] = useState<string | null>(null);
  const [runError, setRunError] = useState<string | null>(null);
  const paging = useResultPaging();
  const { currentPage, setCurrentPage, pageSize } = paging;
  const [example, setExample] = useState<StageExample | null>(null);
  const [focusRequest, setFocusRequest] = useState(0);

  // Timers and runs read the newest list and error, not the ones of the render that made them.
  const stagesRef = useRef<AggregationStage[]>([]);
  const pipelineErrorRef = useRef<string | null>(null);
  const abortRef = useRef<AbortController | null>(null);
  const focusTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const setPipelineError = useCallback((error: string | null) => {
    pipelineErrorRef.current = error;
    setPipelineErrorState(error);
  }, []);
  const writeStages = useCallback((next: AggregationStage[]) => {
    stagesRef.current = next;
    setStages(next);
  }, []);

  const aiCollectionText = useConnectionStore(
    (s) => s.selectedConnections.find((c) => c.id === connectionId)?.databases.find((db) => db.name === database)?.collections.map((entry) => entry.name).join("\u0000") ?? "",
  );
  const aiCollections = useMemo(() => (aiCollectionText ? aiCollectionText.split("\u0000") : []), [aiCollectionText]);
  const selectStageAt = useCallback((index: number) => setSelectedStage(stagesRef.current[index]?.id ?? null), []);
  const applyAiPipeline = useApplyAiPipeline({ setStages: writeStages, setActiveStageIndex: selectStageAt });

  const validationRef = useRef<PipelineValidation | null>(null);
  useEffect(() => {
    const created = new PipelineValidation(collection, {
      stages: () => stagesRef.current,
      setStageError: (id, error) => writeStages(stagesRef.current.map((s) => (s.id === id ? { ...s, error } : s))),
      setPipelineError,
    });
    validationRef.current = created;
    return () => {
      created.dispose();
      validationRef.current = null;
    };
  }, [collection, writeStages, setPipelineError]);
  // Calls made before the checker exists (none in practice) simply go unchecked.
  const validation = useMemo(
    () => ({
      listChanged: () => validationRef.current?.listChanged(),
      stageEdited: (id: string, text: string) => validationRef.current?.stageEdited(id, text),
      clearStage: (id: string) => validationRef.current?.clearStage(id),
    }),
    [],
  );

  // Every change of the list clears the pipeline's error, returns paging to its start and checks again later.
  const changeList = useCallback(
    (next: AggregationStage[]) => {
      writeStages(next);
      setPipelineError(null);
      setCurrentPage(1);
      validation.listChanged();
    },
    [writeStages, setPipelineError, validation, setCurrentPage],
  );

  const selected = stages.find((s) => s.id === selectedStage) ?? stages[0] ?? null;
  const selectedIndex = selected ? stages.indexOf(selected) : -1;

  const run = useCallback(
    async (page: number, size: number, position?: "start" | "end") => {
      const store = useQueryResultsStore.getState();
      const current = stagesRef.current;
      const refuse = (message: string) => {
        store.clearDocuments(tabId);
        useQueryResultsStore.setState({ error: message });
        setRunError(message);
      };
      const blocker = runBlocker(pipelineErrorRef.current, current);
      if (blocker) return refuse(blocker);
      const built = await tryBuild(collection, current);
      if (built.error !== null) {
        setPipelineError(built.error);
        return refuse(built.error);
      }
      setRunError(null);
      const pageLimit = size || DEFAULT_PAGE_SIZE;
      useRawQueryStore.getState().setParsedQuery(tabId, {
        type: "aggregation",
        dbName: database,
        collectionName: collection,
        parsedQuery: { collection, operation: "AGGREGATE", pipeline: built.pipeline, page, pageLimit },
      });
      abortRef.current?.abort();
      const controller = new AbortController();
      abortRef.current = controller;
      try {
        await store.executeQuery(
          {
            tabId,
            connectionId,
            database,
            collection,
            operation: "AGGREGATE",
            pipeline: built.pipeline.length > 0 ? built.pipeline : EMPTY_PIPELINE_RUN,
            pageLimit,
            ...(position ? { position } : { page }),
          },
          controller.signal,
        );
        if (controller.signal.aborted) return;
        const landed = pageAfterReply(useQueryResultsStore.getState().getDocumentMetadata(tabId, connectionId, database, collection), pageLimit);
        if (landed) setCurrentPage(landed.page);
      } catch (error) {
        if (controller.signal.aborted || (error instanceof MongoServiceError && error.code === "ABORTED")) return;
        useQueryResultsStore.getState().clearDocuments(tabId);
        useQueryResultsStore.setState({ executeError: true });
      }
    },
    [tabId, connectionId, database, collection, setPipelineError, setCurrentPage],
  );

  // The first mount runs once: with no stages it shows the collection's first page.
  const mounted = useRef(false);
  useEffect(() => {
    if (mounted.current || !connectionId || !database || !collection) return;
    mounted.current = true;
    void run(1, DEFAULT_PAGE_SIZE);
  }, [connectionId, database, collection, run]);
  useEffect(
    () => () => {
      abortRef.current?.abort();
      if (focusTimer.current) clearTimeout(focusTimer.current);
    },
    [],
  );

  const execute = useCallback(() => {
    setCurrentPage(1);
    void run(1, pageSize);
  }, [run, pageSize, setCurrentPage]);

  useEffect(() => {
    const onExecute = () => {
      if (useTabsStore.getState().activeTabId === tabId) execute();
    };
    document.addEventListener(EDITOR_EXECUTE_EVENT, onExecute);
    return () => document.removeEventListener(EDITOR_EXECUTE_EVENT, onExecute);
  }, [execute, tabId]);

  // --- stage operations

  const addStage = useCallback(() => {
    const stage = createStage();
    changeList([...stagesRef.current, stage]);
    setSelectedStage(stage.id);
    setSelectedTemplateId(null);
    if (focusTimer.current) clearTimeout(focusTimer.current);
    focusTimer.current = setTimeout(() => setFocusRequest((n) => n + 1), FOCUS_AFTER_ADD_MS);
  }, [changeList]);

  const removeStage = useCallback(
    (id: string) => {
      validation.clearStage(id);
      const next = stagesRef.current.filter((s) => s.id !== id);
      changeList(next);
      setSelectedStage((current) => (current === id ? (next[0]?.id ?? null) : current));
    },
    [changeList, validation],
  );

  const toggleStage = useCallback(
    (id: string, enabled: boolean) => {
      const next = stagesRef.current.map((s) => (s.id === id ? { ...s, enabled } : s));
      changeList(next);
      const stage = next.find((s) => s.id === id);
      if (enabled && stage) validation.stageEdited(id, stage.query);
    },
    [changeList, validation],
  );

  const moveStageTo = useCallback((from: number, to: number) => changeList(moveStage(stagesRef.current, from, to)), [changeList]);

  const selectStage = useCallback((id: string) => {
    setSelectedStage(id);
    setSelectedTemplateId(null);
  }, []);

  const editQuery = useCallback(
    (id: string, query: string) => {
      const stage = stagesRef.current.find((s) => s.id === id);
      if (!stage || stage.query === query) return;
      changeList(stagesRef.current.map((s) => (s.id === id ? { ...s, query, error: "" } : s)));
      validation.stageEdited(id, query);
    },
    [changeList, validation],
  );
  const onEditSelected = useCallback((text: string) => selected && editQuery(selected.id, text), [selected, editQuery]);

  const chooseOperator = (operator: string) => {
    if (!selected) return;
    const changed = changeOperator(selected, operator);
    changeList(stagesRef.current.map((s) => (s.id === selected.id ? changed.stage : s)));
    setSelectedTemplateId(changed.selectedTemplateId);
    validation.stageEdited(selected.id, changed.stage.query);
  };

  const chooseTemplate = (templateId: string) => {
    const template = selected ? templatesOf(selected.operator).find((t) => t.id === templateId) : undefined;
    if (!selected || !template) return;
    setSelectedTemplateId(template.id);
    editQuery(selected.id, template.query);
  };

  const loadQuery = (value: LoadedQuery) => {
    stagesRef.current.forEach((s) => validation.clearStage(s.id));
    const next = loadedStages(value);
    changeList(next);
    setSelectedStage(next[0]?.id ?? null);
    setSelectedTemplateId(null);
  };

  const resetQuery = () => {
    stagesRef.current.forEach((s) => validation.clearStage(s.id));
    changeList([]);
    setSelectedStage(null);
    setSelectedTemplateId(null);
  };

  const changeMode = (mode: ViewMode) => {
    rememberViewMode(tabId, mode);
    setViewMode(mode);
  };

  // --- rendering

  const rows = documents ?? [];
  const meta = metadata ?? { hasNext: false, nextSkip: 0 };
  const caption = paginationCaption(rows.length, currentPage, pageSize, meta);
  const pagingBar = usePagingControls(paging, meta.hasNext, (page, size, position) => void run(page, size, position));
  const [built, setBuilt] = useState<BuildResult>(EMPTY_BUILD);
  useEffect(() => {
    let current = true;
    void tryBuild(collection, stages).then((result) => current && setBuilt(result));
    return () => {
      current = false;
    };
  }, [collection, stages]);
  const enabledCount = stages.filter((s) => s.enabled).length;
  const queryData = useMemo(() => ({ aggregation: { stages: stages.map(({ operator, query, enabled }) => ({ operator, query, enabled })) } }), [stages]);
  const templates = selected ? templatesOf(selected.operator) : [];
  const shownTemplate = templates.find((t) => t.id === selectedTemplateId) ?? (selected ? defaultTemplateOf(selected.operator) : null);
  const stageExample = selected ? AGGREGATION_STAGE_EXAMPLES[selected.operator] : undefined;
  const T = AGGREGATION_VIEW_TEXTS;

  const editorPane = !selected ? (
    <p>{T.noStage}</p>
  ) : (
    <div className="tw-aggregation-view__stage-editor" style={{ height: "100%", overflow: "auto" }}>
      <div className="tw-aggregation-view__stage-head">
        <select aria-label={T.operator} value={selected.operator} onChange={(e) => chooseOperator(e.target.value)}>
          <option value="" disabled>
            {T.operatorPlaceholder}
          </option>
          {AGGREGATION_OPERATORS.map((op) => (
            <option key={op} value={op}>
              {op}
            </option>
          ))}
        </select>
        {templates.length > 1 ? (
          <select aria-label={T.template} value={selectedTemplateId ?? ""} onChange={(e) => chooseTemplate(e.target.value)}>
            <option value="" disabled>
              {T.template}
            </option>
            {templates.map((t) => (
              <option key={t.id} value={t.id}>
                {t.name}
              </option>
            ))}
          </select>
        ) : null}
        {stageExample ? (
          <Button size="sm" variant="outline" onClick={() => setExample(stageExample)}>
            {T.showExample}
          </Button>
        ) : null}
        <span>{T.stage(selectedIndex + 1)}</span>
      </div>
      {shownTemplate ? <p className="tw-aggregation-view__description">{shownTemplate.description}</p> : null}
      {pipelineError ? (
        <div role="alert" data-testid="pipeline-error">
          <strong>{T.pipelineError}</strong>
          <p>{pipelineError}</p>
        </div>
      ) : null}
      <span>{T.stageQuery}</span>
      {visible ? (
        <StageCodeEditor key={selected.id} value={selected.query} onChange={onEditSelected} ariaLabel={T.editorLabel} focusRequest={focusRequest} />
      ) : (
        <p>
          {T.editorHidden} / {T.editHint}
        </p>
      )}
      {selected.error ? (
        <p role="alert" data-testid="stage-error">
          {selected.error}
        </p>
      ) : null}
    </div>
  );

  const outputPane = (
    <div className="tw-aggregation-view__output" style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      {/* The pane's tabs and its paging share one line, so the documents keep the pane's height. */}
      <div className="tw-aggregation-view__output-head">
        <div role="tablist">
          <Button size="sm" role="tab" aria-selected={activeTab === "output"} variant={activeTab === "output" ? "secondary" : "ghost"} onClick={() => setActiveTab("output")}>
            {T.output}
          </Button>
          <Button size="sm" role="tab" aria-selected={activeTab === "code"} variant={activeTab === "code" ? "secondary" : "ghost"} onClick={() => setActiveTab("code")}>
            {T.code}
          </Button>
        </div>
        {activeTab === "output" ? (
          <ResultPagingBar
            {...pagingBar}
            isLoading={isLoading}
            renderInfo={() => caption}
            viewMode={viewMode}
            onViewModeChange={changeMode}
          />
        ) : null}
        <OutputBarEndSlot slotRef={setBarEnd} />
      </div>
      {activeTab === "code" ? (
        <div style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
          <pre data-testid="pipeline-code">{JSON.stringify(built.pipeline, null, 2)}</pre>
          <footer>
            <span>{T.preview}</span> <span>{T.enabledStages(enabledCount)}</span>
          </footer>
        </div>
      ) : (
        <>
          <div style={{ flex: 1, minHeight: 0 }}>
            {runError ? (
              <p role="alert" data-testid="pipeline-run-error">
                {runError}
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
                  enableContextMenu={false}
                  {...(executionTime !== undefined ? { executionTime } : {})}
                  onRefresh={() => void run(currentPage, pageSize)}
                />
              </OutputBarEndProvider>
            ) : rows.length > 0 ? (
              <p>
                {T.resultsHidden} / {T.viewHint}
              </p>
            ) : null}
          </div>
        </>
      )}
    </div>
  );

  return (
    <section className="tw-aggregation-view" data-testid="aggregation-view" style={{ position: "relative", display: "flex", flexDirection: "column", height: "100%" }}>
      <LoadingOverlay isLoading={isLoading} message={T.executing} onCancel={() => abortRef.current?.abort()} />
      <nav aria-label="Breadcrumb" className="tw-collection-view__trail">
        {connectionName} / {database} / {collection}
      </nav>
      <div className="tw-collection-view__toolbar tw-tab-toolbar">
        <Button onClick={execute} disabled={isLoading}>
          {T.execute}
        </Button>
        <QueryToolbar
          queryType="aggregation"
          queryData={() => queryData}
          isLoading={isLoading}
          onLoadQuery={loadQuery}
          onResetQuery={resetQuery}
          onClearResults={() => useQueryResultsStore.getState().clearDocuments(tabId)}
          collection={collection}
          database={database}
          connectionId={connectionId}
          tabId={tabId}
          hasResults={rows.length > 0}
        />
        <AiAssistantButton queryType="aggregation" connectionId={connectionId} database={database} collectionName={collection} onApplyQuery={applyAiPipeline} availableCollectionsInDb={aiCollections} />
        <Button variant="outline" disabled={isLoading || enabledCount === 0} onClick={() => setShowCreateViewModal(true)}>
          {T.createView}
        </Button>
        <ExportCodeButton disabled={isLoading || enabledCount === 0} database={database} collection={collection} input={() => pipelineInputForStages(stages)} />
        <DataSourceButton sourceType="aggregation" disabled={isLoading} context={() => ({ connectionId, database, collection, pipeline: built.pipeline, documents: rows, limit: pageSize, skip: (currentPage - 1) * pageSize })} />
      </div>
      <Group orientation="vertical" style={{ flex: 1, minHeight: 0 }}>
        <Panel id="aggregation-editor" defaultSize={`${sizes.verticalSplit}%`} minSize="30%" onResize={(size) => useUIStore.getState().setPanelSize(AGGREGATION_PANEL_KEY, "verticalSplit", size.asPercentage)}>
          <Group orientation="horizontal" style={{ height: "100%" }}>
            <Panel id="aggregation-stages" defaultSize={`${sizes.horizontalSplit}%`} minSize="20%" onResize={(size) => useUIStore.getState().setPanelSize(AGGREGATION_PANEL_KEY, "horizontalSplit", size.asPercentage)}>
              <StageList stages={stages} selectedId={selected?.id ?? null} isRunning={isLoading} onAdd={addStage} onSelect={selectStage} onRemove={removeStage} onToggle={toggleStage} onMove={moveStageTo} />
            </Panel>
            <Separator aria-label={T.resizeEditor} className="tw-collection-view__handle" />
            <Panel id="aggregation-stage-editor" minSize="30%">
              {editorPane}
            </Panel>
          </Group>
        </Panel>
        <Separator aria-label={T.resizeOutput} className="tw-collection-view__handle" />
        <Panel id="aggregation-output" minSize="20%">
          {outputPane}
        </Panel>
      </Group>
      <ExampleDialog example={example} onClose={() => setExample(null)} />
      <CreateViewDialog open={showCreateViewModal} onClose={() => setShowCreateViewModal(false)} connectionId={connectionId} database={database} collection={collection} stages={stages} />
      <QueryErrorDialog open={executeError && isActive} message={storeError} onClose={() => useQueryResultsStore.setState({ error: null, executeError: false })} />
    </section>
  );
}
