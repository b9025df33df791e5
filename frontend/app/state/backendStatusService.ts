// Turns the backend supervisor's events into the backend's readiness (port,
// missing program, last failure) and the global status store; hands every
// new port to the HTTP client and the socket service, and drops it on loss.
import { getPort as nativeGetPort, isDesktopApp, onNativeEvent } from "../shared/native/index.ts";
import { mongoServiceClient } from "../shared/localBackend/index.ts";
import { taskTracker } from "./taskTracking.ts";
import { useBackendStatusStore } from "./backendStatusStore.ts";

export interface BackendReadiness {
  port: number | null;
  backendNotFound: boolean;
  lastError: string | null;
}

export const BACKEND_TERMINATED_ERROR = "Backend service has terminated";
export const BACKEND_STOPPED_REASON = "Backend server has stopped";
export const RECONCILE_ATTEMPTS = 30;
export const RECONCILE_INTERVAL_MS = 1000;

export function restartFailedReason(limit: unknown): string {
  return `Backend failed to restart after ${String(limit)} attempts. Please restart the application.`;
}

type Listener = (state: BackendReadiness) => void;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export class BackendStatusService {
  private state: BackendReadiness = { port: null, backendNotFound: false, lastError: null };
  private listeners = new Set<Listener>();
  private initializing: Promise<void> | null = null;
  private unlisteners: (() => unknown)[] = [];
  private disposed = false;

  getState(): BackendReadiness {
    return { ...this.state };
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    listener(this.getState());
    return () => {
      this.listeners.delete(listener);
    };
  }

  private update(change: Partial<BackendReadiness>) {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener(this.getState());
  }

  initialize(): Promise<void> {
    if (!isDesktopApp()) return Promise.resolve();
    this.initializing ??= this.setupNativeListeners().catch((error: unknown) => {
      // a later call tries again
      this.initializing = null;
      throw error;
    });
    return this.initializing;
  }

  private async setupNativeListeners(): Promise<void> {
    const store = () => useBackendStatusStore.getState();
    const lost = () => {
      mongoServiceClient.clearPort();
      taskTracker.handleBackendDown();
    };
    const registrations = [
      onNativeEvent("backend-ready", (port) => this.markBackendReady(port)),
      onNativeEvent("backend-terminated", () => {
        lost();
        this.update({ port: null, lastError: BACKEND_TERMINATED_ERROR });
        store().setDisconnected(BACKEND_STOPPED_REASON);
      }),
      onNativeEvent("backend-restarting", () => store().setReconnecting()),
      onNativeEvent("backend-restart-failed", (limit) => {
        lost();
        this.update({ port: null });
        store().setDisconnected(restartFailedReason(limit));
      }),
      onNativeEvent("backend-error", (message) => {
        lost();
        this.update({ port: null, lastError: message });
        store().setDisconnected(message);
      }),
      onNativeEvent("backend-not-found", () => this.update({ backendNotFound: true })),
    ];
    const settled = await Promise.allSettled(registrations);
    const failed = settled.find((result) => result.status === "rejected");
    const done = settled.flatMap((result) => (result.status === "fulfilled" ? [result.value] : []));
    if (failed) {
      await Promise.allSettled(done.map((unlisten) => unlisten()));
      throw failed.reason;
    }
    this.unlisteners = done;
    void this.reconcileWithBackend(RECONCILE_ATTEMPTS);
  }

  /** Stops listening and asking; a service that has ended never touches the client or the store again. */
  async dispose(): Promise<void> {
    this.disposed = true;
    const unlisteners = this.unlisteners.splice(0);
    await Promise.allSettled(unlisteners.map((unlisten) => unlisten()));
  }

  markBackendReady(port: number): void {
    mongoServiceClient.setPort(port);
    this.update({ port, backendNotFound: false, lastError: null });
    taskTracker.handleBackendReady(port);
    useBackendStatusStore.getState().setConnected();
  }

  /** Closes the gap when the backend was ready before the page listened. */
  async reconcileWithBackend(attempts: number): Promise<void> {
    for (let attempt = 0; attempt < attempts; attempt += 1) {
      if (this.disposed) return;
      if (this.state.port !== null || this.state.backendNotFound || this.state.lastError !== null) return;
      let port: number | null = null;
      try {
        port = await nativeGetPort();
      } catch {
        // the events tell the rest
      }
      if (this.disposed) return;
      if (typeof port === "number" && port > 0) {
        if (
          this.state.port === null &&
          this.state.lastError === null &&
          useBackendStatusStore.getState().status === "initializing"
        ) {
          this.markBackendReady(port);
        }
        return;
      }
      await sleep(RECONCILE_INTERVAL_MS);
    }
  }
}

export const backendStatusService = new BackendStatusService();
