import { useEffect, useRef } from "react";
import { taskSignal, useActivityCenterStore, type ActivityEvent } from "../../../state/activityCenterStore.ts";
import { useTaskProgressStore, type BackgroundTask } from "../../../state/taskProgressStore.ts";
import { Badge } from "../../../shared/ui/Badge.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { ActivityEventCard } from "./ActivityEventCard.tsx";
import { ActivityTaskCard } from "./ActivityTaskCard.tsx";

export const PANEL_TEXTS = {
  heading: "Activity",
  clear: "Clear",
  clearTitle: "Clear history. Active and unconfirmed tasks are kept.",
  emptyTitle: "You\u2019re all caught up",
  emptyText: "Your actions and background work appear here.",
  needingAttention: " needing attention",
} as const;

type Item = { kind: "task"; id: string; time: number; task: BackgroundTask } | { kind: "event"; id: string; time: number; event: ActivityEvent };

export function ActivityPanel({ standalone = false }: { standalone?: boolean }) {
  const tasks = useTaskProgressStore((s) => s.tasks);
  const events = useActivityCenterStore((s) => s.events);
  const storedExpanded = useActivityCenterStore((s) => s.expanded);
  const revealId = useActivityCenterStore((s) => s.revealId);
  const revealVersion = useActivityCenterStore((s) => s.revealVersion);
  const expanded = standalone || storedExpanded;
  const headerRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const revealedVersion = useRef(-1);

  const taskList = Object.values(tasks);
  const active = taskList.filter((t) => t.status === "queued" || t.status === "running").length;
  const attention =
    taskList.filter((t) => taskSignal(t) !== null).length +
    events.filter((e) => e.severity === "warning" || e.severity === "error").length;
  const finished = taskList.some((t) => t.status === "completed" || t.status === "failed" || t.status === "aborted");
  const items: Item[] = [
    ...taskList.map((task) => ({ kind: "task" as const, id: task.id, time: task.timestamp, task })),
    ...events.map((event) => ({ kind: "event" as const, id: event.id, time: event.timestamp, event })),
  ].sort((a, b) => b.time - a.time);

  useEffect(() => {
    if (!expanded) return;
    useActivityCenterStore.getState().markSeen();
    if (revealId === null || revealedVersion.current === revealVersion) return;
    revealedVersion.current = revealVersion;
    const target = listRef.current?.querySelector(`[data-activity-item="${CSS.escape(revealId)}"]`);
    target?.scrollIntoView?.({ block: "nearest" });
  }, [expanded, revealId, revealVersion, items.length]);

  const clear = () => {
    useActivityCenterStore.getState().clearHistory();
    useTaskProgressStore.getState().clearCompletedTasks();
    headerRef.current?.focus();
  };

  return (
    <section className="tw-activity" aria-label={PANEL_TEXTS.heading}>
      <div className="tw-activity__header">
        <button
          ref={headerRef}
          type="button"
          className="tw-activity__toggle"
          aria-expanded={expanded}
          onClick={() => !standalone && useActivityCenterStore.getState().setExpanded(!storedExpanded)}
        >
          {PANEL_TEXTS.heading}
          {active > 0 && <span className="tw-activity__active">{`${active} active`}</span>}
          {attention > 0 && (
            <Badge variant="warning">
              {attention}
              <span className="tw-sr-only">{PANEL_TEXTS.needingAttention}</span>
            </Badge>
          )}
        </button>
        {expanded && (events.length > 0 || finished) && (
          <Button size="sm" variant="ghost" title={PANEL_TEXTS.clearTitle} onClick={clear}>
            {PANEL_TEXTS.clear}
          </Button>
        )}
      </div>
      {expanded && (
        <div ref={listRef} className="tw-activity__list" tabIndex={0} data-testid="activity-list">
          {items.length === 0 ? (
            <div className="tw-activity__empty">
              <p>{PANEL_TEXTS.emptyTitle}</p>
              <p>{PANEL_TEXTS.emptyText}</p>
            </div>
          ) : (
            items.map((item) => (
              <div key={`${item.kind}-${item.id}`} data-activity-item={item.id}>
                {item.kind === "task" ? (
                  <ActivityTaskCard task={item.task} />
                ) : (
                  <ActivityEventCard event={item.event} />
                )}
              </div>
            ))
          )}
        </div>
      )}
    </section>
  );
}
