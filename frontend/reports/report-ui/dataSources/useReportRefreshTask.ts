// Follows a dataset refresh's task until it ends, telling the user through one notice per
// refresh; on completion the report reloads and only the refreshed source's blocks rerun.
import { useEffect, useRef, useState } from "react";
import { useReportBuilderStore } from "../builder/reportBuilderStore.ts";
import { toast, type ToastOptions } from "../toast.tsx";
import { LEGACY_ID } from "./dataSourceRules.ts";

export const REFRESH_FIRST_WAIT_MS = 1500;
export const REFRESH_WAIT_GROWTH = 1.4;
export const REFRESH_MAX_WAIT_MS = 5000;
export const REFRESH_GIVE_UP_MS = 600_000;

export const REFRESH_TASK_TEXTS = {
  started: "Report refresh started",
  keepOpen: "Keep this report open to receive its result. It will reload when the data is ready.",
  closed: "This view closed or changed before the outcome was confirmed. Open the report to check its latest data.",
  refreshed: "Report data refreshed",
  ready: "The latest data is ready.",
  failed: "Data refresh failed",
  canceled: "Data refresh canceled",
  notConfirmed: "Refresh status not confirmed",
  mayRun: "The refresh may still be running. Reopen the report to check its latest data.",
  pollFailedLog: "Task status poll failed (will retry):",
  reloadFailedLog: "Silent report reload failed:",
} as const;

/** The wait before the next status request, after an unfinished answer. */
export function nextRefreshWait(wait: number): number {
  return Math.min(Math.floor(wait * REFRESH_WAIT_GROWTH), REFRESH_MAX_WAIT_MS);
}

export interface TaskStatus {
  status?: unknown;
  error?: unknown;
}

export interface UseReportRefreshTaskOptions {
  getTaskStatus: (taskId: string) => Promise<TaskStatus>;
  /** Reloads the report (the workspace's light reload). */
  onCompleted: (reportId: string) => Promise<void> | void;
  /** Changing it (another report opened) ends the following. */
  resetKey?: unknown;
}

interface Following {
  timer: ReturnType<typeof setTimeout> | null;
  deadline: ReturnType<typeof setTimeout> | null;
  notice: { update: (next: ToastOptions) => void } | null;
  done: boolean;
}

function stopTimers(following: Following) {
  following.done = true;
  if (following.timer !== null) clearTimeout(following.timer);
  if (following.deadline !== null) clearTimeout(following.deadline);
  following.timer = following.deadline = null;
}

export function useReportRefreshTask({ getTaskStatus, onCompleted, resetKey }: UseReportRefreshTaskOptions) {
  const [isRefreshing, setRefreshing] = useState(false);
  const current = useRef<Following | null>(null);
  const latest = useRef({ getTaskStatus, onCompleted });
  useEffect(() => {
    latest.current = { getTaskStatus, onCompleted };
  });

  const abandon = () => {
    const following = current.current;
    current.current = null;
    if (!following || following.done) return;
    stopTimers(following);
    following.notice?.update({ title: REFRESH_TASK_TEXTS.started, description: REFRESH_TASK_TEXTS.closed, scope: "activity" });
  };

  useEffect(() => {
    return () => {
      abandon();
      setRefreshing(false);
    };
  }, [resetKey]);

  const onRefreshStarted = (reply: { task_id?: unknown } | null | undefined, reportId: string | null | undefined, dataSourceId?: string | null) => {
    const taskId = reply?.task_id;
    if (typeof taskId !== "string" || taskId === "" || !reportId) return;
    abandon();
    const following: Following = { timer: null, deadline: null, notice: null, done: false };
    current.current = following;
    following.notice = toast({ title: REFRESH_TASK_TEXTS.started, description: REFRESH_TASK_TEXTS.keepOpen, scope: "activity" });
    setRefreshing(true);

    const finish = (options: ToastOptions) => {
      stopTimers(following);
      following.notice?.update({ scope: "activity", ...options });
      if (current.current === following) {
        current.current = null;
        setRefreshing(false);
      }
    };

    const poll = (wait: number) => {
      following.timer = setTimeout(() => void check(wait), wait);
    };

    const check = async (wait: number) => {
      following.timer = null;
      if (following.done) return;
      let answer: TaskStatus | null = null;
      try {
        answer = await latest.current.getTaskStatus(taskId);
      } catch (error) {
        console.warn(REFRESH_TASK_TEXTS.pollFailedLog, error);
      }
      if (following.done) return;
      const error = typeof answer?.error === "string" && answer.error ? answer.error : undefined;
      if (answer?.status === "completed") {
        finish({ title: REFRESH_TASK_TEXTS.refreshed, description: REFRESH_TASK_TEXTS.ready });
        try {
          await latest.current.onCompleted(reportId);
        } catch (failure) {
          console.warn(REFRESH_TASK_TEXTS.reloadFailedLog, failure);
        }
        useReportBuilderStore.getState().bumpDataSourceRevision(dataSourceId || LEGACY_ID);
        return;
      }
      if (answer?.status === "failed") return finish({ title: REFRESH_TASK_TEXTS.failed, description: error, variant: "destructive" });
      if (answer?.status === "aborted") return finish({ title: REFRESH_TASK_TEXTS.canceled, description: error });
      poll(nextRefreshWait(wait));
    };

    following.deadline = setTimeout(() => finish({ title: REFRESH_TASK_TEXTS.notConfirmed, description: REFRESH_TASK_TEXTS.mayRun }), REFRESH_GIVE_UP_MS);
    poll(REFRESH_FIRST_WAIT_MS);
  };

  return { isRefreshing, onRefreshStarted };
}
