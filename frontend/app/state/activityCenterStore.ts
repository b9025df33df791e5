// The activity centre: the history of messages and the background tasks the
// workspace shows beside the explorer. Kept in memory only.
import { create } from "zustand";
import type { ActivityEvent, ActivityEventInput, Severity } from "../shared/toast/activityEvents.ts";
import { setActivityLog } from "../shared/toast/toastCenter.ts";

export type { ActivityAction, ActivityEvent, ActivityEventInput, Severity } from "../shared/toast/activityEvents.ts";

export type TaskSignal = "stop-error" | "failed" | "unknown" | "warnings";

/** The fields of a task record the centre looks at. */
export interface ObservedTask {
  id: string;
  title: string;
  status: string;
  aborting?: boolean;
  stopError?: string | null | undefined;
  warnings?: readonly string[] | null | undefined;
  runtimeSessionId?: string | undefined;
}

export const MERGE_WINDOW_MS = 5000;
export const MAX_EVENTS = 100;

interface ActivityCenterState {
  events: ActivityEvent[];
  expanded: boolean;
  unread: number;
  announcement: string;
  revealId: string | null;
  revealVersion: number;
  taskSignals: Record<string, TaskSignal | null>;
  setExpanded: (expanded: boolean) => void;
  markSeen: () => void;
  observeTasks: (tasks: Record<string, ObservedTask>, currentSessionId?: string) => void;
  clearHistory: () => void;
  reset: () => void;
}

const initial = {
  events: [] as ActivityEvent[],
  expanded: false,
  unread: 0,
  announcement: "",
  revealId: null as string | null,
  revealVersion: 0,
  taskSignals: {} as Record<string, TaskSignal | null>,
};

export function taskSignal(task: ObservedTask): TaskSignal | null {
  if (task.stopError) return "stop-error";
  if (task.status === "failed") return "failed";
  if (task.status === "unknown") return "unknown";
  if (task.warnings && task.warnings.length > 0) return "warnings";
  return null;
}

function taskAnnouncement(task: ObservedTask, signal: TaskSignal | null): string {
  if (signal) return `${task.title}. Needs attention.`;
  switch (task.status) {
    case "queued":
      return `${task.title}. Queued.`;
    case "completed":
      return `${task.title}. Completed.`;
    case "aborted":
      return `${task.title}. Stopped.`;
    default:
      return `${task.title}. Started.`;
  }
}

const LIVE_STATUSES = new Set(["queued", "running", "unknown", "failed"]);

export const useActivityCenterStore = create<ActivityCenterState>()((set, get) => ({
  ...initial,
  setExpanded: (expanded) => set({ expanded }),
  markSeen: () => set({ unread: 0 }),
  observeTasks: (tasks, currentSessionId) => {
    const previous = get().taskSignals;
    const signals: Record<string, TaskSignal | null> = {};
    let counted = 0;
    let announcement: string | null = null;
    let revealId: string | null = null;
    for (const task of Object.values(tasks)) {
      const signal = taskSignal(task);
      signals[task.id] = signal;
      const known = task.id in previous;
      const counts = known
        ? signal !== null && signal !== previous[task.id]
        : (currentSessionId !== undefined && task.runtimeSessionId === currentSessionId) || LIVE_STATUSES.has(task.status);
      if (counts) {
        counted += 1;
        announcement = taskAnnouncement(task, signal);
        revealId = task.id;
      }
    }
    if (counted === 0) {
      set({ taskSignals: signals });
      return;
    }
    set((s) => ({
      taskSignals: signals,
      expanded: true,
      unread: s.unread + counted,
      announcement: announcement ?? s.announcement,
      revealId,
      revealVersion: s.revealVersion + 1,
    }));
  },
  clearHistory: () => set({ events: [] }),
  reset: () => set({ ...initial }),
}));

let running = 0;

function announce(title: string, description?: string): string {
  return description ? `${title}. ${description}` : title;
}

/** Adds an event (or merges it into an identical recent one); answers its id. */
export function addActivityEvent(input: ActivityEventInput, now = Date.now()): string {
  const { events } = useActivityCenterStore.getState();
  if (input.id !== undefined && events.some((e) => e.id === input.id)) {
    const { id, ...change } = input;
    updateActivityEvent(id, change);
    return id;
  }
  if (input.id === undefined) {
    const twin = events.find(
      (e) =>
        e.title === input.title &&
        e.description === input.description &&
        e.severity === input.severity &&
        e.source === input.source &&
        now - e.timestamp < MERGE_WINDOW_MS,
    );
    if (twin) {
      useActivityCenterStore.setState((s) => ({
        events: s.events.map((e) => (e.id === twin.id ? { ...e, ...input, id: e.id, count: e.count + 1 } : e)),
      }));
      return twin.id;
    }
  }
  running += 1;
  const id = input.id ?? `activity-${now}-${running}`;
  const event: ActivityEvent = { ...input, id, timestamp: now, count: 1 };
  useActivityCenterStore.setState((s) => ({
    events: [event, ...s.events].slice(0, MAX_EVENTS),
    expanded: true,
    unread: s.unread + 1,
    revealId: id,
    revealVersion: s.revealVersion + 1,
    announcement: announce(input.title, input.description),
  }));
  return id;
}

const ATTENTION: ReadonlySet<Severity> = new Set(["warning", "error"]);

export function updateActivityEvent(id: string, change: Partial<Omit<ActivityEvent, "id">>): void {
  const before = useActivityCenterStore.getState().events.find((e) => e.id === id);
  if (!before) return;
  const raised = change.severity !== undefined && change.severity !== before.severity && ATTENTION.has(change.severity);
  useActivityCenterStore.setState((s) => ({
    events: s.events.map((e) => (e.id === id ? { ...e, ...change, id } : e)),
    ...(raised
      ? {
          expanded: true,
          unread: s.unread + 1,
          announcement: change.title ?? before.title,
          revealId: id,
          revealVersion: s.revealVersion + 1,
        }
      : {}),
  }));
}

export function removeActivityEvent(id: string): void {
  useActivityCenterStore.setState((s) => ({ events: s.events.filter((e) => e.id !== id) }));
}

// Toasts raised while the workspace shows the activity centre become its events.
setActivityLog({ add: (input) => addActivityEvent(input), update: updateActivityEvent, remove: removeActivityEvent });
