// The main application's end of a report tab's activity channel: notices of
// the report app become activity-centre entries.
import { addActivityEvent, removeActivityEvent, type Severity } from "../../../state/activityCenterStore.ts";
import { isActivityMode } from "../../../shared/toast/toastCenter.ts";

export const ACTIVITY_MESSAGES = {
  request: "tarnwick:activity-request",
  connect: "tarnwick:activity-connect",
  ready: "tarnwick:activity-ready",
  event: "tarnwick:activity-event",
  ack: "tarnwick:activity-ack",
} as const;

export const ACTIVITY_LIMITS = { id: 160, title: 240, description: 4000 } as const;
const SEVERITIES: ReadonlySet<string> = new Set(["info", "success", "warning", "error"]);

export type ActivityChange =
  | { kind: "dismiss"; id: string }
  | { kind: "raise"; id: string; title: string; description: string | undefined; severity: Severity };

/** The event a message carries, or null when it breaks a limit. */
export function readActivityEvent(message: Record<string, unknown>): ActivityChange | null {
  const { id, title, description, severity } = message;
  if (typeof id !== "string" || id.length === 0 || id.length > ACTIVITY_LIMITS.id) return null;
  if (message.dismiss === true) return { kind: "dismiss", id };
  if (typeof title !== "string" || title.trim() === "" || title.length > ACTIVITY_LIMITS.title) return null;
  if (description !== undefined && (typeof description !== "string" || description.length > ACTIVITY_LIMITS.description)) {
    return null;
  }
  if (typeof severity !== "string" || !SEVERITIES.has(severity)) return null;
  return { kind: "raise", id, title, description, severity: severity as Severity };
}

export function reportActivityId(tabId: string, eventId: string): string {
  return `report:${tabId}:${eventId}`;
}

/** Applies one message of the channel; answers whether it was accepted. */
export function handleActivityMessage(tabId: string, source: string, message: Record<string, unknown>): boolean {
  if (!isActivityMode()) return false;
  const change = readActivityEvent(message);
  if (!change) return false;
  const id = reportActivityId(tabId, change.id);
  if (change.kind === "dismiss") {
    removeActivityEvent(id);
  } else {
    addActivityEvent({ id, title: change.title, description: change.description, severity: change.severity, source });
  }
  return true;
}

export interface ReportActivityTarget {
  tabId: string;
  source: () => string;
  frameWindow: Window;
  targetOrigin: string;
}

/** Opens the channel for one load of a report tab's frame; answers its closer. */
export function connectReportActivity(target: ReportActivityTarget): () => void {
  const channel = new MessageChannel();
  const port = channel.port1;
  port.onmessage = (event: MessageEvent) => {
    const data: unknown = event.data;
    if (typeof data !== "object" || data === null) return;
    const message = data as Record<string, unknown>;
    if (message.type === ACTIVITY_MESSAGES.ready) return;
    if (typeof message.sequence !== "number" || !Number.isSafeInteger(message.sequence)) return;
    let accepted = false;
    if (message.type === ACTIVITY_MESSAGES.event && message.version === 1) {
      try {
        accepted = handleActivityMessage(target.tabId, target.source(), message);
      } catch {
        accepted = false;
      }
    }
    port.postMessage({ type: ACTIVITY_MESSAGES.ack, sequence: message.sequence, accepted });
  };
  try {
    target.frameWindow.postMessage({ type: ACTIVITY_MESSAGES.connect, version: 1 }, target.targetOrigin, [channel.port2]);
  } catch {
    port.close();
    channel.port2.close();
    return () => {};
  }
  port.start();
  return () => port.close();
}
