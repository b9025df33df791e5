// What the workspace stores clear when connections close.
import { registerConnectionCleanup } from "./connectionStore.ts";
import { useDatabasesStore } from "./databasesStore.ts";
import { useTabsStore } from "./tabsStore.ts";

registerConnectionCleanup({
  connectionClosed: (id) => useDatabasesStore.getState().removeExpandedDatabasesForConnection(id),
  beforeCloseAll: () => useTabsStore.getState().closeAllConnections(),
});
