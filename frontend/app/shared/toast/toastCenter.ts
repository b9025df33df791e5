// The one place every part of the application raises short messages. While
// the workspace is shown (activity mode) they become activity events; inside
// a dialog they are listed in that dialog.
import { isValidElement, type ReactElement, type ReactNode } from "react";
import { createStore, useStore } from "zustand";
import type { ActivityEventInput, ActivityLog, Severity } from "./activityEvents.ts";

export const DIALOG_ID_ATTRIBUTE = "data-activity-dialog-id";
export const REMOVE_DELAY_MS = 300;
export const MAX_TOASTS = 50;
const PER_GROUP = 3;

export type ToastVariant = "default" | "destructive";

export interface ToastFields {
  title?: ReactNode;
  description?: ReactNode;
  action?: ReactElement;
  variant?: ToastVariant;
  severity?: Severity;
  source?: string;
  dialogId?: string;
  duration?: number;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
}

export interface ToastRecord extends ToastFields {
  id: string;
  open: boolean;
  /** Position in the common order of raised toasts and acts in dialogs. */
  raisedAt: number;
}

export interface ToastHandle {
  id: string;
  dismiss: () => void;
  update: (change: ToastFields) => void;
}

interface ToastState {
  toasts: ToastRecord[];
}

export const toastStore = createStore<ToastState>()(() => ({ toasts: [] }));

let generation = 0;
let activityMode = false;
// Set by the activity centre when it loads; until then there is nowhere to log to.
let activityLog: ActivityLog = { add: (input) => input.id ?? "", update: () => undefined, remove: () => undefined };

export function setActivityLog(log: ActivityLog): void {
  activityLog = log;
}

let counter = 0;
const activityToastIds = new Set<string>();
const removals = new Map<string, ReturnType<typeof setTimeout>>();
// Toasts and a user's acts inside dialogs share one running order, so a closing
// dialog can tell the messages its user has acted after from those raised as it closed.
let sequence = 0;
const lastActInDialog = new Map<string, number>();

/** The text of a node, nested elements flattened. */
export function nodeText(node: ReactNode): string {
  if (node === null || node === undefined || typeof node === "boolean") return "";
  if (typeof node === "string" || typeof node === "number" || typeof node === "bigint") return String(node);
  if (Array.isArray(node)) return node.map(nodeText).join("");
  if (isValidElement<{ children?: ReactNode }>(node)) return nodeText(node.props.children);
  return "";
}

function summary(fields: ToastFields): Omit<ActivityEventInput, "id"> {
  const description = nodeText(fields.description);
  let action: ActivityEventInput["action"];
  if (fields.action && isValidElement<{ onClick?: () => void; children?: ReactNode; altText?: string }>(fields.action)) {
    const props = fields.action.props;
    if (props.onClick) {
      action = { label: nodeText(props.children) || props.altText || "Open", onClick: props.onClick };
    }
  }
  return {
    title: nodeText(fields.title) || "Update",
    description: description || undefined,
    severity: fields.severity ?? (fields.variant === "destructive" ? "error" : "info"),
    source: fields.source,
    action,
  };
}

function dialogOf(element: Element | null): string | undefined {
  return element?.closest(`[${DIALOG_ID_ATTRIBUTE}]`)?.getAttribute(DIALOG_ID_ATTRIBUTE) ?? undefined;
}

function routedDialog(fields: ToastFields): string | undefined {
  if (fields.dialogId) return fields.dialogId;
  if (!activityMode || typeof document === "undefined") return undefined;
  const focused = dialogOf(document.activeElement);
  if (focused) return focused;
  if (fields.variant === "destructive") {
    const open = document.querySelectorAll(`[${DIALOG_ID_ATTRIBUTE}]`);
    const last = open[open.length - 1];
    return last?.getAttribute(DIALOG_ID_ATTRIBUTE) ?? undefined;
  }
  return undefined;
}

function sameMessage(a: ToastRecord, b: ToastRecord): boolean {
  return (
    nodeText(a.title) === nodeText(b.title) &&
    nodeText(a.description) === nodeText(b.description) &&
    (a.variant ?? "default") === (b.variant ?? "default")
  );
}

function addToList(record: ToastRecord): void {
  toastStore.setState(({ toasts }) => {
    const group = toasts.filter((t) => t.dialogId === record.dialogId);
    const keptOfGroup = group.filter((t) => !sameMessage(t, record)).slice(0, PER_GROUP - 1);
    const others = toasts.filter((t) => t.dialogId !== record.dialogId);
    return { toasts: [record, ...keptOfGroup, ...others].slice(0, MAX_TOASTS) };
  });
}

function scheduleRemoval(id: string): void {
  if (removals.has(id)) return;
  removals.set(
    id,
    setTimeout(() => {
      removals.delete(id);
      toastStore.setState(({ toasts }) => ({ toasts: toasts.filter((t) => t.id !== id) }));
    }, REMOVE_DELAY_MS),
  );
}

/** Dismisses one toast, or every toast when no id is given. */
export function dismiss(id?: string): void {
  if (id === undefined) {
    for (const activityId of activityToastIds) activityLog.remove(activityId);
    activityToastIds.clear();
  } else if (activityToastIds.has(id)) {
    activityToastIds.delete(id);
    activityLog.remove(id);
    return;
  }
  toastStore.setState(({ toasts }) => ({
    toasts: toasts.map((t) => (id === undefined || t.id === id ? { ...t, open: false } : t)),
  }));
  for (const t of toastStore.getState().toasts) {
    if (id === undefined || t.id === id) scheduleRemoval(t.id);
  }
}

export function toast(fields: ToastFields): ToastHandle {
  const raisedIn = generation;
  const dialogId = routedDialog(fields);
  let id: string;
  if (activityMode && dialogId === undefined) {
    id = activityLog.add(summary(fields));
    activityToastIds.add(id);
  } else {
    counter += 1;
    id = `notification-${counter}`;
    sequence += 1;
    const record: ToastRecord = {
      ...fields,
      id,
      open: true,
      raisedAt: sequence,
      onOpenChange: (open) => {
        fields.onOpenChange?.(open);
        if (!open) dismiss(id);
      },
    };
    if (dialogId !== undefined) record.dialogId = dialogId;
    addToList(record);
  }
  let current = fields;
  return {
    id,
    dismiss: () => {
      if (raisedIn === generation) dismiss(id);
    },
    update: (change) => {
      if (raisedIn !== generation) return;
      if (change.open === false) {
        dismiss(id);
        return;
      }
      current = { ...current, ...change };
      if (activityToastIds.has(id)) {
        activityLog.update(id, summary(current));
        return;
      }
      toastStore.setState(({ toasts }) => ({ toasts: toasts.map((t) => (t.id === id ? { ...t, ...change, id } : t)) }));
    },
  };
}

export function setActivityMode(on: boolean): void {
  if (on === activityMode) return;
  activityMode = on;
  generation += 1;
  for (const timer of removals.values()) clearTimeout(timer);
  removals.clear();
  activityToastIds.clear();
  toastStore.setState({ toasts: [] });
}

export function isActivityMode(): boolean {
  return activityMode;
}

/** Removes a dialog's messages at once, when the dialog goes away. */
export function removeDialogToasts(dialogId: string): void {
  toastStore.setState(({ toasts }) => ({ toasts: toasts.filter((t) => t.dialogId !== dialogId) }));
}

/** A key press or pointer press inside a dialog: the messages it shows by now count as seen. */
export function noteDialogAct(dialogId: string): void {
  sequence += 1;
  lastActInDialog.set(dialogId, sequence);
}

/**
 * A dialog goes away. Its messages the user has acted after go with it; the ones raised since
 * the user's last act in it (typically the success message of the action that closes it) would
 * vanish unseen, so they go on to the page: the activity centre in the workspace, else the viewport.
 */
export function releaseDialogToasts(dialogId: string): void {
  const seenUpTo = lastActInDialog.get(dialogId) ?? 0;
  lastActInDialog.delete(dialogId);
  const unseen = toastStore.getState().toasts.filter((t) => t.dialogId === dialogId && t.open && t.raisedAt > seenUpTo);
  removeDialogToasts(dialogId);
  for (const record of unseen.reverse()) {
    if (activityMode) {
      // the event keeps the toast's id, so the raiser's handle still reaches it
      activityLog.add({ ...summary(record), id: record.id });
      activityToastIds.add(record.id);
    } else {
      const onPage = { ...record };
      delete onPage.dialogId;
      addToList(onPage);
    }
  }
}

export function useToast() {
  const toasts = useStore(toastStore, (s) => s.toasts);
  return { toasts, toast, dismiss };
}

export const toastCenter = { toast, dismiss, setActivityMode, isActivityMode, removeDialogToasts, releaseDialogToasts, noteDialogAct, useToast };
