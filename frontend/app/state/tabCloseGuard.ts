// Closing a tab whose view holds unsaved work asks first, however the tab is
// closed from the strip (its button, Ctrl+W, the context menu). A view marks its
// own tab; today only report tabs do, from what their frame reports.
import { create } from "zustand";
import { ANY_TAB_TYPE, registerTabCleanup, useTabsStore, type WorkTab } from "./tabsStore.ts";

export interface ClosePlan {
  /** Tabs that close at once, in the order asked. */
  closeNow: string[];
  /** Tabs with unsaved work: each is asked about, one at a time. */
  ask: string[];
}

/** Which of the tabs asked for close at once and which need the question first. */
export function planTabClose(
  ids: readonly string[],
  open: readonly Pick<WorkTab, "id">[],
  unsaved: Readonly<Record<string, true>>,
  busy: boolean,
): ClosePlan {
  // One question at a time: a close asked for while one is open is dropped.
  if (busy) return { closeNow: [], ask: [] };
  const present = new Set(open.map((tab) => tab.id));
  const wanted = [...new Set(ids)].filter((id) => present.has(id));
  return { closeNow: wanted.filter((id) => !unsaved[id]), ask: wanted.filter((id) => unsaved[id]) };
}

interface TabCloseGuardState {
  unsaved: Record<string, true>;
  /** The tab the question is about, while it is open. */
  asking: string | null;
  busy: boolean;
  setUnsaved: (tabId: string, unsaved: boolean) => void;
  answer: (discard: boolean) => void;
}

let pendingAnswer: ((discard: boolean) => void) | null = null;

export const useTabCloseGuard = create<TabCloseGuardState>()((set, get) => ({
  unsaved: {},
  asking: null,
  busy: false,
  setUnsaved: (tabId, unsaved) => {
    const { [tabId]: _old, ...rest } = get().unsaved;
    void _old;
    set({ unsaved: unsaved ? { ...rest, [tabId]: true } : rest });
  },
  answer: (discard) => {
    const resolve = pendingAnswer;
    pendingAnswer = null;
    set({ asking: null });
    resolve?.(discard);
  },
}));

// A tab closed by any path (also a disconnect or sign-out) takes its mark along.
registerTabCleanup(ANY_TAB_TYPE, (tab) => useTabCloseGuard.getState().setUnsaved(tab.id, false));

function ask(tabId: string): Promise<boolean> {
  return new Promise((resolve) => {
    pendingAnswer = resolve;
    useTabCloseGuard.setState({ asking: tabId });
  });
}

/**
 * Closes the tabs, asking about each one with unsaved work: the asked tab is
 * shown while the question is open; "Keep editing" leaves it open and shown,
 * "Discard changes" closes it and returns to the tab that was shown before.
 * Answers false when nothing was done because a question was already open.
 */
export async function requestTabClose(ids: readonly string[]): Promise<boolean> {
  const guard = useTabCloseGuard.getState();
  const plan = planTabClose(ids, useTabsStore.getState().tabs, guard.unsaved, guard.busy);
  if (guard.busy) return false;
  for (const id of plan.closeNow) useTabsStore.getState().removeTab(id);
  if (plan.ask.length === 0) return true;
  useTabCloseGuard.setState({ busy: true });
  try {
    for (const id of plan.ask) {
      const tabs = useTabsStore.getState();
      if (!tabs.tabs.some((tab) => tab.id === id)) continue;
      if (useTabCloseGuard.getState().unsaved[id]) {
        const shownBefore = tabs.activeTabId;
        if (shownBefore !== id) tabs.setActiveTab(id);
        if (!(await ask(id))) continue;
        useTabsStore.getState().removeTab(id);
        if (shownBefore && shownBefore !== id && useTabsStore.getState().tabs.some((tab) => tab.id === shownBefore)) {
          useTabsStore.getState().setActiveTab(shownBefore);
        }
      } else {
        // Saved while an earlier question was open.
        tabs.removeTab(id);
      }
    }
  } finally {
    useTabCloseGuard.setState({ busy: false });
  }
  return true;
}
