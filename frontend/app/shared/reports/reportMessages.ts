// The window messages between a report tab (parent) and the report app in its
// frame, and the one check every message from the frame passes.

export const REPORT_MESSAGES = {
  portRequest: "tarnwick:report-port-request",
  port: "tarnwick:report-port",
  authRequest: "tarnwick:report-auth-request",
  authRefresh: "tarnwick:report-auth-refresh",
  ready: "tarnwick:report-ready",
  unsavedChanges: "tarnwick:report-unsaved-changes",
} as const;

export interface FrameMessage {
  type: unknown;
  [member: string]: unknown;
}

/**
 * The message's data when it came from this tab's own frame window at the
 * report app's exact origin and speaks version 1; null for anything else.
 */
export function readFrameMessage(
  event: Pick<MessageEvent, "source" | "origin" | "data">,
  frameWindow: Window | null | undefined,
  frameOrigin: string,
): FrameMessage | null {
  if (!frameWindow || event.source !== frameWindow || event.origin !== frameOrigin) return null;
  const data: unknown = event.data;
  if (typeof data !== "object" || data === null || (data as { version?: unknown }).version !== 1) return null;
  return data as FrameMessage;
}

/** Whether the report app has unsaved changes, from an unsaved-changes message; null when malformed. */
export function readUnsavedChanges(message: FrameMessage): boolean | null {
  if (message.type !== REPORT_MESSAGES.unsavedChanges) return null;
  return typeof message.unsaved === "boolean" ? message.unsaved : null;
}
