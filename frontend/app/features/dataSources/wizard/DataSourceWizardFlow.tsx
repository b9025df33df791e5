import { useEffect, useState } from "react";
import { BACKEND_PORT_CHANGED_EVENT } from "../../../shared/localBackend/websocketService.ts";
import { taskTracker } from "../../../state/taskTracking.ts";
import type { SourceType } from "../../../shared/reportPlans/reportPlanService.ts";
import { useTaskProgressStore } from "../../../state/taskProgressStore.ts";
import { AttachToReportPrompt } from "./AttachToReportPrompt.tsx";
import { PlanningWizard, type WizardContext } from "./PlanningWizard.tsx";
import { initialNameOf } from "./wizardSteps.ts";

export const GENERATION_TASK_TYPE = "data-source-generation";
export const GENERATION_TEXTS = {
  title: (name: string) => `Generating ${name}`,
  starting: "Starting data source generation...",
} as const;

export interface DataSourceWizardFlowProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  sourceType: SourceType;
  context: WizardContext;
  initialName?: string | undefined;
  existingDataSourceId?: string | null | undefined;
  onCompleted?: ((taskId: string, dataSourceId: string) => void) | undefined;
  /** Called once a new source's task completes. */
  onReady?: ((source: { id: string; name: string }) => void) | undefined;
  /** Whether a new source that becomes ready offers to attach it to a report. */
  promptAfterwards?: boolean | undefined;
}

/** Adds the generation to the task list and follows it; a failure to follow leaves polling or a later re-track to it. */
export function startGenerationTask(taskId: string, name: string, sourceType: SourceType, context: WizardContext, dataSourceId: string): void {
  useTaskProgressStore.getState().addTask({
    id: taskId,
    type: GENERATION_TASK_TYPE,
    title: GENERATION_TEXTS.title(name),
    status: "queued",
    processed: 0,
    total: 100,
    percentage: 0,
    error: null,
    phase: "initializing",
    message: GENERATION_TEXTS.starting,
    result: { connectionId: context.connectionId, database: context.database, collection: context.collection || "", sourceType, dataSourceId, entityType: "data_source" },
  });
  try {
    taskTracker.trackProgress(taskId, GENERATION_TASK_TYPE);
  } catch {
    // the task list still shows the task
  }
}

export function DataSourceWizardFlow({
  open,
  onOpenChange,
  sourceType,
  context,
  initialName,
  existingDataSourceId,
  onCompleted,
  onReady,
  promptAfterwards = true,
}: DataSourceWizardFlowProps) {
  const [pending, setPending] = useState<{ taskId: string; id: string; name: string } | null>(null);
  const [ready, setReady] = useState<{ id: string; name: string } | null>(null);

  // The prompt waits for the new source's task to end: completed opens it, failed or aborted drops it.
  useEffect(() => {
    if (!pending) return;
    const settle = (task: { status: string } | undefined) => {
      if (task?.status === "completed") {
        setPending(null);
        if (promptAfterwards) setReady({ id: pending.id, name: pending.name });
        onReady?.({ id: pending.id, name: pending.name });
      } else if (task?.status === "failed" || task?.status === "aborted") {
        setPending(null);
      }
    };
    return useTaskProgressStore.subscribe((state) => settle(state.tasks[pending.taskId]));
  }, [pending, onReady, promptAfterwards]);

  useEffect(() => {
    if (!pending) return;
    const retrack = () => {
      const task = useTaskProgressStore.getState().tasks[pending.taskId];
      if (task && (task.status === "queued" || task.status === "running")) taskTracker.trackProgress(pending.taskId, GENERATION_TASK_TYPE);
    };
    window.addEventListener(BACKEND_PORT_CHANGED_EVENT, retrack);
    return () => window.removeEventListener(BACKEND_PORT_CHANGED_EVENT, retrack);
  }, [pending]);

  const handOver = (taskId: string, returnedId: string, name: string) => {
    const dataSourceId = returnedId || existingDataSourceId || "";
    startGenerationTask(taskId, name, sourceType, context, dataSourceId);
    onCompleted?.(taskId, dataSourceId);
    // regenerating never prompts
    if (!existingDataSourceId && dataSourceId) setPending({ taskId, id: dataSourceId, name });
    onOpenChange(false);
  };

  // The prompt outlives the wizard: callers keep the flow mounted after it closes.
  return (
    <>
      {open ? (
        <PlanningWizard
          open={open}
          onOpenChange={onOpenChange}
          sourceType={sourceType}
          context={context}
          initialName={initialNameOf(initialName, sourceType, context)}
          existingDataSourceId={existingDataSourceId ?? null}
          onGenerated={handOver}
        />
      ) : null}
      <AttachToReportPrompt key={ready?.id ?? "none"} source={ready} onClose={() => setReady(null)} />
    </>
  );
}
