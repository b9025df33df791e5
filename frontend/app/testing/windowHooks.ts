// Test builds only: the services and stores on window.__tarnwickTest, so the
// end-to-end tests drive the real page through WebDriver. A shipped export
// never contains this module.
import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { ConnectionManager } from "../components/connectionManager/ConnectionManager.tsx";
import { backendStatusService } from "../services/backendStatusService.ts";
import * as mongoService from "../services/mongoService/index.ts";
import { dismiss as dismissToasts } from "../services/toast/toastCenter.ts";
import { websocketService } from "../services/websocketService.ts";
import { useBackendStatusStore } from "../stores/backendStatusStore.ts";
import { useConnectionStore } from "../stores/connectionStore.ts";
import { useFolderStore } from "../stores/folderStore.ts";
import * as persistence from "../stores/persistence/index.ts";
import { useRawQueryStore } from "../stores/rawQueryStore.ts";
import { useTaskProgressStore } from "../stores/taskProgressStore.ts";
import { useUIStore } from "../stores/uiStore.ts";
import { useTabsStore } from "../stores/tabsStore.ts";
import { useTerminalOutputStore } from "../stores/terminalOutputStore.ts";
import { useDatabasesStore } from "../stores/databasesStore.ts";
import { useAuthStore } from "../stores/authStore.ts";
import { sessionKeeper } from "../services/auth/sessionKeeper.ts";
import * as shellParser from "../services/shellParser/index.ts";
import { useQuerySyncStore } from "../stores/querySyncStore.ts";
import { useRoleStore } from "../stores/roleStore.ts";
import { useSharedConnectionStore } from "../stores/sharedConnectionStore.ts";
import { useActivityCenterStore } from "../stores/activityCenterStore.ts";
import { refreshSession } from "../services/cloud/client.ts";
import { openReportsTab } from "../components/workspace/workspaceTools.ts";
import { dataSourceService } from "../services/dataSources/dataSourceService.ts";

// Until the workspace mounts it, end-to-end flows open the Connection Manager here.
let managerRoot: Root | null = null;
let closeManager: () => void = () => {};

function openConnectionManager(): void {
  if (managerRoot) return;
  const container = document.createElement("div");
  container.dataset.testid = "test-connection-manager-root";
  document.body.appendChild(container);
  const root = createRoot(container);
  managerRoot = root;
  const close = () =>
    queueMicrotask(() => {
      root.unmount();
      container.remove();
      managerRoot = null;
    });
  closeManager = close;
  root.render(createElement(ConnectionManager, { isOpen: true, onClose: close }));
}

export function installTestHooks(): void {
  (window as unknown as { __tarnwickTest: unknown }).__tarnwickTest = {
    mongoService,
    mongoServiceClient: mongoService.mongoServiceClient,
    backendStatusService,
    websocketService,
    persistence,
    sessionKeeper,
    shellParser,
    stores: {
      useQuerySyncStore,
      useBackendStatusStore,
      useTaskProgressStore,
      useUIStore,
      useRawQueryStore,
      useAuthStore,
      useConnectionStore,
      useFolderStore,
      useTabsStore,
      useTerminalOutputStore,
      useDatabasesStore,
      useRoleStore,
      useSharedConnectionStore,
      useActivityCenterStore,
    },
    openConnectionManager,
    openReportsTab,
    dataSourceService,
    refreshSession,
    closeConnectionManager: () => closeManager(),
    dismissToasts: () => dismissToasts(),
  };
}
