// Database operations behind the explorer's dialogs: create, drop, copy.
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { taskTracker } from "../../../state/taskTracking.ts";
import { busyRunner } from "../../../state/busyAction.ts";
import { createMemoryStore } from "../../../shared/persistence/index.ts";
import { useTaskProgressStore } from "../../../state/taskProgressStore.ts";

export const DATABASE_ALREADY_EXISTS = "database_already_exists";

export interface DatabaseCopyRequest {
  sourceConnectionId: string;
  sourceDatabase: string;
  destConnectionId: string;
  destDatabase: string;
}

export interface DatabaseCopyStart {
  taskId: string | null;
  queuePosition: number | null;
  code?: string;
}

export interface DatabaseStoreState {
  isLoading: boolean;
  error: string | null;
  createDatabase: (args: { connectionId: string; dbName: string; withDummyCollection?: boolean }) => Promise<unknown>;
  dropDatabase: (args: { connectionId: string; dbName: string }) => Promise<unknown>;
  executeDatabaseCopy: (args: DatabaseCopyRequest) => Promise<DatabaseCopyStart>;
}

export const useDatabaseStore = createMemoryStore<DatabaseStoreState>(
  (set) => {
    const busy = busyRunner(set);
    return {
      isLoading: false,
      error: null,
      createDatabase: ({ connectionId, dbName, withDummyCollection = false }) =>
        busy(() => mongoServiceClient.createDatabase(connectionId, dbName, withDummyCollection)),
      dropDatabase: ({ connectionId, dbName }) => busy(() => mongoServiceClient.dropDatabase(connectionId, dbName)),
      executeDatabaseCopy: (copy) =>
        busy(async () => {
          const reply =
            (await mongoServiceClient.executeDatabaseCopy({
              source_connection_id: copy.sourceConnectionId,
              source_database: copy.sourceDatabase,
              dest_connection_id: copy.destConnectionId,
              dest_database: copy.destDatabase,
            })) ?? {};
          if (reply.code === DATABASE_ALREADY_EXISTS || !reply.task_id) {
            return { taskId: null, queuePosition: null, ...(reply.code ? { code: reply.code } : {}) };
          }
          const queuePosition = reply.queue_position ?? null;
          useTaskProgressStore.getState().addTask({
            id: reply.task_id,
            type: "database-copy",
            title: `Copying database ${copy.sourceDatabase} to ${copy.destDatabase}`,
            status: "queued",
            processed: 0,
            total: reply.total_collections ?? 0,
            percentage: 0,
            error: null,
            phase: "initializing",
            ...(queuePosition !== null ? { queue_position: queuePosition } : {}),
          });
          taskTracker.trackProgress(reply.task_id, "database-copy");
          return { taskId: reply.task_id, queuePosition };
        }),
    };
  },
  { key: "database-store", scope: "user-org" },
);
