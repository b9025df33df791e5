// The report app's end of the private activity channel to the report tab.
import { isFramed, isTrustedActivityParent, postToParent } from "./trustedParents.ts";

export const ACK_TIMEOUT_MS = 1500;

export type ActivityPayload =
  | { id: string; dismiss: true }
  | { id: string; title: string; description?: string; severity: "info" | "success" | "warning" | "error" };

let port: MessagePort | null = null;
let sequence = 0;
const pending = new Map<number, { port: MessagePort; resolve: (accepted: boolean) => void; timer: ReturnType<typeof setTimeout> }>();

function settle(id: number, accepted: boolean) {
  const entry = pending.get(id);
  if (!entry) return;
  clearTimeout(entry.timer);
  pending.delete(id);
  entry.resolve(accepted);
}

function closePort(closing: MessagePort) {
  for (const [id, entry] of pending) if (entry.port === closing) settle(id, false);
  closing.close();
  if (port === closing) port = null;
}

export function hasActivityChannel(): boolean {
  return port !== null;
}

/** Makes the port the channel's current one, closing any earlier port. */
export function adoptActivityPort(next: MessagePort): void {
  if (port) closePort(port);
  port = next;
  next.onmessage = (reply: MessageEvent) => {
    const ack = reply.data as { type?: unknown; sequence?: unknown; accepted?: unknown } | null;
    if (ack && ack.type === "tarnwick:activity-ack" && typeof ack.sequence === "number") {
      settle(ack.sequence, ack.accepted === true);
    }
  };
  next.start();
  next.postMessage({ type: "tarnwick:activity-ready", version: 1 });
}

export function connectReportActivityBridge(extraList = ""): () => void {
  if (!isFramed()) return () => {};
  const onMessage = (event: MessageEvent) => {
    const data: unknown = event.data;
    if (event.source !== window.parent || !isTrustedActivityParent(event.origin, extraList)) return;
    if (typeof data !== "object" || data === null) return;
    const message = data as { type?: unknown; version?: unknown };
    if (message.type !== "tarnwick:activity-connect" || message.version !== 1 || event.ports.length !== 1) return;
    adoptActivityPort(event.ports[0]!);
  };
  window.addEventListener("message", onMessage);
  postToParent({ type: "tarnwick:activity-request" });
  return () => {
    window.removeEventListener("message", onMessage);
    if (port) closePort(port);
  };
}

/** Whether the parent accepted the notice; nothing when no channel is open. */
export function sendActivityEvent(payload: ActivityPayload): Promise<boolean> | undefined {
  const current = port;
  if (!current) return undefined;
  sequence += 1;
  const id = sequence;
  return new Promise<boolean>((resolve) => {
    const timer = setTimeout(() => {
      pending.delete(id);
      resolve(false);
      // One missed answer abandons the channel for the rest of the page's life.
      if (port === current) closePort(current);
    }, ACK_TIMEOUT_MS);
    pending.set(id, { port: current, resolve, timer });
    try {
      current.postMessage({ type: "tarnwick:activity-event", version: 1, sequence: id, ...payload });
    } catch {
      settle(id, false);
    }
  });
}
