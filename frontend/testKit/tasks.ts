import type { BackgroundTask } from "../app/state/taskProgressStore.ts";

/** A running export with nothing counted yet, changed as a test needs. */
export function backgroundTask(change: Partial<BackgroundTask> = {}): BackgroundTask {
  return {
    id: "t-1",
    type: "export",
    title: "Export users",
    status: "running",
    processed: 0,
    total: 0,
    percentage: 0,
    error: null,
    timestamp: 1,
    ...change,
  };
}
