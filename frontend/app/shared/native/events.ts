// Native events and their payloads.
import { listen, type NativeEvent, type UnlistenFn } from "./bridge.ts";
import type { AppLockStatus, UpdateInfo } from "./commands.ts";

export interface MongoshDownloadProgress {
  downloaded: number;
  total_size: number | null;
  [key: string]: unknown;
}

/** Bytes of the update downloaded so far, of `total` (0 or null while unknown). */
export interface DesktopUpdateProgress {
  downloaded: number;
  total: number | null;
}

export interface NativeEvents {
  "backend-ready": number;
  "backend-not-found": boolean;
  "backend-terminated": number;
  "backend-restarting": number;
  "backend-restart-failed": number;
  "backend-error": string;
  "app-lock-changed": AppLockStatus;
  "mongosh-download-progress": MongoshDownloadProgress;
  "desktop-update-available": UpdateInfo;
  "desktop-update-cleared": null;
  "desktop-update-progress": DesktopUpdateProgress;
  "update-not-available": null;
  "update-error": string;
  "update-check-started": null;
  "open-settings": null;
  "deep-link": unknown;
}

/** Subscribes to one of the program's events with its payload type. */
export function onNativeEvent<K extends keyof NativeEvents>(
  event: K,
  handler: (payload: NativeEvents[K], event: NativeEvent<NativeEvents[K]>) => void,
): Promise<UnlistenFn> {
  return listen<NativeEvents[K]>(event, (e) => handler(e.payload, e));
}
