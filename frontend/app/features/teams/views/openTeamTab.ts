import { useTabsStore, type TabType } from "../../../state/tabsStore.ts";

/** Focuses the open tab that matches, else opens one. */
export function openTeamTab(type: TabType, connectionId: string, title: string, skipConnection = false): void {
  const tabs = useTabsStore.getState();
  const open = tabs.tabs.find((tab) => tab.type === type && tab.connectionId === connectionId);
  if (open) tabs.setActiveTab(open.id);
  else tabs.addTab({ type, title, connectionId, database: "", collection: "", skipConnection });
}
