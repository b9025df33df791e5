// What the explorer's menus do, as plain functions over the stores; the
// results reach the user as toasts.
import { toast } from "../../../shared/toast/toastCenter.ts";
import { useClipboardStore } from "../stores/clipboardStore.ts";
import { CONNECTION_STATUS_CHANGE_EVENT, useConnectionStore } from "../../../state/connectionStore.ts";
import { DATABASE_ALREADY_EXISTS, useDatabaseStore } from "../stores/databaseOperationsStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { copyStartedToast, DATABASE_DIALOG_TEXTS, errorToast } from "../dialogs/DatabaseNameDialog.tsx";

export const EXPLORER_TEXTS = {
  noConnections: "No Active Connections",
  noConnectionsHint: "Connect to a database to get started",
  collections: "Collections",
  loadingCollections: "Loading collections...",
  indexes: "Indexes",
  search: "Search collections...",
  refreshAll: "Refresh All Connections",
  refreshAllTooltip: "Retry failed connections and refresh connection status",
  refreshing: "Refreshing...",
  refreshingTitle: "Refreshing Connections",
  refreshingText: "Attempting to reconnect all connections...",
  refreshFailedTitle: "Connection Refresh Failed",
  refreshFailedText: "Failed to refresh connections. Please try again.",
  confirmDisconnectTitle: "Confirm Disconnect",
  confirmDisconnectText:
    "There are open tabs related to this connection. Disconnecting will close all these tabs and any unsaved changes will be lost. Are you sure you want to continue?",
  disconnect: "Disconnect",
  unexpected: "An unexpected error occurred",
} as const;

export const MENU_TEXTS = {
  addDatabase: "Add Database",
  pasteDatabase: "Paste Database",
  refreshConnection: "Refresh Connection",
  disconnect: "Disconnect",
  disconnectOther: "Disconnect Other",
  disconnectAll: "Disconnect All",
  addCollection: "Add Collection",
  copyDatabase: "Copy Database",
  pasteCollection: "Paste Collection",
  pasteCollections: "Paste Collections",
  copyName: "Copy Name",
  dropDatabase: "Drop Database",
  refresh: "Refresh",
  copySelected: "Copy Selected Collections",
  dropSelected: "Drop Selected Collections",
  copyCollection: "Copy Collection",
  renameCollection: "Rename Collection",
  dropCollection: "Drop Collection",
  clearCollection: "Clear Collection",
} as const;

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

export function announceStatusChange(): void {
  window.dispatchEvent(new Event(CONNECTION_STATUS_CHANGE_EVENT));
}

export function collectionsLoadFailed(error: unknown): void {
  toast({
    title: "Error",
    description: `Failed to load collections: ${messageOf(error, EXPLORER_TEXTS.unexpected)}`,
    variant: "destructive",
  });
}

export const collectionsCopiedText = (n: number) => `${n} collection${n > 1 ? "s" : ""} copied to clipboard`;

export async function copyToSystemClipboard(kind: "Database" | "Collection", name: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(name);
    toast({ title: "Copied", description: `${kind} name "${name}" copied to clipboard` });
  } catch (error) {
    errorToast(error);
  }
}

export function copyDatabase(connectionId: string, database: string): void {
  useClipboardStore.getState().copyDatabase(connectionId, database);
  toast({ title: "Copied", description: `Database "${database}" copied to clipboard` });
}

export function copyCollections(connectionId: string, database: string, names: string[]): void {
  if (names.length === 1) useClipboardStore.getState().copyCollection(connectionId, database, names[0] as string);
  else useClipboardStore.getState().copyCollections(connectionId, database, names);
  toast({ title: "Copied", description: collectionsCopiedText(names.length) });
}

/** Pastes the copied database; on a name that exists there it asks for another name instead. */
export async function pasteDatabase(targetConnectionId: string, askForName: (name: string, source: { connectionId: string; database: string }) => void): Promise<void> {
  const data = useClipboardStore.getState().data;
  if (data?.type !== "database") return;
  try {
    const started = await useDatabaseStore.getState().executeDatabaseCopy({
      sourceConnectionId: data.sourceConnectionId,
      sourceDatabase: data.sourceDbName,
      destConnectionId: targetConnectionId,
      destDatabase: data.sourceDbName,
    });
    if (started.code === DATABASE_ALREADY_EXISTS) {
      askForName(data.sourceDbName, { connectionId: data.sourceConnectionId, database: data.sourceDbName });
      return;
    }
    if (!started.taskId) {
      toast({ title: "Error", description: DATABASE_DIALOG_TEXTS.noTask, variant: "destructive" });
      return;
    }
    copyStartedToast(started.queuePosition);
  } catch (error) {
    errorToast(error);
  }
}

export async function refreshConnection(connectionId: string): Promise<void> {
  try {
    // fetchDatabases would rebuild from the cached lists; a refresh must ask the server again.
    await useConnectionStore.getState().refreshConnection(connectionId);
  } catch (error) {
    toast({
      title: "Connection refresh failed",
      description: messageOf(error, "Unable to refresh this connection. Check the server and try again."),
      variant: "destructive",
    });
  }
  announceStatusChange();
}

export async function refreshCollections(connectionId: string, database: string): Promise<void> {
  try {
    await useConnectionStore.getState().fetchCollections(connectionId, database, true);
    toast({ title: "Success", description: "Collections refreshed successfully" });
  } catch (error) {
    errorToast(error);
  }
}

export function hasTabsOf(connectionId: string): boolean {
  return useTabsStore.getState().tabs.some((tab) => tab.connectionId === connectionId);
}

/** Closes one connection and its tabs; a failed close still removes the tabs. */
export async function disconnect(connectionId: string): Promise<void> {
  try {
    await useConnectionStore.getState().closeConnection(connectionId);
    toast({ title: "Disconnected", description: "Connection closed" });
  } catch (error) {
    toast({ title: "Warning", description: `Connection removed with errors: ${messageOf(error, EXPLORER_TEXTS.unexpected)}` });
  }
  useTabsStore.getState().removeTabsByConnectionId(connectionId);
  announceStatusChange();
}

export async function disconnectOthers(keepId: string): Promise<void> {
  await useConnectionStore.getState().closeOtherConnections(keepId).catch(() => undefined);
  announceStatusChange();
}

export async function disconnectAll(): Promise<void> {
  await useConnectionStore.getState().closeAllConnections().catch(() => undefined);
  announceStatusChange();
}

export async function refreshAllConnections(refresh: () => Promise<void>): Promise<void> {
  try {
    await refresh();
    toast({ title: EXPLORER_TEXTS.refreshingTitle, description: EXPLORER_TEXTS.refreshingText });
  } catch {
    toast({ title: EXPLORER_TEXTS.refreshFailedTitle, description: EXPLORER_TEXTS.refreshFailedText, variant: "destructive" });
  }
}
