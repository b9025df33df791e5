// What the user hears when the workspace cannot be kept: one toast at most
// every five minutes, counted from the last one shown.
import { toast } from "../shared/toast/toastCenter.ts";

export const PERSISTENCE_TOAST_INTERVAL_MS = 300000;

export const PERSISTENCE_TEXTS = {
  loadTitle: "Saved workspace could not be loaded",
  loadText:
    "Tarnwick cannot read its storage on this device, so changes made now may not be kept. Check that site storage is allowed and the disk is not full.",
  saveTitle: "Workspace changes are not being saved",
  saveText:
    "Tarnwick could not write to its storage on this device. Open tabs and layout changes may be lost when you close the app. Check that the disk is not full.",
} as const;

export function persistenceErrorToaster(now: () => number = Date.now) {
  let lastShown: number | null = null;
  return (event: { operation: string }) => {
    const at = now();
    if (lastShown !== null && at - lastShown < PERSISTENCE_TOAST_INTERVAL_MS) return;
    lastShown = at;
    const loading = event.operation === "read" || event.operation === "open";
    toast({
      title: loading ? PERSISTENCE_TEXTS.loadTitle : PERSISTENCE_TEXTS.saveTitle,
      description: loading ? PERSISTENCE_TEXTS.loadText : PERSISTENCE_TEXTS.saveText,
      variant: "destructive",
      severity: "error",
      source: "persistence",
    });
  };
}
