// The export dialogs of the dashboard frame: scope, then format and file (or a collection).
// They stay mounted beside the tab views, so a started export outlives its tab.
import { useEffect, useRef, useState } from "react";
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { BACKEND_PORT_CHANGED_EVENT } from "../../../shared/localBackend/websocketService.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { addActivityEvent } from "../../../state/activityCenterStore.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { useDialogStore } from "../../../state/dialogStore.ts";
import { taskTracker } from "../../../state/taskTracking.ts";
import { useExportStore } from "../stores/exportStore.ts";
import { resultKey } from "../../../state/queryResults.ts";
import { useQueryResultsStore } from "../../../state/queryResultsStore.ts";
import { useRawQueryStore } from "../../../state/rawQueryStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import {
  isTaskFinal,
  useTaskProgressStore,
} from "../../../state/taskProgressStore.ts";
import { currentShellFindQuery, useShellFindFlags } from "../../../state/shellFindQuery.ts";
import { ExportDataDialog, type ExportChoice } from "./ExportDataDialog.tsx";
import { ExportScopeDialog } from "./ExportScopeDialog.tsx";
import {
  ExportToCollectionDialog,
  type CollectionDestination,
} from "./ExportToCollectionDialog.tsx";
import {
  fileNameOf,
  isShellPrepared,
  operationOf,
  prepareExport,
  startFailure,
  type ExportPlan,
  type ExportScope,
  type PreparedExportQuery,
} from "./exportQuery.ts";
import { EXPORT_TEXTS as T } from "./exportTexts.ts";

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : String(error);

export function ExportDialogs() {
  const scopeOpen = useDialogStore((s) => s.isExportScopeDialogOpen);
  const tab = useTabsStore(
    (s) => s.tabs.find((t) => t.id === s.activeTabId) ?? null,
  );
  const tabId = tab?.id ?? "";
  const connectionId = tab?.connectionId ?? "";
  const database = tab?.database ?? "";
  const collection = tab?.collection ?? "";
  // Flags only: the dialogs stay mounted, and what they select stays with them until they render
  // again; the tab's rows and their metadata are read when an export is chosen.
  const shell = useShellFindFlags(tabId, connectionId, database);
  const connectionName = useConnectionStore(
    (s) => s.getConnection(connectionId)?.name ?? connectionId,
  );

  const [dataOpen, setDataOpen] = useState(false);
  const [preparing, setPreparing] = useState(false);
  const [plan, setPlan] = useState<ExportPlan | null>(null);
  const [query, setQuery] = useState<PreparedExportQuery | null>(null);
  const [collectionFields, setCollectionFields] = useState<string[] | null>(
    null,
  );
  const [trackedTask, setTrackedTask] = useState<string | null>(null);
  const preparation = useRef(0);

  // A task that is still queued or running is followed again once the backend has a new port.
  useEffect(() => {
    if (!trackedTask) return;
    const retrack = () => {
      const task = useTaskProgressStore.getState().tasks[trackedTask];
      if (task && !isTaskFinal(task))
        taskTracker.trackProgress(trackedTask, "export");
    };
    window.addEventListener(BACKEND_PORT_CHANGED_EVENT, retrack);
    return () =>
      window.removeEventListener(BACKEND_PORT_CHANGED_EVENT, retrack);
  }, [trackedTask]);

  const closeData = () => {
    preparation.current += 1;
    setDataOpen(false);
    setPreparing(false);
    setCollectionFields(null);
  };

  const choose = async (scope: ExportScope) => {
    if (!connectionId) return;
    const mine = ++preparation.current;
    useDialogStore.getState().closeExportScopeDialog();
    setDataOpen(true);
    setPreparing(true);
    setPlan(null);
    setQuery(null);
    if (!tab) return;
    const shellNow = currentShellFindQuery(tabId, connectionId, database);
    const { documents, documentMetadata } = useQueryResultsStore.getState();
    const shownIn = (name: string) => resultKey(connectionId, database, name);
    const outcome = await prepareExport({
      scope,
      tabId,
      connectionId,
      record: useRawQueryStore.getState().getRawQuery(tabId),
      shell: shellNow,
      rowsShown: documents[tabId]?.[shownIn(shellNow.isShellQuery ? "" : collection)]?.length ?? 0,
      metadata: documentMetadata[tabId]?.[shownIn(collection)],
      getExportPlan: (request) =>
        useConnectionStore.getState().getExportPlan(request),
      generateShellExportPlan: (paginationKey, tab, connection) =>
        mongoServiceClient.generateShellExportPlan(
          paginationKey,
          tab,
          connection,
        ),
    });
    if (mine !== preparation.current) return;
    if (outcome.kind === "ready") {
      setPlan(outcome.plan);
      setQuery(outcome.query);
      setPreparing(false);
      return;
    }
    if (outcome.kind === "toast")
      toast({
        title: outcome.title,
        description: outcome.description,
        variant: "destructive",
      });
    else
      addActivityEvent({
        title: T.prepareFailedTitle,
        description: outcome.description,
        severity: "error",
        source: T.prepareSource,
      });
    closeData();
  };

  const follow = (
    taskId: string,
    queuePosition: number,
    choice: ExportChoice,
  ) => {
    useTaskProgressStore.getState().addTask({
      id: taskId,
      type: "export",
      title: T.exportingTitle(choice.format),
      status: "running",
      processed: 0,
      total: plan?.filtered_count ?? 0,
      percentage: 0,
      error: null,
      queue_position: queuePosition,
      ...(choice.path
        ? {
            result: {
              file_path: choice.path,
              file_name: fileNameOf(choice.path),
            },
          }
        : {}),
    });
    taskTracker.trackProgress(taskId, "export");
    setTrackedTask(taskId);
  };

  const startFile = async (choice: ExportChoice) => {
    if (!query) return;
    const exportOptions = {
      type: choice.format,
      fields: choice.fields,
      path: choice.path,
      format: choice.options,
    };
    try {
      const store = useExportStore.getState();
      const started = isShellPrepared(query)
        ? await store.startShellExport({
            connection_id: connectionId,
            exportOptions,
            pagination_key: query.pagination_key,
            tab_id: query.tab_id,
          })
        : await store.startExport({
            connectionId,
            dbName: query.database,
            collectionName: query.collection,
            ...operationOf(query),
            exportOptions,
          });
      closeData();
      follow(started.taskId, started.queuePosition, choice);
    } catch (error) {
      const { title, description } = startFailure(messageOf(error));
      toast({ title, description, variant: "destructive" });
      throw error;
    }
  };

  const startCollection = async (destination: CollectionDestination) => {
    if (!query || isShellPrepared(query)) return;
    const { operationType, operationData } = operationOf(query);
    await useExportStore.getState().startExportToCollection({
      source_connection_id: connectionId,
      source_db_name: query.database,
      source_collection_name: query.collection,
      operation_type: operationType,
      operation_data: operationData,
      fields: collectionFields ?? [],
      dest_connection_id: destination.connectionId,
      dest_db_name: destination.database,
      dest_collection_name: destination.collection,
      insertion_method: destination.method,
    });
    closeData();
  };

  const sourceCollection =
    query && !isShellPrepared(query) ? query.collection : collection;
  return (
    <>
      <ExportScopeDialog
        open={scopeOpen}
        inputs={{
          isShellQuery: shell.isShellQuery,
          hasShellPagination: shell.hasShellPagination,
          hasSimpleFind: shell.hasSimpleFind,
          isAggregation: tab?.type === "aggregation",
        }}
        onChoose={(scope) => void choose(scope)}
        onClose={() => useDialogStore.getState().closeExportScopeDialog()}
      />
      <ExportDataDialog
        open={dataOpen && collectionFields === null}
        preparing={preparing}
        plan={plan}
        isShellExport={isShellPrepared(query)}
        hasConnection={connectionId !== ""}
        onExport={startFile}
        onConfigureDestination={(fields) => setCollectionFields(fields)}
        onClose={closeData}
      />
      {dataOpen && collectionFields !== null ? (
        <ExportToCollectionDialog
          open
          sourceConnectionId={connectionId}
          sourceLabel={`${connectionName} / ${query && !isShellPrepared(query) ? query.database : database} / ${sourceCollection}`}
          documentCount={plan?.filtered_count ?? 0}
          selectedFields={collectionFields?.length ?? 0}
          totalFields={plan?.available_fields.length ?? 0}
          onStart={startCollection}
          onClose={() => setCollectionFields(null)}
        />
      ) : null}
    </>
  );
}
