// What the workspace stores clear when connections close, and at sign-out.
import { registerSignOutStep } from "../services/auth/signOutSteps.ts";
import { registerConnectionCleanup, useConnectionStore } from "./connectionStore.ts";
import { useDatabasesStore } from "./databasesStore.ts";
import { useTabsStore } from "./tabsStore.ts";

registerConnectionCleanup({
  connectionClosed: (id) => useDatabasesStore.getState().removeExpandedDatabasesForConnection(id),
  beforeCloseAll: () => useTabsStore.getState().closeAllConnections(),
});

// Shell sessions end on the backend first: once the tabs are gone nothing knows their ids.
registerSignOutStep("work-tabs", async () => {
  const tabs = useTabsStore.getState();
  await tabs.disconnectAllShellConnections().catch(() => undefined);
  tabs.clearAllTabs();
});
registerSignOutStep("connections", () => useConnectionStore.getState().deleteAllConnnection());
