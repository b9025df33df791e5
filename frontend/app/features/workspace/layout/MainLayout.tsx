import { lazy, Suspense, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { useAuthStore } from "../../../state/authStore.ts";
import { useActivityCenterStore } from "../../../state/activityCenterStore.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { useUIStore } from "../../../state/uiStore.ts";
import { ActivityPanel } from "../../activity/panel/ActivityPanel.tsx";
import { ConnectionManager } from "../../connections/manager/ConnectionManager.tsx";
import { DatabaseExplorer } from "../../explorer/tree/DatabaseExplorer.tsx";
import { Spinner } from "../../../shared/ui/Spinner.tsx";
import { Tooltip } from "../../../shared/ui/Tooltip.tsx";
import { isCommandKey } from "../../../shared/ui/cn.ts";
import { ActivityButton } from "./ActivityButton.tsx";
import { NavigationRail, RAIL_WIDTH_PX, SIDEBAR_TOGGLE_EVENT } from "./NavigationRail.tsx";
import { TabContent } from "./TabContent.tsx";
import { WorkspaceHome } from "./WorkspaceHome.tsx";
import { OPEN_CONNECTION_MANAGER_EVENT } from "../../../state/workspaceTools.ts";
import { WorkspaceTabs } from "./WorkspaceTabs.tsx";
import { useActivityWiring } from "./activityWiring.ts";
import { useConnectionMonitor } from "./useConnectionMonitor.ts";
import { settingsNavGuard } from "../../settings/pages/settingsNavGuard.ts";
import { UpdateCard } from "../../settings/updates/UpdateCard.tsx";

// Settings is its own chunk: it loads the first time it opens.
const SettingsView = lazy(() => import("../../settings/pages/SettingsView.tsx"));
import type { ToolSelection } from "../../../state/workspaceTools.ts";
import { BackIcon } from "../../../shared/ui/icons.tsx";

export const LAYOUT_ID = "main-layout";
export const EXPLORER_MIN = 15;
export const EXPLORER_MAX = 40;
export const ACTIVITY_DEFAULT = 38;
export const ACTIVITY_MIN = 22;
export const ACTIVITY_MAX = 65;
export const ACTIVITY_STEP = 5;
export const ACTIVITY_COLLAPSED_PX = 44;

export const WORKSPACE_PAINT_MARK = "tarnwick:workspace-first-paint";

export const LAYOUT_TEXTS = {
  loading: "Loading workspace...",
  loggingOut: "Logging out...",
  resizeExplorer: "Resize database explorer",
  resizeActivity: "Resize Activity",
  backToWorkspace: "Close settings and go back to the workspace",
  backTooltip: "Back to workspace (Esc)",
  settings: "Settings",
} as const;

const clampActivity = (value: number) => Math.min(ACTIVITY_MAX, Math.max(ACTIVITY_MIN, value));

export function ExplorerColumn({ explorer }: { explorer: React.ReactNode }) {
  const [height, setHeight] = useState(ACTIVITY_DEFAULT);
  const expanded = useActivityCenterStore((s) => s.expanded);
  const column = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);

  const fromPointer = (event: PointerEvent) => {
    const rect = column.current?.getBoundingClientRect();
    if (!rect || rect.height === 0) return;
    setHeight(clampActivity(((rect.bottom - event.clientY) / rect.height) * 100));
  };
  const onKey = (event: KeyboardEvent) => {
    const change: Record<string, (h: number) => number> = {
      ArrowUp: (h) => h + ACTIVITY_STEP,
      ArrowDown: (h) => h - ACTIVITY_STEP,
      Home: () => ACTIVITY_MIN,
      End: () => ACTIVITY_MAX,
    };
    const step = change[event.key];
    if (!step) return;
    event.preventDefault();
    setHeight((h) => clampActivity(step(h)));
  };

  return (
    <div ref={column} className="tw-explorer-column">
      <div className="tw-explorer-column__tree">{explorer}</div>
      {expanded ? (
        <div
          role="separator"
          aria-label={LAYOUT_TEXTS.resizeActivity}
          aria-orientation="horizontal"
          aria-valuenow={Math.round(height)}
          aria-valuemin={ACTIVITY_MIN}
          aria-valuemax={ACTIVITY_MAX}
          tabIndex={0}
          className="tw-explorer-column__separator"
          onKeyDown={onKey}
          onPointerDown={(e) => {
            if (e.button !== 0) return;
            dragging.current = true;
            e.currentTarget.setPointerCapture?.(e.pointerId);
          }}
          onPointerMove={(e) => dragging.current && fromPointer(e)}
          onPointerUp={() => (dragging.current = false)}
        />
      ) : null}
      <div className="tw-explorer-column__activity" style={expanded ? { height: `${height}%` } : { height: ACTIVITY_COLLAPSED_PX }}>
        <ActivityPanel />
      </div>
    </div>
  );
}

/** The "/dashboard" page: rail, explorer with the activity panel, the work tabs, or Settings in their place. */
export function MainLayout() {
  const monitor = useConnectionMonitor();
  const connections = useConnectionStore((s) => s.selectedConnections);
  const activeTabId = useTabsStore((s) => s.activeTabId);
  const activeTab = useTabsStore((s) => s.tabs.find((t) => t.id === s.activeTabId));
  const showSettings = useUIStore((s) => s.showSettings);
  const signingOut = useAuthStore((s) => s.isLoggingOut);
  const organizations = useAuthStore((s) => s.organizations);
  const hideShell = useAuthStore((s) => s.versionInfo?.shouldHideShell === true);
  const sidebarVisible = useUIStore((s) => s.sidebarVisible);
  const explorerWidth = useUIStore((s) => s.getPanelSizes(LAYOUT_ID).horizontalSplit);
  const [picked, setPicked] = useState<{ tab: string | null; selection: ToolSelection } | null>(null);
  const [managerOpen, setManagerOpen] = useState(false);
  const returnFocus = useRef<{ element: Element | null; name: string } | null>(null);
  useActivityWiring();

  // The start-up figures measure from the gate's ready state to this paint.
  useEffect(() => {
    if (monitor.isInitializing) return;
    requestAnimationFrame(() => {
      if (performance.getEntriesByName(WORKSPACE_PAINT_MARK).length === 0) performance.mark(WORKSPACE_PAINT_MARK);
    });
  }, [monitor.isInitializing]);

  const hasConnections = connections.length > 0;
  const explorerShown = sidebarVisible && !showSettings && hasConnections;

  // The explorer's choice holds until the active tab changes; else the active tab's own place applies.
  const selection: ToolSelection =
    picked && picked.tab === activeTabId
      ? picked.selection
      : { connectionId: activeTab?.connectionId || null, database: activeTab?.database || null, collection: activeTab?.collection || null };
  const connectionName = connections.find((c) => c.id === selection.connectionId)?.name ?? null;
  const pick = (next: ToolSelection) => setPicked({ tab: activeTabId, selection: next });

  useEffect(() => {
    const canToggle = () => useConnectionStore.getState().selectedConnections.length > 0 && !useUIStore.getState().showSettings && !useAuthStore.getState().isLoggingOut;
    const toggle = () => canToggle() && useUIStore.getState().toggleSidebar();
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (isCommandKey(event) && event.key === ",") {
        event.preventDefault();
        useUIStore.getState().openSettings("account.profile");
        return;
      }
      if (!isCommandKey(event) || event.key.toLowerCase() !== "b") return;
      if (!canToggle()) return;
      event.preventDefault();
      toggle();
    };
    const openManager = () => setManagerOpen(true);
    document.addEventListener(SIDEBAR_TOGGLE_EVENT, toggle);
    document.addEventListener(OPEN_CONNECTION_MANAGER_EVENT, openManager);
    window.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener(SIDEBAR_TOGGLE_EVENT, toggle);
      document.removeEventListener(OPEN_CONNECTION_MANAGER_EVENT, openManager);
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  // Focus goes back where it was when Settings closes.
  useEffect(() => {
    if (showSettings) {
      const element = document.activeElement;
      const holder = element?.closest("[data-settings-return-focus],[data-settings-focus-target]");
      const name = holder?.getAttribute("data-settings-return-focus") ?? holder?.getAttribute("data-settings-focus-target") ?? "profile-menu";
      returnFocus.current = { element, name };
      return;
    }
    const remembered = returnFocus.current;
    if (!remembered) return;
    returnFocus.current = null;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const target =
          remembered.element && document.contains(remembered.element)
            ? remembered.element
            : document.querySelector(`[data-settings-focus-target="${CSS.escape(remembered.name)}"]`);
        (target as HTMLElement | null)?.focus?.();
      }),
    );
  }, [showSettings]);

  const explorer = (
    <DatabaseExplorer
      websocketConnected={monitor.websocketConnected}
      refreshAllConnectionStatuses={monitor.refreshAllConnectionStatuses}
      onCollectionDoubleClick={(connectionId, database, collection) =>
        useTabsStore.getState().addTab({ type: "collection", title: collection, connectionId, database, collection, isLoading: true })
      }
      onDatabaseSelect={(connectionId, database) => pick({ connectionId, database, collection: null })}
      onCollectionSelect={(connectionId, database, collection) => pick({ connectionId, database, collection })}
    />
  );

  return (
    <div className="tw-main-layout" data-testid="main-layout">
      <UpdateCard />
      {monitor.isInitializing || signingOut ? (
        <div className="tw-main-layout__overlay">
          <Spinner size="lg" label={signingOut ? LAYOUT_TEXTS.loggingOut : LAYOUT_TEXTS.loading} />
        </div>
      ) : null}
      <div style={{ width: RAIL_WIDTH_PX }} className="tw-main-layout__left">
        {showSettings ? (
          <div className="tw-main-layout__settings-rail">
            <Tooltip content={LAYOUT_TEXTS.backTooltip}>
              <button type="button" aria-label={LAYOUT_TEXTS.backToWorkspace} onClick={() => settingsNavGuard().requestClose()}>
                <BackIcon size={16} />
              </button>
            </Tooltip>
            <ActivityButton />
          </div>
        ) : (
          <NavigationRail
            selection={{ ...selection, connectionName }}
            hasOpenConnections={hasConnections}
            explorerVisible={explorerShown}
            activityButton={<ActivityButton />}
            hideShell={hideShell}
            onLogOut={() => void useAuthStore.getState().logout()}
            {...(organizations ? { organizations: { owned: organizations.owned, member: organizations.member } } : {})}
          />
        )}
      </div>
      <div className="tw-main-layout__right">
        {showSettings ? (
          <section aria-label={LAYOUT_TEXTS.settings} className="tw-main-layout__settings">
            <Suspense fallback={<Spinner label={LAYOUT_TEXTS.loading} />}>
              <SettingsView />
            </Suspense>
          </section>
        ) : (
          <Group orientation="horizontal" className="tw-main-layout__split">
            {explorerShown ? (
              <>
                <Panel
                  id="explorer"
                  defaultSize={`${explorerWidth}%`}
                  minSize={`${EXPLORER_MIN}%`}
                  maxSize={`${EXPLORER_MAX}%`}
                  onResize={(size) => useUIStore.getState().setPanelSize(LAYOUT_ID, "horizontalSplit", size.asPercentage)}
                >
                  <ExplorerColumn explorer={explorer} />
                </Panel>
                <Separator aria-label={LAYOUT_TEXTS.resizeExplorer} className="tw-main-layout__handle" />
              </>
            ) : null}
            <Panel id="tabs">
              <WorkspaceTabs home={<WorkspaceHome />}>
                <TabContent />
              </WorkspaceTabs>
            </Panel>
          </Group>
        )}
      </div>
      <div className="tw-sr-only" aria-live="polite" aria-atomic="true">
        <ActivityAnnouncement />
      </div>
      <ConnectionManager
        isOpen={managerOpen}
        onClose={() => setManagerOpen(false)}
        onAddTab={(tab) => useTabsStore.getState().addTab(tab)}
      />
    </div>
  );
}

function ActivityAnnouncement() {
  return <>{useActivityCenterStore((s) => s.announcement)}</>;
}
