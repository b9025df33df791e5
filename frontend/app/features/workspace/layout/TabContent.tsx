import { Suspense, lazy, memo, useCallback, useEffect, useState, useSyncExternalStore } from "react";
import { handOnTypedText } from "../../../shared/codeEditor/typingPause.ts";
import { useTabsStore, type WorkTab } from "../../../state/tabsStore.ts";
import { registeredTabView, type TabView } from "../../../state/tabViews.ts";
import { Spinner } from "../../../shared/ui/Spinner.tsx";

export const LOADING_VIEW = "Loading workspace view";
export const TAB_LOADING = "Loading...";
export const VISIBLE_AFTER_LEAVING_MS = 30_000;

// A tab whose tool has registered no view shows the empty view.
const EmptyTabView = lazy(() => import("./EmptyTabView.tsx"));

// Which tabs count as visible: the active one, and each one left less than 30 s ago.
class TabVisibility {
  private leftAt = new Map<string, number>();
  private active: string | null = null;
  private snapshot: ReadonlySet<string> = new Set();
  private listeners = new Set<() => void>();
  private timers = new Map<string, ReturnType<typeof setTimeout>>();

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  get = () => this.snapshot;

  activate(id: string | null) {
    if (id === this.active) return;
    const previous = this.active;
    this.active = id;
    if (id) this.forget(id);
    if (previous) {
      this.leftAt.set(previous, Date.now());
      this.timers.set(
        previous,
        setTimeout(() => {
          this.forget(previous);
          this.publish();
        }, VISIBLE_AFTER_LEAVING_MS),
      );
    }
    this.publish();
  }

  dispose() {
    for (const timer of this.timers.values()) clearTimeout(timer);
    this.timers.clear();
  }

  private forget(id: string) {
    const timer = this.timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(id);
    this.leftAt.delete(id);
  }

  private publish() {
    this.snapshot = new Set([...this.leftAt.keys(), ...(this.active ? [this.active] : [])]);
    for (const listener of this.listeners) listener();
  }
}

function useVisibleTabs(activeTabId: string | null): ReadonlySet<string> {
  const [visibility] = useState(() => new TabVisibility());
  useEffect(() => visibility.activate(activeTabId), [visibility, activeTabId]);
  useEffect(() => () => visibility.dispose(), [visibility]);
  return useSyncExternalStore(visibility.subscribe, visibility.get);
}

// One tab's view: it re-renders when its own tab, visibility or activity changes, not when
// another tab's text is handed on to the store.
const TabPane = memo(function TabPane({ View, tab, active, visible }: { View: TabView; tab: WorkTab; active: boolean; visible: boolean }) {
  const onShellQueryChange = useCallback((text: string) => useTabsStore.getState().updateTab(tab.id, { shellQuery: text }), [tab.id]);
  return (
    <div className="tw-tab-content__view" hidden={!active} data-testid={`tab-view-${tab.id}`}>
      <Suspense
        fallback={
          <div className="tw-tab-content__skeleton">
            <Spinner label={LOADING_VIEW} />
          </div>
        }
      >
        <View tab={tab} visible={visible} onShellQueryChange={onShellQueryChange} />
      </Suspense>
      {tab.isLoading ? (
        <div className="tw-tab-content__overlay">
          <Spinner label={TAB_LOADING} />
        </div>
      ) : null}
    </div>
  );
});

/** Mounts the active tab's view and keeps every view shown before mounted (hidden), so its state survives. */
export function TabContent() {
  const tabs = useTabsStore((s) => s.tabs);
  const activeTabId = useTabsStore((s) => s.activeTabId);
  const [shown, setShown] = useState<Set<string>>(() => new Set(activeTabId ? [activeTabId] : []));
  const visible = useVisibleTabs(activeTabId);

  if (activeTabId && !shown.has(activeTabId)) setShown(new Set([...shown, activeTabId]));
  // The tab left hands on what was typed in it.
  useEffect(() => handOnTypedText(), [activeTabId]);

  return (
    <div className="tw-tab-content">
      {tabs
        .filter((tab) => shown.has(tab.id))
        .map((tab) => (
          <TabPane key={tab.id} View={registeredTabView(tab.type) ?? EmptyTabView} tab={tab} active={tab.id === activeTabId} visible={visible.has(tab.id)} />
        ))}
    </div>
  );
}
