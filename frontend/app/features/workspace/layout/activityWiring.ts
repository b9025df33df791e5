// The activity centre follows the background tasks while the workspace is shown.
import { useEffect, useRef } from "react";
import { getRuntimeSessionId } from "../../../shared/runtimeSession.ts";
import { setActivityMode } from "../../../shared/toast/toastCenter.ts";
import { useActivityCenterStore } from "../../../state/activityCenterStore.ts";
import { useBackendStatusStore } from "../../../state/backendStatusStore.ts";
import { isTaskFinal, isTaskFromThisSession, useTaskProgressStore } from "../../../state/taskProgressStore.ts";
import { taskTracker } from "../../../state/taskTracking.ts";

export function useActivityWiring(): void {
  const tasks = useTaskProgressStore((s) => s.tasks);
  const status = useBackendStatusStore((s) => s.status);
  const retracked = useRef(new Set<string>());
  const previousStatus = useRef(status);

  useEffect(() => {
    setActivityMode(true);
    return () => setActivityMode(false);
  }, []);

  useEffect(() => {
    const becameConnected = status === "connected" && previousStatus.current !== "connected";
    previousStatus.current = status;
    useTaskProgressStore.getState().reconcileRestoredUploads();
    const current = useTaskProgressStore.getState().tasks;
    useActivityCenterStore.getState().observeTasks(current, getRuntimeSessionId());
    if (status !== "connected") return;
    for (const task of Object.values(current)) {
      if (task.type === "data-source-upload" || isTaskFinal(task) || isTaskFromThisSession(task)) continue;
      if (retracked.current.has(task.id)) continue;
      retracked.current.add(task.id);
      taskTracker.reconcileTask(task.id);
    }
    if (becameConnected) taskTracker.resubscribeActiveProgressTasks();
  }, [tasks, status]);
}
