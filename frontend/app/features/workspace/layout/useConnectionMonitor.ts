import { useEffect, useState, useSyncExternalStore } from "react";
import { useAuthStore } from "../../../state/authStore.ts";
import { ConnectionMonitor, WARMUP_TASK_ID, type MonitorIdentity } from "../../../state/connectionMonitor/connectionMonitor.ts";
import { cloudSession, getSelectedOrganization, getStoredUser, mongoServiceClient } from "../../../shared/localBackend/index.ts";
import { isDesktopApp } from "../../../shared/native/index.ts";
import { AUTH_TOKEN_CHANGED_EVENT, BACKEND_PORT_CHANGED_EVENT, websocketService } from "../../../shared/localBackend/websocketService.ts";
import { useConnectionStore } from "../../../state/connectionStore.ts";

function currentIdentity(): MonitorIdentity {
  const user = getStoredUser();
  const org = getSelectedOrganization();
  return {
    userId: typeof user?.id === "string" && user.id ? user.id : null,
    token: cloudSession().getAccessToken(),
    orgId: typeof org?.orgId === "string" && org.orgId ? org.orgId : null,
  };
}

function createMonitor(): ConnectionMonitor {
  const store = () => useConnectionStore.getState();
  return new ConnectionMonitor(
    {
      openIds: () => store().selectedConnections.map((c) => c.id),
      status: (id) => store().connectionStatus[id],
      statusChangedAt: (id) => store().connectionStatusMetadata[id]?.lastUpdated,
      setStatus: (id, status) => store().setConnectionStatus(id, status),
      markConnected: (id) => store().updateConnectionState(id, { is_connected: true }),
      selectConnection: (id) => store().selectConnection(id),
    },
    {
      isDesktop: isDesktopApp,
      getPort: () => mongoServiceClient.getPort(),
      clearPort: () => mongoServiceClient.clearPort(),
      initializeConnection: (id) => mongoServiceClient.initializeConnection(id),
      listDatabases: (id) => mongoServiceClient.listDatabases(id),
      getConnections: () => mongoServiceClient.getConnections(),
      // a first socket makes the first real task's socket connect quickly
      warmUp: () => websocketService.connectProgress(WARMUP_TASK_ID, "warmup", () => {}, () => {}, () => {}),
    },
    () => useAuthStore.getState().isLoggingOut,
  );
}

/** The workspace's connection monitor, alive while the layout is mounted. */
export function useConnectionMonitor() {
  const [monitor] = useState(createMonitor);
  const state = useSyncExternalStore(monitor.subscribe, monitor.getState);

  useEffect(() => {
    const restart = () => monitor.start(currentIdentity());
    restart();
    const onVisible = () => {
      if (document.visibilityState === "visible") void monitor.wakeUp();
    };
    const onOnline = () => void monitor.wakeUp();
    window.addEventListener(AUTH_TOKEN_CHANGED_EVENT, restart);
    window.addEventListener("storage", restart);
    window.addEventListener(BACKEND_PORT_CHANGED_EVENT, monitor.portChanged);
    window.addEventListener("online", onOnline);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      monitor.stop();
      window.removeEventListener(AUTH_TOKEN_CHANGED_EVENT, restart);
      window.removeEventListener("storage", restart);
      window.removeEventListener(BACKEND_PORT_CHANGED_EVENT, monitor.portChanged);
      window.removeEventListener("online", onOnline);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [monitor]);

  return {
    ...state,
    attemptReconnection: monitor.attemptReconnection,
    refreshAllConnectionStatuses: monitor.refreshAllConnectionStatuses,
    pendingReconnects: monitor.pendingReconnects,
  };
}
