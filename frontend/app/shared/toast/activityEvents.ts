// The shape of an activity event: what the toasts, tasks and reports hand to the
// activity centre (app-wide state) that lists them.
export type Severity = "info" | "success" | "warning" | "error";

export interface ActivityAction {
  label: string;
  onClick: () => void;
}

export interface ActivityEvent {
  id: string;
  title: string;
  description?: string | undefined;
  severity: Severity;
  source?: string | undefined;
  action?: ActivityAction | undefined;
  timestamp: number;
  count: number;
}

export type ActivityEventInput = Omit<ActivityEvent, "id" | "timestamp" | "count"> & { id?: string };

/** Where toasts go while the workspace shows the activity centre. */
export interface ActivityLog {
  add: (input: ActivityEventInput) => string;
  update: (id: string, change: Partial<Omit<ActivityEvent, "id">>) => void;
  remove: (id: string) => void;
}
