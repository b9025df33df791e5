import { useEffect, useState } from "react";
import { openUrl } from "../../../shared/native/index.ts";
import { BACKEND_PORT_CHANGED_EVENT } from "../../../shared/localBackend/websocketService.ts";
import { useBackendStatusStore } from "../../../state/backendStatusStore.ts";
import { CONNECTION_STATUS_CHANGE_EVENT, useConnectionStore, type ConnectionSummary } from "../../../state/connectionStore.ts";
import { useTabsStore } from "../../../state/tabsStore.ts";
import { Badge } from "../../../shared/ui/Badge.tsx";
import { Button } from "../../../shared/ui/Button.tsx";
import { cn } from "../../../shared/ui/cn.ts";
import { openConnectionManager } from "../../../state/workspaceTools.ts";
import { clearRecentConnections, readRecentConnections, rememberConnection, type RecentConnection } from "./recentConnections.ts";

// Build settings: the addresses the quick actions open.
export const ATLAS_URL = import.meta.env.VITE_ATLAS_URL ?? "https://cloud.mongodb.com";
export const DOCUMENTATION_URL = import.meta.env.VITE_DOCUMENTATION_URL ?? "https://docs.tarnwick.app";
export const UNIVERSITY_URL = import.meta.env.VITE_UNIVERSITY_URL ?? "https://learn.mongodb.com";

export const HOME_TEXTS = {
  heading: "Welcome to Tarnwick",
  subheading: "Your MongoDB workspace",
  quickActions: "Quick Actions",
  newConnection: "New Connection",
  atlas: "MongoDB Atlas",
  documentation: "Documentation",
  university: "MongoDB University",
  recent: "Recent Connections",
  clearAll: "Clear All",
  recentEmpty: "Connections you open will appear here.",
  available: "Available Connections",
  showAll: "Show all connections",
  loading: "Loading connections...",
  none: "No connections available",
  noneHint: "Add a MongoDB deployment to start working with your data.",
  addNew: "Add New Connection",
  quickAccess: "Quick access",
  connecting: "Connecting...",
  disconnecting: "Disconnecting...",
  failed: "Connection failed",
  connected: "Connected",
  disconnected: "Disconnected",
  connect: "Connect",
  disconnect: "Disconnect",
  connectFailed: "Failed to connect to database",
  disconnectFailed: "Failed to disconnect",
  neverConnected: "Never connected",
  lastConnected: "Last connected: ",
  remove: "Remove",
  removing: "Removing...",
} as const;

const relative = new Intl.RelativeTimeFormat("en", { numeric: "auto" });
const UNITS: [Intl.RelativeTimeFormatUnit, number][] = [
  ["year", 31_536_000_000],
  ["month", 2_592_000_000],
  ["day", 86_400_000],
  ["hour", 3_600_000],
  ["minute", 60_000],
];
export function relativeTime(at: number, now = Date.now()): string {
  const diff = at - now;
  for (const [unit, ms] of UNITS) if (Math.abs(diff) >= ms) return relative.format(Math.round(diff / ms), unit);
  return relative.format(Math.round(diff / 1000), "second");
}

type Busy = "connecting" | "disconnecting" | "removing";

function useConnectionActions() {
  const [busy, setBusy] = useState<Record<string, Busy>>({});
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [recent, setRecent] = useState<RecentConnection[]>(readRecentConnections);
  const run = async (id: string, kind: Busy, work: () => Promise<void>, fallback: string) => {
    setBusy((b) => ({ ...b, [id]: kind }));
    setErrors((e) => ({ ...e, [id]: "" }));
    try {
      await work();
    } catch (error) {
      setErrors((e) => ({ ...e, [id]: error instanceof Error && error.message ? error.message : fallback }));
    } finally {
      setBusy((b) => {
        const rest = { ...b };
        delete rest[id];
        return rest;
      });
    }
  };
  const connect = (id: string, name: string) =>
    run(
      id,
      "connecting",
      async () => {
        await useConnectionStore.getState().selectConnection(id);
        setRecent(rememberConnection(id, name));
      },
      HOME_TEXTS.connectFailed,
    );
  const disconnect = (id: string) => run(id, "disconnecting", () => useConnectionStore.getState().closeConnection(id), HOME_TEXTS.disconnectFailed);
  return { busy, errors, recent, setRecent, connect, disconnect };
}

function StatusDot({ on }: { on: boolean }) {
  return <span className={cn("tw-status-dot", on ? "tw-status-dot--green" : "tw-status-dot--grey")} aria-hidden="true" />;
}

function QuickAccess({ connectionId, name }: { connectionId: string; name: string }) {
  const connection = useConnectionStore((s) => s.selectedConnections.find((c) => c.id === connectionId));
  const databases = connection?.databases.slice(0, 3) ?? [];
  if (databases.length === 0) return null;
  return (
    <div className="tw-home-card__quick">
      <span className="tw-muted">{HOME_TEXTS.quickAccess}</span>
      {databases.map((db) => (
        <Button
          key={db.name}
          size="sm"
          variant="ghost"
          onClick={() =>
            useTabsStore
              .getState()
              .addTab({ type: "shell", title: `Shell: ${name}/${db.name}`, connectionId, database: db.name, collection: "" })
          }
        >
          {db.name}
        </Button>
      ))}
    </div>
  );
}

/** The workspace's start screen while no tab is open. */
export function WorkspaceHome({ onRemove }: { onRemove?: (connection: ConnectionSummary) => Promise<boolean> }) {
  const available = useConnectionStore((s) => s.availableConnections);
  const selected = useConnectionStore((s) => s.selectedConnections);
  const statuses = useConnectionStore((s) => s.connectionStatus);
  const loading = useConnectionStore((s) => s.isLoading);
  const backendStatus = useBackendStatusStore((s) => s.status);
  const { busy, errors, recent, setRecent, connect, disconnect } = useConnectionActions();

  useEffect(() => {
    let live = true;
    void (async () => {
      const store = useConnectionStore.getState();
      await store.fetchAvailableConnections();
      if (!live) return;
      const { selectedConnections, availableConnections } = useConnectionStore.getState();
      const anyLoaded = selectedConnections.some((c) => c.databases.some((d) => d.collections.length > 0));
      if (anyLoaded) return;
      for (const connection of availableConnections) {
        if ((connection as { is_connected?: boolean }).is_connected !== true) continue;
        await useConnectionStore.getState().selectConnection(connection.id).catch(() => undefined);
      }
    })();
    const reload = () => void useConnectionStore.getState().fetchAvailableConnections();
    window.addEventListener(CONNECTION_STATUS_CHANGE_EVENT, reload);
    window.addEventListener(BACKEND_PORT_CHANGED_EVENT, reload);
    return () => {
      live = false;
      window.removeEventListener(CONNECTION_STATUS_CHANGE_EVENT, reload);
      window.removeEventListener(BACKEND_PORT_CHANGED_EVENT, reload);
    };
  }, []);

  useEffect(() => {
    if (backendStatus === "connected") void useConnectionStore.getState().fetchAvailableConnections();
  }, [backendStatus]);

  const isOpen = (id: string) => selected.some((c) => c.id === id);
  const isLive = (id: string) => isOpen(id) && statuses[id] !== "error" && statuses[id] !== "disconnected";
  const statusText = (id: string) => {
    if (busy[id] === "connecting") return HOME_TEXTS.connecting;
    if (busy[id] === "disconnecting") return HOME_TEXTS.disconnecting;
    if (errors[id]) return HOME_TEXTS.failed;
    return isLive(id) ? HOME_TEXTS.connected : HOME_TEXTS.disconnected;
  };
  const toggle = (id: string, name: string) => (isOpen(id) ? disconnect(id) : connect(id, name));
  const lastConnected = (id: string) => {
    const at = useConnectionStore.getState().getConnectionLastConnectedAt(id);
    return at ? HOME_TEXTS.lastConnected + relativeTime(at) : HOME_TEXTS.neverConnected;
  };

  return (
    <div className="tw-home" data-testid="workspace-home">
      <header>
        <h1>{HOME_TEXTS.heading}</h1>
        <p className="tw-muted">{HOME_TEXTS.subheading}</p>
      </header>
      <section aria-label={HOME_TEXTS.quickActions}>
        <h2>{HOME_TEXTS.quickActions}</h2>
        <div className="tw-home__actions">
          <Button onClick={openConnectionManager}>{HOME_TEXTS.newConnection}</Button>
          <Button variant="outline" onClick={() => void openUrl(ATLAS_URL).catch(() => undefined)}>
            {HOME_TEXTS.atlas}
          </Button>
          <Button variant="outline" onClick={() => void openUrl(DOCUMENTATION_URL).catch(() => undefined)}>
            {HOME_TEXTS.documentation}
          </Button>
          <Button variant="outline" onClick={() => void openUrl(UNIVERSITY_URL).catch(() => undefined)}>
            {HOME_TEXTS.university}
          </Button>
        </div>
      </section>
      <section aria-label={HOME_TEXTS.recent}>
        <div className="tw-home__section-head">
          <h2>{HOME_TEXTS.recent}</h2>
          {recent.length > 0 ? (
            <Button
              size="sm"
              variant="ghost"
              onClick={() => {
                clearRecentConnections();
                setRecent([]);
              }}
            >
              {HOME_TEXTS.clearAll}
            </Button>
          ) : null}
        </div>
        {recent.length === 0 ? (
          <p className="tw-muted">{HOME_TEXTS.recentEmpty}</p>
        ) : (
          <ul className="tw-home__cards">
            {recent.map((entry) => (
              <li key={entry.id} className="tw-home-card" data-testid={`recent-${entry.id}`}>
                <StatusDot on={isLive(entry.id)} />
                <span className="tw-home-card__name">{entry.name}</span>
                <Button
                  size="sm"
                  variant="outline"
                  aria-label={`${isOpen(entry.id) ? "Disconnect" : "Connect"} ${entry.name}`}
                  disabled={busy[entry.id] !== undefined}
                  onClick={() => void toggle(entry.id, entry.name)}
                >
                  {statusText(entry.id)}
                </Button>
                {errors[entry.id] ? <p className="tw-home-card__error">{errors[entry.id]}</p> : null}
                <QuickAccess connectionId={entry.id} name={entry.name} />
              </li>
            ))}
          </ul>
        )}
      </section>
      <section aria-label={HOME_TEXTS.available}>
        <div className="tw-home__section-head">
          <h2>{HOME_TEXTS.available}</h2>
          {available.length > 3 ? (
            <Button size="sm" variant="ghost" onClick={openConnectionManager}>
              {HOME_TEXTS.showAll}
            </Button>
          ) : null}
        </div>
        {available.length === 0 && loading ? (
          <p className="tw-muted">{HOME_TEXTS.loading}</p>
        ) : available.length === 0 ? (
          <div className="tw-home__none">
            <p>{HOME_TEXTS.none}</p>
            <p className="tw-muted">{HOME_TEXTS.noneHint}</p>
            <Button onClick={openConnectionManager}>{HOME_TEXTS.addNew}</Button>
          </div>
        ) : (
          <ul className="tw-home__cards">
            {available.slice(0, 6).map((connection) => {
              const id = connection.id;
              return (
                <li key={id} className="tw-home-card" data-testid={`available-${id}`}>
                  <StatusDot on={isLive(id)} />
                  <span className="tw-home-card__name">{connection.name}</span>
                  <Badge>{isLive(id) ? HOME_TEXTS.connected : HOME_TEXTS.disconnected}</Badge>
                  <span className="tw-muted">{lastConnected(id)}</span>
                  {errors[id] ? <p className="tw-home-card__error">{errors[id]}</p> : null}
                  <QuickAccess connectionId={id} name={connection.name} />
                  <div className="tw-home-card__buttons">
                    {onRemove ? (
                      <Button
                        size="sm"
                        variant="ghost"
                        disabled={busy[id] !== undefined}
                        onClick={() => {
                          void (async () => {
                            if (!(await onRemove(connection))) return;
                            setRecent(readRecentConnections().filter((e) => e.id !== id));
                          })();
                        }}
                      >
                        {busy[id] === "removing" ? HOME_TEXTS.removing : HOME_TEXTS.remove}
                      </Button>
                    ) : null}
                    <Button size="sm" disabled={busy[id] !== undefined} onClick={() => void toggle(id, connection.name)}>
                      {busy[id] === "connecting"
                        ? HOME_TEXTS.connecting
                        : busy[id] === "disconnecting"
                          ? HOME_TEXTS.disconnecting
                          : isOpen(id)
                            ? HOME_TEXTS.disconnect
                            : HOME_TEXTS.connect}
                    </Button>
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}
