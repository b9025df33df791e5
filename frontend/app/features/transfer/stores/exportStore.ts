// Started exports. Each start records its task; the task store and tracker follow it from there.
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { taskTracker } from "../../../state/taskTracking.ts";
import { createMemoryStore } from "../../../shared/persistence/index.ts";
import { useTaskProgressStore } from "../../../state/taskProgressStore.ts";

export const SHELL_EXPORT_FAILED = "Shell export could not be completed. Run the query again and retry.";

export interface ExportTask {
  task_id: string;
  queue_position: number;
  total: number;
  processed: number;
  percentage: number;
  status: string;
  error: string | null;
}

export interface ExportOptions {
  type: string;
  fields: string[];
  path: string;
  format: Record<string, string>;
}

export interface StartExportRequest {
  connectionId: string;
  dbName: string;
  collectionName: string;
  operationType: string;
  operationData: Record<string, unknown>;
  exportOptions: ExportOptions;
}

export interface StartShellExportRequest {
  connection_id: string;
  exportOptions: ExportOptions;
  pagination_key: string;
  tab_id: string;
}

export interface ExportToCollectionRequest {
  source_connection_id: string;
  source_db_name: string;
  source_collection_name: string;
  operation_type: string;
  operation_data: Record<string, unknown>;
  fields: string[];
  dest_connection_id: string;
  dest_db_name: string;
  dest_collection_name: string;
  insertion_method: string;
}

export interface StartedExport {
  taskId: string;
  queuePosition: number;
}

interface StartReply {
  task_id: string;
  queue_position?: number;
  total_documents?: number;
  status?: string;
  message?: string;
}

export interface ExportState {
  activeTasks: Record<string, ExportTask>;
  isExporting: boolean;
  error: string | null;
  startExport: (request: StartExportRequest) => Promise<StartedExport>;
  startShellExport: (request: StartShellExportRequest) => Promise<StartedExport>;
  startExportToCollection: (request: ExportToCollectionRequest) => Promise<StartedExport>;
  clearTask: (taskId: string) => void;
  updateTask: (taskId: string, change: Partial<ExportTask>) => void;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export const useExportStore = createMemoryStore<ExportState>(
  (set, get) => {
    const start = async (send: () => Promise<StartReply>, queuePosition: (reply: StartReply) => number): Promise<{ reply: StartReply; started: StartedExport }> => {
      set({ isExporting: true, error: null });
      try {
        const reply = await send();
        const position = queuePosition(reply);
        const task: ExportTask = {
          task_id: reply.task_id,
          queue_position: position,
          total: reply.total_documents ?? 0,
          processed: 0,
          percentage: 0,
          status: "queued",
          error: null,
        };
        set({ activeTasks: { ...get().activeTasks, [reply.task_id]: task }, isExporting: false });
        return { reply, started: { taskId: reply.task_id, queuePosition: position } };
      } catch (error) {
        set({ error: messageOf(error), isExporting: false });
        throw error;
      }
    };
    return {
      activeTasks: {},
      isExporting: false,
      error: null,
      startExport: async (request) =>
        (await start(() => mongoServiceClient.startExport({ ...request }), (reply) => reply.queue_position ?? 0)).started,
      startShellExport: async (request) =>
        (
          await start(async () => {
            const reply = await mongoServiceClient.startShellExport({ ...request });
            if (reply.status === "failed" || reply.status === "aborted") throw new Error(reply.message || SHELL_EXPORT_FAILED);
            return reply;
          }, () => 0)
        ).started,
      startExportToCollection: async (request) => {
        const { reply, started } = await start(() => mongoServiceClient.exportToCollection({ ...request }), (r) => r.queue_position ?? 0);
        useTaskProgressStore.getState().addTask({
          id: reply.task_id,
          type: "export-to-collection",
          title: `Export to ${request.dest_collection_name}`,
          status: "queued",
          processed: 0,
          total: reply.total_documents ?? 0,
          percentage: 0,
          error: null,
          queue_position: started.queuePosition,
        });
        try {
          taskTracker.trackProgress(reply.task_id, "export-to-collection");
        } catch {
          // the task list still shows the task; polling or a later re-track follows it
        }
        return started;
      },
      clearTask: (taskId) => {
        const rest = { ...get().activeTasks };
        delete rest[taskId];
        set({ activeTasks: rest });
      },
      updateTask: (taskId, change) => {
        const task = get().activeTasks[taskId];
        if (task) set({ activeTasks: { ...get().activeTasks, [taskId]: { ...task, ...change } } });
      },
    };
  },
  { key: "export-store", scope: "user-org" },
);
