// Test builds only: the services and stores on window.__tarnwickTest, so the
// end-to-end tests drive the real page through WebDriver. A shipped export
// never contains this module.
import { backendStatusService } from "../services/backendStatusService.ts";
import * as mongoService from "../services/mongoService/index.ts";
import { websocketService } from "../services/websocketService.ts";
import { useBackendStatusStore } from "../stores/backendStatusStore.ts";
import { useConnectionStore } from "../stores/connectionStore.ts";
import { useFolderStore } from "../stores/folderStore.ts";
import * as persistence from "../stores/persistence/index.ts";
import { useRawQueryStore } from "../stores/rawQueryStore.ts";
import { useTaskProgressStore } from "../stores/taskProgressStore.ts";
import { useUIStore } from "../stores/uiStore.ts";
import { useTabsStore } from "../stores/tabsStore.ts";
import { useDatabasesStore } from "../stores/databasesStore.ts";
import { useAuthStore } from "../stores/authStore.ts";
import { sessionKeeper } from "../services/auth/sessionKeeper.ts";

export function installTestHooks(): void {
  (window as unknown as { __tarnwickTest: unknown }).__tarnwickTest = {
    mongoService,
    mongoServiceClient: mongoService.mongoServiceClient,
    backendStatusService,
    websocketService,
    persistence,
    sessionKeeper,
    stores: {
      useBackendStatusStore,
      useTaskProgressStore,
      useUIStore,
      useRawQueryStore,
      useAuthStore,
      useConnectionStore,
      useFolderStore,
      useTabsStore,
      useDatabasesStore,
    },
  };
}
