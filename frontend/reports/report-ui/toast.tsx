// The report app's notices: sent to the main application's activity centre
// when it takes them, shown here otherwise.
import { isValidElement, type ReactNode } from "react";
import { useSyncExternalStore } from "react";
import { hasActivityChannel, sendActivityEvent } from "./activityBridge.ts";
import { CloseIcon } from "../../app/shared/ui/icons.tsx";

export const DIALOG_ID_ATTRIBUTE = "data-activity-dialog-id";
export const MAX_LOCAL_TOASTS = 3;
export const REMOVE_DELAY_MS = 300;
export const DEFAULT_TITLE = "Report update";

export interface ToastOptions {
  title?: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  variant?: "default" | "destructive";
  scope?: "activity";
  open?: boolean;
}

export interface ToastRecord extends ToastOptions {
  id: string;
  dialogId?: string | undefined;
  open: boolean;
}

let toasts: ToastRecord[] = [];
const listeners = new Set<() => void>();
let counter = 0;
const dismissed = new Set<string>();
const versions = new Map<string, number>();

function publish(next: ToastRecord[]) {
  toasts = next;
  for (const listener of listeners) listener();
}

export function nodeText(node: ReactNode): string {
  if (node === null || node === undefined || typeof node === "boolean") return "";
  if (typeof node === "string" || typeof node === "number") return String(node);
  if (Array.isArray(node)) return node.map(nodeText).join("");
  if (isValidElement<{ children?: ReactNode }>(node)) return nodeText(node.props.children);
  return "";
}

function showLocal(record: ToastRecord) {
  publish([record, ...toasts.filter((t) => t.id !== record.id)].slice(0, MAX_LOCAL_TOASTS));
}

function removeLocal(id: string) {
  if (!toasts.some((t) => t.id === id)) return;
  publish(toasts.map((t) => (t.id === id ? { ...t, open: false } : t)));
  setTimeout(() => publish(toasts.filter((t) => t.id !== id)), REMOVE_DELAY_MS);
}

function focusedDialogId(): string | undefined {
  const holder = document.activeElement?.closest?.(`[${DIALOG_ID_ATTRIBUTE}]`);
  return holder?.getAttribute(DIALOG_ID_ATTRIBUTE) ?? undefined;
}

function deliver(record: ToastRecord) {
  if (record.dialogId !== undefined || record.action !== undefined) {
    showLocal(record);
    return;
  }
  const description = nodeText(record.description).slice(0, 4000);
  const sent = sendActivityEvent({
    id: record.id,
    title: (nodeText(record.title) || DEFAULT_TITLE).slice(0, 240),
    ...(description ? { description } : {}),
    severity: record.variant === "destructive" ? "error" : "info",
  });
  if (!sent) {
    showLocal(record);
    return;
  }
  const version = (versions.get(record.id) ?? 0) + 1;
  versions.set(record.id, version);
  void sent.then((accepted) => {
    if (dismissed.has(record.id) || versions.get(record.id) !== version) return;
    if (accepted) removeLocal(record.id);
    else showLocal(record);
  });
}

export function dismiss(id: string): void {
  dismissed.add(id);
  void sendActivityEvent({ id, dismiss: true });
  removeLocal(id);
}

export function toast(options: ToastOptions) {
  counter += 1;
  const id = `report-${Date.now().toString(36)}-${counter}`;
  const dialogId = options.scope !== "activity" && hasActivityChannel() ? focusedDialogId() : undefined;
  let record: ToastRecord = { ...options, id, dialogId, open: true };
  deliver(record);
  return {
    id,
    dismiss: () => dismiss(id),
    update: (next: ToastOptions) => {
      record = { ...record, ...next, id, open: next.open ?? true };
      if (next.open === false) dismiss(id);
      else deliver(record);
    },
  };
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useToast() {
  const current = useSyncExternalStore(subscribe, () => toasts);
  return { toasts: current, toast, dismiss };
}

export function Toaster() {
  const { toasts: shown } = useToast();
  const global = shown.filter((t) => t.dialogId === undefined && t.open);
  if (global.length === 0) return null;
  return (
    <ol className="report-toaster" aria-label="Notifications">
      {global.map((t) => (
        <li key={t.id} className={`report-toast report-toast--${t.variant ?? "default"}`} role={t.variant === "destructive" ? "alert" : "status"}>
          <strong>{t.title}</strong>
          {t.description ? <p>{t.description}</p> : null}
          {t.action}
          <button type="button" aria-label="Close" onClick={() => dismiss(t.id)}>
            <CloseIcon />
          </button>
        </li>
      ))}
    </ol>
  );
}
