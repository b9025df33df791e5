// What the workspace stores clear when connections close, and at sign-out.
import { registerSignOutStep } from "../../state/auth/signOutSteps.ts";
import { registerConnectionCleanup, useConnectionStore } from "../../state/connectionStore.ts";
import { useQueryResultsStore } from "../../state/queryResultsStore.ts";
import { useDatabasesStore } from "../explorer/stores/expandedDatabasesStore.ts";
import { useCommandHistoryStore } from "../shell/stores/commandHistoryStore.ts";
import { useIndexManagementStore } from "../schema/stores/indexManagementStore.ts";
import { useQuerySyncStore } from "../../queryKit/stores/querySyncStore.ts";
import { useRawQueryStore } from "../../state/rawQueryStore.ts";
import { ANY_TAB_TYPE, registerTabCleanup, useTabsStore } from "../../state/tabsStore.ts";
import { useTerminalOutputStore } from "../shell/stores/terminalOutputStore.ts";
import { provideDataSourceButton } from "../../queryKit/dataSourceButton.tsx";
import { DataSourceFromQueryButton } from "../dataSources/wizard/DataSourceFromQueryButton.tsx";

// The query tabs show the data-source feature's "from this query" button.
provideDataSourceButton(DataSourceFromQueryButton);

registerConnectionCleanup({
  connectionClosed: (id) => useDatabasesStore.getState().removeExpandedDatabasesForConnection(id),
  beforeCloseAll: () => useTabsStore.getState().closeAllConnections(),
});

// A closed tab takes everything kept under its id with it: a result set of 10,000 documents
// left behind would stay in the page for as long as it runs.
registerTabCleanup(ANY_TAB_TYPE, (tab) => {
  useQueryResultsStore.getState().releaseTab(tab.id);
  useRawQueryStore.getState().removeQuery(tab.id);
  useQuerySyncStore.getState().clearTabState(tab.id);
  useCommandHistoryStore.getState().clearTabHistory(tab.id);
  useTerminalOutputStore.getState().clearTabOutput(tab.id);
  useIndexManagementStore.getState().cleanupTab(tab.id);
});

// Shell sessions end on the backend first: once the tabs are gone nothing knows their ids.
registerSignOutStep("work-tabs", async () => {
  const tabs = useTabsStore.getState();
  await tabs.disconnectAllShellConnections().catch(() => undefined);
  tabs.clearAllTabs();
});
registerSignOutStep("connections", () => useConnectionStore.getState().deleteAllConnnection());
