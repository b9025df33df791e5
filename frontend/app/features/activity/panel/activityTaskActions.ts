// What the task card's buttons do; kept out of the card so the card only shows.
import { mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { revealItemInDir } from "../../../shared/native/index.ts";
import { progressChange } from "../../../state/taskTracking.ts";
import { useTaskProgressStore, type BackgroundTask } from "../../../state/taskProgressStore.ts";

export const STOP_FAILED_TEXT = "Could not send stop request. The task may still be running.";
export const SHOW_FILE_FAILED_TEXT = "Could not show the file. Its location is in Details.";

function messageOf(error: unknown): string | null {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === "string" && error) return error;
  return null;
}

export async function stopTask(id: string): Promise<void> {
  const store = useTaskProgressStore.getState();
  store.setTaskAborting(id);
  try {
    await mongoServiceClient.abortTask(id);
  } catch (error) {
    useTaskProgressStore.getState().markTaskStopFailed(id, messageOf(error) ?? STOP_FAILED_TEXT);
  }
}

/** Asks the backend for the task's state again and takes whatever it answers. */
export async function checkTaskStatus(id: string): Promise<void> {
  const before = useTaskProgressStore.getState().tasks[id];
  if (!before) return;
  useTaskProgressStore.getState().updateTask(id, { syncState: "checking" });
  try {
    const reply = await mongoServiceClient.getTaskStatus(id);
    const change = progressChange(useTaskProgressStore.getState().tasks[id], reply);
    if (!change) throw new Error("malformed status");
    useTaskProgressStore.getState().updateTask(id, change);
  } catch {
    useTaskProgressStore.getState().updateTask(id, { syncState: before.syncState ?? "unknown" });
  }
}

/** Answers the failure text, or null once the file manager was asked. */
export async function showTaskFile(task: BackgroundTask): Promise<string | null> {
  const path = task.result?.file_path;
  if (!path) return SHOW_FILE_FAILED_TEXT;
  try {
    await revealItemInDir(path);
    return null;
  } catch {
    return SHOW_FILE_FAILED_TEXT;
  }
}
