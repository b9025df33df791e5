// Test builds only: the services and stores on window.__tarnwickTest, so the
// end-to-end tests drive the real page through WebDriver. A shipped export
// never contains this module.
import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { ConnectionManager } from "../features/connections/manager/ConnectionManager.tsx";
import { backendStatusService } from "../state/backendStatusService.ts";
import * as mongoService from "../shared/localBackend/index.ts";
import { dismiss as dismissToasts } from "../shared/toast/toastCenter.ts";
import { websocketService } from "../shared/localBackend/websocketService.ts";
import { useBackendStatusStore } from "../state/backendStatusStore.ts";
import { useConnectionStore } from "../state/connectionStore.ts";
import { useQueryResultsStore } from "../state/queryResultsStore.ts";
import { useFolderStore } from "../state/folderStore.ts";
import * as persistence from "../shared/persistence/index.ts";
import { useRawQueryStore } from "../state/rawQueryStore.ts";
import { useTaskProgressStore } from "../state/taskProgressStore.ts";
import { taskTracker } from "../state/taskTracking.ts";
import { useUIStore } from "../state/uiStore.ts";
import { useTabsStore } from "../state/tabsStore.ts";
import { useTerminalOutputStore } from "../features/shell/stores/terminalOutputStore.ts";
import { useDatabasesStore } from "../features/explorer/stores/expandedDatabasesStore.ts";
import { useAuthStore } from "../state/authStore.ts";
import { sessionKeeper } from "../state/auth/sessionKeeper.ts";
import * as shellParser from "../shared/shellParser/index.ts";
import { useQuerySyncStore } from "../queryKit/stores/querySyncStore.ts";
import { useRoleStore } from "../features/teams/stores/roleStore.ts";
import { useSharedConnectionStore } from "../features/teams/stores/sharedConnectionStore.ts";
import { useActivityCenterStore } from "../state/activityCenterStore.ts";
import { refreshSession } from "../shared/cloud/client.ts";
import { openReportsTab } from "../state/workspaceTools.ts";
import { dataSourceService } from "../shared/dataSources/dataSourceService.ts";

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
    taskTracker,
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
      useQueryResultsStore,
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
