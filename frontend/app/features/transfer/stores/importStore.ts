// The import tab's analysis and the imports it started. Every analysis, plan change and
// clean-up takes a new number, so a slow analysis that ends after a newer one never shows.
import { errorMessageOf, mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { taskTracker } from "../../../state/taskTracking.ts";
import { createMemoryStore } from "../../../shared/persistence/index.ts";
import { registerTabCleanup } from "../../../state/tabsStore.ts";
import type { TaskStatus } from "../../../state/taskProgressStore.ts";

export interface DetectedField {
  type: string;
  sample_values?: unknown[];
}

export interface ImportPlan {
  count: number;
  detected_fields: Record<string, DetectedField>;
  sample_docs: unknown[];
  file_stats?: { total_documents?: number };
}

export interface ImportPlanConfig {
  file_format: string;
  collection_name: string;
  delimiter?: string;
  import_mode?: string;
  json_type?: string;
}

export interface ImportStartConfig extends ImportPlanConfig {
  field_renames?: Record<string, string>;
  type_conversions?: Record<string, string>;
  batch_size?: number;
  ignore_errors?: boolean;
}

export interface ImportTask {
  task_id: string;
  queue_position: number;
  total: number;
  processed: number;
  percentage: number;
  status: TaskStatus;
  error: string | null;
}

export interface StartImportArgs {
  connectionId: string;
  database: string;
  file: Blob;
  config: ImportStartConfig;
}

interface StartReply {
  task_id?: string;
  queue_position?: number | null;
  total_documents?: number | null;
}

export interface ImportState {
  activeTasks: Record<string, ImportTask>;
  isImporting: boolean;
  error: string | null;
  importPlan: ImportPlan | null;
  /** The plan, also when a newer analysis has replaced it; null for an outdated failure. */
  generateImportPlan: (connectionId: string, database: string, file: Blob, config: ImportPlanConfig) => Promise<ImportPlan | null>;
  startImport: (args: StartImportArgs) => Promise<{ taskId: string; queuePosition: number }>;
  clearTask: (taskId: string) => void;
  updateTask: (taskId: string, change: Partial<ImportTask>) => void;
  setImportPlan: (plan: ImportPlan | null) => void;
  cleanup: () => void;
}

export const START_FAILED = "Failed to start import";

let sequence = 0;

export const useImportStore = createMemoryStore<ImportState>(
  (set, get) => ({
    activeTasks: {},
    isImporting: false,
    error: null,
    importPlan: null,

    generateImportPlan: async (connectionId, database, file, config) => {
      const mine = ++sequence;
      try {
        const plan = await mongoServiceClient.generateImportPlan(connectionId, database, file, config);
        if (mine === sequence) set({ importPlan: plan, error: null });
        return plan;
      } catch (error) {
        // an outdated failure is dropped: a newer analysis is on its way
        if (mine !== sequence) return null;
        set({ error: errorMessageOf(error) });
        throw error;
      }
    },

    startImport: async ({ connectionId, database, file, config }) => {
      set({ isImporting: true, error: null });
      let reply: StartReply | null;
      try {
        reply = await mongoServiceClient.startImport(connectionId, database, file, config);
        if (!reply?.task_id) throw new Error(START_FAILED);
      } catch (error) {
        set({ isImporting: false, error: errorMessageOf(error) || START_FAILED });
        throw error;
      }
      const taskId = reply.task_id;
      const queuePosition = reply.queue_position ?? 0;
      set({
        activeTasks: {
          ...get().activeTasks,
          [taskId]: {
            task_id: taskId,
            queue_position: queuePosition,
            total: reply.total_documents ?? 0,
            processed: 0,
            percentage: 0,
            status: "queued",
            error: null,
          },
        },
        isImporting: false,
      });
      try {
        taskTracker.trackProgress(taskId, "import");
      } catch {
        // the activity panel re-tracks unfinished tasks when the backend comes back
      }
      return { taskId, queuePosition };
    },

    clearTask: (taskId) => {
      const rest = { ...get().activeTasks };
      delete rest[taskId];
      set({ activeTasks: rest });
    },

    updateTask: (taskId, change) => {
      const task = get().activeTasks[taskId];
      if (task) set({ activeTasks: { ...get().activeTasks, [taskId]: { ...task, ...change, task_id: taskId } } });
    },

    setImportPlan: (plan) => {
      sequence++;
      set({ importPlan: plan });
    },

    cleanup: () => {
      sequence++;
      set({ importPlan: null, error: null, isImporting: false });
    },
  }),
  { key: "import-store", scope: "user-org" },
);

registerTabCleanup("import", () => useImportStore.getState().cleanup());
