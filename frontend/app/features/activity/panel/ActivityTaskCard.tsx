import { useState } from "react";
import { isDesktopApp } from "../../../shared/native/index.ts";
import { taskSignal } from "../../../state/activityCenterStore.ts";
import { isTaskFinal, type BackgroundTask } from "../../../state/taskProgressStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Progress } from "../../../shared/ui/Progress.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { checkTaskStatus, showTaskFile, stopTask } from "./activityTaskActions.ts";
import { CheckIcon, CloseIcon, QueuedIcon, WarningIcon } from "../../../shared/ui/icons.tsx";

export const TASK_TEXTS = {
  aborting: "Stop requested. Waiting for confirmation.",
  failed: "Needs attention",
  completedWithWarning: "Completed with a warning",
  completed: "Completed",
  aborted: "Stopped",
  checking: "Checking current status",
  unknown: "Status unavailable",
  disconnected: "Connection lost. Waiting to reconnect.",
  queued: "Queued",
  working: "Working",
  changesKept: "Changes already written are kept.",
  outcomeUnknown: "We could not confirm the outcome. Check the destination before starting again.",
  stop: "Stop",
  stopping: "Stopping…",
  stopAgain: "Send stop again",
  checkStatus: "Check status",
  showFile: "Show file",
  details: "Details",
} as const;

const METRIC_KEYS = ["inserted", "updated", "skipped", "total_errors", "total_documents"] as const;
const COLLECTION_COUNTED: ReadonlySet<string> = new Set(["database-copy", "collection-copy", "drop-collections"]);

function spaced(text: string): string {
  const words = text.replace(/[_-]/g, " ");
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export function taskStatusLine(task: BackgroundTask): string {
  if (task.aborting) return TASK_TEXTS.aborting;
  if (task.status === "failed") return TASK_TEXTS.failed;
  if (task.status === "completed") {
    return task.warnings && task.warnings.length > 0 ? TASK_TEXTS.completedWithWarning : TASK_TEXTS.completed;
  }
  if (task.status === "aborted") return TASK_TEXTS.aborted;
  if (task.syncState === "checking") return TASK_TEXTS.checking;
  if (task.status === "unknown") return TASK_TEXTS.unknown;
  if (task.syncState === "disconnected") return TASK_TEXTS.disconnected;
  if (task.status === "queued") {
    return typeof task.queue_position === "number"
      ? `${TASK_TEXTS.queued} \u00b7 Position ${task.queue_position}`
      : TASK_TEXTS.queued;
  }
  if (task.message) return task.message;
  if (task.phase) return spaced(task.phase);
  return TASK_TEXTS.working;
}

/** The counted progress line, or null when the task shows no bar. */
export function taskProgressLine(task: BackgroundTask): string | null {
  if (task.status !== "running" || task.total <= 0) return null;
  if (task.type === "data-source-generation") return `${task.processed} / ${task.total} documents processed`;
  if (task.indeterminate) return null;
  const unit = COLLECTION_COUNTED.has(task.type) ? "collections" : "documents";
  return `${task.processed} / ${task.total} ${unit} \u00b7 ${Math.round(task.percentage)}%`;
}

function TaskIcon({ task }: { task: BackgroundTask }) {
  if (taskSignal(task)) return <WarningIcon className="tw-activity__icon tw-activity__icon--warning" />;
  if (task.status === "queued") return <QueuedIcon className="tw-activity__icon" />;
  if (task.status === "running") return <Spinner size="sm" label={TASK_TEXTS.working} />;
  if (task.status === "completed") return <CheckIcon className="tw-activity__icon tw-activity__icon--success" />;
  return <CloseIcon className="tw-activity__icon tw-activity__icon--error" />;
}

function stopLabel(task: BackgroundTask): string {
  if (task.aborting) return TASK_TEXTS.stopping;
  return task.stopError ? TASK_TEXTS.stopAgain : TASK_TEXTS.stop;
}

function numericMetrics(task: BackgroundTask): [string, number][] {
  const metrics = task.metrics ?? {};
  return METRIC_KEYS.flatMap((key) => {
    const value = metrics[key];
    return typeof value === "number" && Number.isFinite(value) ? [[spaced(key), value] as [string, number]] : [];
  });
}

export function ActivityTaskCard({ task }: { task: BackgroundTask }) {
  const [showFileError, setShowFileError] = useState<string | null>(null);
  const isUpload = task.type === "data-source-upload";
  const active = task.status === "running" || task.status === "queued";
  const checking = task.syncState === "checking";
  const progress = taskProgressLine(task);
  const canStop = active && !isUpload && task.syncState !== "disconnected" && !checking;
  const canCheck = !isUpload && (task.status === "unknown" || task.syncState === "disconnected");
  const filePath = task.result?.file_path;
  const canShowFile = isDesktopApp() && isTaskFinal(task) && !!filePath;
  const stopped = task.status === "aborted" && task.type !== "export" && !isUpload;
  const metrics = numericMetrics(task);
  const hasDetails = !!task.error || !!task.result || metrics.length > 0;

  return (
    <article className="tw-activity__card" data-testid={`activity-task-${task.id}`} aria-label={task.title}>
      <div className="tw-activity__card-head">
        <TaskIcon task={task} />
        <div className="tw-activity__card-title">{task.title}</div>
      </div>
      <p className="tw-activity__status">{taskStatusLine(task)}</p>
      {progress && (
        <div className="tw-activity__progress">
          {task.type !== "data-source-generation" && <Progress value={task.percentage} label={task.title} />}
          <p>{progress}</p>
        </div>
      )}
      {task.currentCollection && <p>{task.currentCollection}</p>}
      {task.status === "running" && task.estimatedTimeRemaining && <p>{`About ${task.estimatedTimeRemaining} remaining`}</p>}
      {stopped && <p>{TASK_TEXTS.changesKept}</p>}
      {task.status === "unknown" && <p>{TASK_TEXTS.outcomeUnknown}</p>}
      {task.stopError && <p role="alert">{task.stopError}</p>}
      {task.warnings?.map((warning, index) => <p key={index}>{warning}</p>)}
      {showFileError && <p role="alert">{showFileError}</p>}
      <div className="tw-activity__buttons">
        {canStop && (
          <Button size="sm" variant="outline" disabled={task.aborting} onClick={() => void stopTask(task.id)}>
            {stopLabel(task)}
          </Button>
        )}
        {canCheck && (
          <Button size="sm" variant="outline" disabled={checking} onClick={() => void checkTaskStatus(task.id)}>
            {TASK_TEXTS.checkStatus}
          </Button>
        )}
        {canShowFile && (
          <Button size="sm" variant="outline" onClick={() => void showTaskFile(task).then(setShowFileError)}>
            {TASK_TEXTS.showFile}
          </Button>
        )}
      </div>
      {hasDetails && (
        <details className="tw-activity__details">
          <summary>{TASK_TEXTS.details}</summary>
          {task.error && <p>{task.error}</p>}
          {filePath && <p>{filePath}</p>}
          {typeof task.result?.size_mb === "number" && <p>{`${task.result.size_mb.toFixed(2)} MB`}</p>}
          {metrics.length > 0 && (
            <dl>
              {metrics.map(([label, value]) => (
                <div key={label}>
                  <dt>{label}</dt>
                  <dd>{value}</dd>
                </div>
              ))}
            </dl>
          )}
          <p>{`Task ${task.id}`}</p>
        </details>
      )}
    </article>
  );
}
