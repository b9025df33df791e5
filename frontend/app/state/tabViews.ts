// The view of each kind of work tab. Each tool registers its view when its
// code is loaded; the workspace shows a registered view, or the empty one.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";
import type { TabType, WorkTab } from "./tabsStore.ts";

export interface TabViewProps {
  tab: WorkTab;
  /** True while the tab is shown and for a while after it was left, so hidden views can pause their work. */
  visible: boolean;
  onShellQueryChange: (text: string) => void;
}

export type TabView = LazyExoticComponent<ComponentType<TabViewProps>>;

const views = new Map<TabType, TabView>();

export function registerTabView(type: TabType, load: () => Promise<{ default: ComponentType<TabViewProps> }>): void {
  views.set(type, lazy(load));
}

export function registeredTabView(type: TabType): TabView | undefined {
  return views.get(type);
}
