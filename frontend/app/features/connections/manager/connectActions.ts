// Opening a connection from the Connection Manager: one at a time, never
// quicker than a second to the eye, then the explorer is told to reveal it.
import { errorMessageOf } from "../../../shared/localBackend/index.ts";
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useConnectionStore, type ConnectionSummary } from "../../../state/connectionStore.ts";
import { useUIStore } from "../../../state/uiStore.ts";
import { isLoginMissing } from "../../../state/connectionGroups.ts";
import * as T from "./connectionManagerTexts.ts";

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function dispatchFocusConnection(connectionId: string): void {
  document.dispatchEvent(new CustomEvent(T.FOCUS_CONNECTION_EVENT, { detail: { connectionId } }));
}

/** Connects; true when the connection opened. The caller keeps the one-at-a-time mark. */
export async function connectFromManager(connection: ConnectionSummary, closeManager: () => void): Promise<boolean> {
  if (connection.is_shared && isLoginMissing(connection)) {
    toast({ title: T.LOGIN_REQUIRED_TITLE, description: T.LOGIN_REQUIRED_TEXT, variant: "destructive" });
    return false;
  }
  const started = Date.now();
  try {
    await useConnectionStore.getState().selectConnection(connection.id);
    const elapsed = Date.now() - started;
    if (elapsed < T.MINIMUM_CONNECT_MS) await sleep(T.MINIMUM_CONNECT_MS - elapsed);
  } catch (error) {
    toast({ title: T.CONNECTION_FAILED, description: errorMessageOf(error), variant: "destructive" });
    return false;
  }
  toast({ title: T.CONNECTION_SUCCESSFUL, description: T.DATABASE_CONNECTION_ESTABLISHED });
  const ui = useUIStore.getState();
  const sidebarHidden = !ui.sidebarVisible;
  if (sidebarHidden) ui.setSidebarVisible(true);
  closeManager();
  setTimeout(() => dispatchFocusConnection(connection.id), sidebarHidden ? T.FOCUS_AFTER_SIDEBAR_MS : T.FOCUS_DELAY_MS);
  return true;
}
