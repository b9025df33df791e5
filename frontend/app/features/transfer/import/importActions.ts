// What the import tab's two buttons do: ask for an analysis, start the import task.
import { errorMessageOf } from "../../../shared/localBackend/index.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useImportStore } from "../stores/importStore.ts";
import { useTaskProgressStore } from "../../../state/taskProgressStore.ts";
import { IMPORT_TEXTS, analysisFallback, planConfig, startConfig, taskTitle, type ImportFormat, type ImportFormState } from "./importForm.ts";
import { fittingJsonType } from "./jsonShape.ts";

export interface ImportTarget {
  connectionId: string;
  database: string;
  format: ImportFormat;
  file: File;
  form: ImportFormState;
}

/**
 * Analyses the file; a failure is toasted. A JSON file is analysed as the JSON Type it is written
 * in, which is handed back so the form shows it and the import uses it.
 */
export async function analyzeImport({ connectionId, database, format, file, form }: ImportTarget): Promise<{ planned: boolean; jsonType: string }> {
  const jsonType = format === "JSON" ? await fittingJsonType(file, form.jsonType) : form.jsonType;
  try {
    const plan = await useImportStore.getState().generateImportPlan(connectionId, database, file, planConfig(format, { ...form, jsonType }));
    return { planned: plan !== null, jsonType };
  } catch (error) {
    toast({ title: IMPORT_TEXTS.analysisFailed, description: errorMessageOf(error) || analysisFallback(format), variant: "destructive" });
    return { planned: false, jsonType };
  }
}

/** Starts the import and lists it in the activity panel; a failure is toasted. True when it started. */
export async function startImportTask({ connectionId, database, format, file, form }: ImportTarget): Promise<boolean> {
  const total = useImportStore.getState().importPlan?.file_stats?.total_documents ?? 0;
  try {
    const { taskId, queuePosition } = await useImportStore
      .getState()
      .startImport({ connectionId, database, file, config: startConfig(format, form) });
    useTaskProgressStore.getState().addTask({
      id: taskId,
      type: "import",
      title: taskTitle(format, form.collection),
      status: "queued",
      processed: 0,
      total,
      percentage: 0,
      error: null,
      queue_position: queuePosition,
    });
    useImportStore.getState().setImportPlan(null);
    return true;
  } catch (error) {
    toast({ title: IMPORT_TEXTS.importFailed, description: errorMessageOf(error) || IMPORT_TEXTS.unknownError, variant: "destructive" });
    return false;
  }
}
