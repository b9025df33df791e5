import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import {
  DndContext,
  MouseSensor,
  TouchSensor,
  closestCenter,
  useSensor,
  useSensors,
  type DragEndEvent,
} from "@dnd-kit/core";
import { SortableContext, horizontalListSortingStrategy, useSortable } from "@dnd-kit/sortable";
import { restrictToHorizontalAxis } from "./dragModifiers.ts";
import { useTabsStore, type WorkTab } from "../../../state/tabsStore.ts";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "../../../shared/ui/ContextMenu.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { cn, isCommandKey } from "../../../shared/ui/cn.ts";
import { tabIconFor } from "./tabIcons.ts";
import { requestTabClose } from "../../../state/tabCloseGuard.ts";
import { TabCloseGuardDialog } from "./TabCloseGuardDialog.tsx";
import { ChevronLeftIcon, CollapsedIcon, CloseIcon } from "../../../shared/ui/icons.tsx";

export const TAB_TEXTS = {
  scrollLeft: "Scroll tabs left",
  scrollRight: "Scroll tabs right",
  close: "Close tab",
  closeTab: "Close Tab",
  duplicate: "Duplicate Tab",
  closeOthers: "Close All Other Tabs",
  closeLeft: "Close Tabs to the Left",
  closeRight: "Close Tabs to the Right",
} as const;

export const SCROLL_FRACTION = 0.75;
export const MOUSE_DRAG_DISTANCE = 10;
export const TOUCH_DRAG_DELAY_MS = 250;
export const TOUCH_DRAG_TOLERANCE = 5;

/** Tab menu actions, plain functions over the store; closing passes the unsaved-work guard. */
export const tabActions = {
  close(id: string) {
    void requestTabClose([id]);
  },
  duplicate(tab: WorkTab) {
    const { id: _id, isLoading: _loading, ...rest } = tab;
    void _id;
    void _loading;
    useTabsStore.getState().addTab(rest);
  },
  async closeOthers(id: string) {
    const others = useTabsStore.getState().tabs.filter((tab) => tab.id !== id);
    if (!(await requestTabClose(others.map((tab) => tab.id)))) return;
    if (useTabsStore.getState().tabs.some((tab) => tab.id === id)) useTabsStore.getState().setActiveTab(id);
  },
  closeSide(id: string, side: "left" | "right") {
    const tabs = useTabsStore.getState().tabs;
    const index = tabs.findIndex((t) => t.id === id);
    const doomed = side === "left" ? tabs.slice(0, index) : tabs.slice(index + 1);
    void requestTabClose(doomed.map((tab) => tab.id));
  },
};

function SortableTab({ tab, index, count, active }: { tab: WorkTab; index: number; count: number; active: boolean }) {
  const { attributes, listeners, setNodeRef, transform, transition } = useSortable({ id: tab.id });
  const style = transform ? { transform: `translate3d(${transform.x}px, 0, 0)`, transition } : undefined;
  const setActiveTab = useTabsStore((s) => s.setActiveTab);
  return (
    <ContextMenu>
      <ContextMenuTrigger asChild>
        <div
          ref={setNodeRef}
          style={style}
          {...attributes}
          {...listeners}
          role="tab"
          aria-selected={active}
          data-tab-id={tab.id}
          className={cn("tw-worktab", active && "tw-worktab--active")}
          onClick={() => setActiveTab(tab.id)}
        >
          <img src={tabIconFor(tab.icon, active)} alt="" className="tw-worktab__icon" />
          <span className="tw-worktab__title" title={tab.title}>
            {tab.title}
          </span>
          {tab.isLoading ? <Spinner size="xs" /> : null}
          <button
            type="button"
            className="tw-worktab__close"
            aria-label={TAB_TEXTS.close}
            onPointerDown={(e) => e.stopPropagation()}
            onClick={(e) => {
              e.stopPropagation();
              tabActions.close(tab.id);
            }}
          >
            <CloseIcon />
          </button>
        </div>
      </ContextMenuTrigger>
      <ContextMenuContent>
        <ContextMenuItem onSelect={() => tabActions.close(tab.id)}>{TAB_TEXTS.closeTab}</ContextMenuItem>
        <ContextMenuItem onSelect={() => tabActions.duplicate(tab)}>{TAB_TEXTS.duplicate}</ContextMenuItem>
        <ContextMenuItem onSelect={() => void tabActions.closeOthers(tab.id)}>{TAB_TEXTS.closeOthers}</ContextMenuItem>
        <ContextMenuItem disabled={index === 0} onSelect={() => tabActions.closeSide(tab.id, "left")}>
          {TAB_TEXTS.closeLeft}
        </ContextMenuItem>
        <ContextMenuItem disabled={index === count - 1} onSelect={() => tabActions.closeSide(tab.id, "right")}>
          {TAB_TEXTS.closeRight}
        </ContextMenuItem>
      </ContextMenuContent>
    </ContextMenu>
  );
}

/** The tab strip above the tab views; the home shows when no tab is open. */
export function WorkspaceTabs({ home, children }: { home: ReactNode; children: ReactNode }) {
  const tabs = useTabsStore((s) => s.tabs);
  const activeTabId = useTabsStore((s) => s.activeTabId);
  const stripRef = useRef<HTMLDivElement>(null);
  const [edges, setEdges] = useState({ left: false, right: false });
  const sensors = useSensors(
    useSensor(MouseSensor, { activationConstraint: { distance: MOUSE_DRAG_DISTANCE } }),
    useSensor(TouchSensor, { activationConstraint: { delay: TOUCH_DRAG_DELAY_MS, tolerance: TOUCH_DRAG_TOLERANCE } }),
  );

  const measure = useCallback(() => {
    const strip = stripRef.current;
    if (!strip) return;
    setEdges({ left: strip.scrollLeft > 0, right: strip.scrollLeft + strip.clientWidth < strip.scrollWidth - 1 });
  }, []);

  useEffect(() => {
    measure();
    if (!activeTabId) return;
    const node = stripRef.current?.querySelector(`[data-tab-id="${CSS.escape(activeTabId)}"]`);
    node?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [activeTabId, tabs.length, measure]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isCommandKey(event) || event.key.toLowerCase() !== "w") return;
      event.preventDefault();
      event.stopPropagation();
      const active = useTabsStore.getState().activeTabId;
      if (active) tabActions.close(active);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  const scroll = (direction: -1 | 1) => {
    const strip = stripRef.current;
    if (strip) strip.scrollBy?.({ left: direction * strip.clientWidth * SCROLL_FRACTION, behavior: "smooth" });
  };

  const onDragEnd = (event: DragEndEvent) => {
    if (!event.over || event.active.id === event.over.id) return;
    const all = useTabsStore.getState().tabs;
    const from = all.findIndex((t) => t.id === event.active.id);
    const to = all.findIndex((t) => t.id === event.over?.id);
    useTabsStore.getState().reorderTabs(from, to);
  };

  if (tabs.length === 0) return <>{home}</>;
  return (
    <div className="tw-workspace-tabs">
      <div className="tw-workspace-tabs__bar">
        <button type="button" aria-label={TAB_TEXTS.scrollLeft} disabled={!edges.left} onClick={() => scroll(-1)}>
          <ChevronLeftIcon />
        </button>
        <div ref={stripRef} className="tw-workspace-tabs__strip" role="tablist" onScroll={measure}>
          <DndContext sensors={sensors} collisionDetection={closestCenter} modifiers={[restrictToHorizontalAxis]} onDragEnd={onDragEnd}>
            <SortableContext items={tabs.map((t) => t.id)} strategy={horizontalListSortingStrategy}>
              {tabs.map((tab, index) => (
                <SortableTab key={tab.id} tab={tab} index={index} count={tabs.length} active={tab.id === activeTabId} />
              ))}
            </SortableContext>
          </DndContext>
        </div>
        <button type="button" aria-label={TAB_TEXTS.scrollRight} disabled={!edges.right} onClick={() => scroll(1)}>
          <CollapsedIcon />
        </button>
      </div>
      <div className="tw-workspace-tabs__content">{children}</div>
      <TabCloseGuardDialog />
    </div>
  );
}
