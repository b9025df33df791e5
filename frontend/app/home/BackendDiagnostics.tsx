import { useEffect, useRef, useState } from "react";
import { isAppLockedError, waitForUnlock } from "../state/appLock/appLockClient.ts";
import { useAuthStore } from "../state/authStore.ts";
import { frontendLogger } from "../shared/diagnostics/frontendLogger.ts";
import { redact } from "../shared/diagnostics/redact.ts";
import { Card, CardContent, CardHeader, CardTitle } from "../shared/ui/Card.tsx";
import { Spinner } from "../shared/ui/Spinner.tsx";

export const HOME_TEXTS = {
  connecting: "Connecting to backend...",
  errorIcon: "⚠️",
  errorTitle: "We couldn’t load your local data right now.",
  errorHint: "Please try again shortly.",
  fallbackError: "Failed to fetch backend data",
  statusTitle: "Backend Status",
  connectedOn: "Connected on port: ",
  connectionsTitle: "Connections",
  total: "Total connections: ",
  details: "Connection Details",
} as const;

export interface BackendReadinessLike {
  port: number | null;
  backendNotFound: boolean;
  lastError: string | null;
}

export interface DiagnosticsSources {
  getState: () => BackendReadinessLike;
  subscribe: (listener: (state: BackendReadinessLike) => void) => () => void;
  getPort: () => Promise<number | null>;
  getConnections: () => Promise<unknown>;
}

type View = { kind: "loading" } | { kind: "error"; message: string } | { kind: "ready"; port: number; connections: unknown[] };

/** The backend's port and the saved connections, for diagnosing the local set-up. */
export function BackendDiagnostics({ sources }: { sources: DiagnosticsSources }) {
  const [view, setView] = useState<View>({ kind: "loading" });
  const loaded = useRef(false);

  useEffect(() => {
    let live = true;
    const load = async (port: number) => {
      loaded.current = true;
      try {
        const reply = await sources.getConnections();
        const list = Array.isArray(reply) ? reply : [];
        frontendLogger.info("HOME", "Backend data loaded", { port, connections: list });
        if (live) setView({ kind: "ready", port, connections: list.map((c) => ({ ...(c as object), status: "connected" })) });
      } catch (failure) {
        const message = failure instanceof Error && failure.message ? failure.message : HOME_TEXTS.fallbackError;
        if (live) setView({ kind: "error", message });
      }
    };
    const unsubscribe = sources.subscribe((state) => {
      if (state.port !== null && !loaded.current) void load(state.port);
      else if (state.backendNotFound) {
        useAuthStore.getState().setShowOnboarding(true);
        setView((v) => (v.kind === "loading" ? { kind: "error", message: HOME_TEXTS.fallbackError } : v));
      } else if (state.lastError) setView({ kind: "error", message: state.lastError });
    });
    const controller = new AbortController();
    const known = sources.getState().port;
    if (known !== null) {
      if (!loaded.current) void load(known);
    } else {
      waitForUnlock(controller.signal)
        .then(async () => {
          if (loaded.current) return;
          const port = await sources.getPort();
          if (port !== null && live && !loaded.current) await load(port);
        })
        .catch((failure: unknown) => {
          if (isAppLockedError(failure) || (failure instanceof DOMException && failure.name === "AbortError")) return;
          if (live) setView({ kind: "error", message: failure instanceof Error ? failure.message : HOME_TEXTS.fallbackError });
        });
    }
    return () => {
      live = false;
      controller.abort();
      unsubscribe();
    };
  }, [sources]);

  if (view.kind === "loading") {
    return (
      <main className="home-page">
        <Spinner size="lg" label={HOME_TEXTS.connecting} />
        <p>{HOME_TEXTS.connecting}</p>
      </main>
    );
  }
  if (view.kind === "error") {
    return (
      <main className="home-page" role="alert">
        <p aria-hidden="true">{HOME_TEXTS.errorIcon}</p>
        <h1>{HOME_TEXTS.errorTitle}</h1>
        <p>{HOME_TEXTS.errorHint}</p>
      </main>
    );
  }
  return (
    <main className="home-page" data-testid="home-page">
      <Card>
        <CardHeader>
          <CardTitle>{HOME_TEXTS.statusTitle}</CardTitle>
        </CardHeader>
        <CardContent>{HOME_TEXTS.connectedOn + view.port}</CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>{HOME_TEXTS.connectionsTitle}</CardTitle>
        </CardHeader>
        <CardContent>{HOME_TEXTS.total + view.connections.length}</CardContent>
      </Card>
      {view.connections.length > 0 ? (
        <Card>
          <CardHeader>
            <CardTitle>{HOME_TEXTS.details}</CardTitle>
          </CardHeader>
          <CardContent>
            {/* Saved connections carry their passwords; the page shows none. */}
            <pre>{JSON.stringify(redact(view.connections), null, 2)}</pre>
          </CardContent>
        </Card>
      ) : null}
    </main>
  );
}
