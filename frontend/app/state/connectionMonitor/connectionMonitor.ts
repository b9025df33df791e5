// Keeps the open database connections alive against the local backend: opens
// them after sign-in, checks them every 10 s, notices a dead or sleeping
// backend, and re-opens everything once when the backend is back.
import { useBackendStatusStore, type BackendConnectionStatus } from "../backendStatusStore.ts";
import { isBackendUnreachableError } from "../../shared/localBackend/errors.ts";

export const BACKEND_NOT_RUNNING = "Backend server is not running";
export const BACKEND_UNREACHABLE = "Unable to connect to backend server";
export const BACKEND_NOT_RESPONDING = "Backend server is not responding";

export const HEALTH_INTERVAL_MS = 10_000;
export const PENDING_LIMIT_MS = 30_000;
export const SLEEP_TICK_MS = 15_000;
export const SLEEP_GAP_MS = 75_000;
export const RECOVERY_POLL_MS = 3000;
export const PORT_DEBOUNCE_MS = 400;
export const WARMUP_DELAY_MS = 1000;
export const WARMUP_TASK_ID = "warmup";

export type ConnectionStatus = "pending" | "connected" | "disconnected" | "error";

/** What the monitor reads and writes of the connection store. */
export interface MonitoredConnections {
  openIds(): string[];
  status(id: string): ConnectionStatus | undefined;
  /** When the status last changed, or undefined without metadata. */
  statusChangedAt(id: string): number | undefined;
  setStatus(id: string, status: ConnectionStatus): void;
  markConnected(id: string): void;
  selectConnection(id: string): Promise<unknown>;
}

/** The backend calls the monitor makes. */
export interface MonitorBackend {
  isDesktop(): boolean;
  getPort(): Promise<unknown>;
  clearPort(): void;
  initializeConnection(id: string): Promise<{ is_connected?: boolean } | null | undefined>;
  listDatabases(id: string): Promise<unknown>;
  getConnections(): Promise<unknown>;
  warmUp(): Promise<unknown>;
}

export interface MonitorIdentity {
  userId: string | null;
  token: string | null;
  orgId: string | null;
}

export interface MonitorState {
  isInitializing: boolean;
  websocketConnected: boolean;
}

const LOST: readonly BackendConnectionStatus[] = ["disconnected", "reconnecting"];
const isLost = (status: BackendConnectionStatus) => LOST.includes(status);
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export class ConnectionMonitor {
  private initialized = false;
  private needsRecovery = false;
  private warmupStarted = false;
  private state: MonitorState = { isInitializing: true, websocketConnected: false };
  private listeners = new Set<() => void>();
  private identity: MonitorIdentity | null = null;
  private timers: ReturnType<typeof setInterval>[] = [];
  private recoveryTimer: ReturnType<typeof setInterval> | null = null;
  private portTimer: ReturnType<typeof setTimeout> | null = null;
  private warmupTimer: ReturnType<typeof setTimeout> | null = null;
  private lastTick = 0;
  private polling = false;
  private reopening: Promise<void> | null = null;
  private retrying = new Set<string>();
  private stopStatus: (() => void) | null = null;
  private generation = 0;
  /** Connections whose automatic re-open after sign-in failed; the auth store adds to it. */
  readonly pendingReconnects = new Set<string>();

  constructor(
    private readonly connections: MonitoredConnections,
    private readonly backend: MonitorBackend,
    private readonly signingOut: () => boolean = () => false,
  ) {}

  // --- what the layout reads

  getState = (): MonitorState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private setState(change: Partial<MonitorState>) {
    const next = { ...this.state, ...change };
    if (next.isInitializing === this.state.isInitializing && next.websocketConnected === this.state.websocketConnected) return;
    const wasConnected = this.state.websocketConnected;
    this.state = next;
    if (!wasConnected && next.websocketConnected) this.scheduleWarmup();
    for (const listener of this.listeners) listener();
  }

  private get backendStatus(): BackendConnectionStatus {
    return useBackendStatusStore.getState().status;
  }

  private setBackendDisconnected(reason: string) {
    useBackendStatusStore.getState().setDisconnected(reason);
  }

  private setBackendConnected() {
    useBackendStatusStore.getState().setConnected();
  }

  // --- start and stop

  /** Starts, or restarts when the identity differs from the one it runs with. */
  start(identity: MonitorIdentity): void {
    const same =
      this.identity !== null &&
      this.identity.userId === identity.userId &&
      this.identity.token === identity.token &&
      this.identity.orgId === identity.orgId;
    if (same && this.initialized) return;
    this.stopTimers();
    if (!this.signingOut()) this.initialized = false;
    this.identity = { ...identity };
    this.watchStatus();
    if (!identity.userId || !identity.token || !identity.orgId) {
      if (!this.signingOut()) this.setState({ isInitializing: false });
      return;
    }
    this.initialized = true;
    this.setState({ isInitializing: true });
    this.startTimers();
    void this.initialize(++this.generation);
  }

  stop(): void {
    this.stopTimers();
    this.stopStatus?.();
    this.stopStatus = null;
    if (this.warmupTimer) clearTimeout(this.warmupTimer);
    this.warmupTimer = null;
  }

  private startTimers() {
    this.lastTick = Date.now();
    this.timers.push(setInterval(() => void this.healthCheck(), HEALTH_INTERVAL_MS));
    this.timers.push(setInterval(() => this.sleepTick(), SLEEP_TICK_MS));
    this.pollWhileLost();
  }

  // The recovery poll has work only while the backend is lost; otherwise it would wake an idle page every 3 s.
  private pollWhileLost() {
    const lost = this.timers.length > 0 && isLost(this.backendStatus);
    if (lost && this.recoveryTimer === null) this.recoveryTimer = setInterval(() => void this.recoveryPoll(), RECOVERY_POLL_MS);
    if (!lost && this.recoveryTimer !== null) {
      clearInterval(this.recoveryTimer);
      this.recoveryTimer = null;
    }
  }

  private stopTimers() {
    for (const timer of this.timers) clearInterval(timer);
    this.timers = [];
    this.pollWhileLost();
    if (this.portTimer) clearTimeout(this.portTimer);
    this.portTimer = null;
  }

  private async initialize(generation: number) {
    const current = () => generation === this.generation;
    try {
      if (this.backend.isDesktop()) {
        try {
          await this.backend.getPort();
        } catch {
          if (!current()) return;
          this.setBackendDisconnected(BACKEND_NOT_RUNNING);
          this.setState({ isInitializing: false });
          return;
        }
      }
      if (!current()) return;
      this.setState({ websocketConnected: true });
      const ids = this.connections.openIds();
      if (ids.length === 0) {
        this.setBackendConnected();
      } else {
        let opened = 0;
        for (const id of ids) {
          if (await this.openOne(id)) {
            opened += 1;
            if (this.backendStatus !== "connected") this.setBackendConnected();
          }
        }
        if (opened === 0 && this.backendStatus !== "connected") {
          this.setBackendDisconnected(BACKEND_UNREACHABLE);
          this.needsRecovery = true;
        }
      }
    } catch (error) {
      if (isBackendUnreachableError(error)) {
        this.setBackendDisconnected(BACKEND_NOT_RESPONDING);
        this.needsRecovery = true;
      }
    } finally {
      if (current()) this.setState({ isInitializing: false });
    }
  }

  // --- one connection

  /** Opens one connection again; true when it is connected. */
  openOne = async (id: string): Promise<boolean> => {
    if (isLost(this.backendStatus)) return false;
    this.connections.setStatus(id, "pending");
    try {
      const reply = await this.backend.initializeConnection(id);
      if (reply?.is_connected === true) {
        this.connections.setStatus(id, "connected");
        this.connections.markConnected(id);
        return true;
      }
      this.connections.setStatus(id, "error");
    } catch (error) {
      if (isBackendUnreachableError(error)) {
        this.setBackendDisconnected(BACKEND_UNREACHABLE);
        this.needsRecovery = true;
        this.connections.setStatus(id, "disconnected");
      } else {
        this.connections.setStatus(id, "error");
      }
    }
    return false;
  };

  attemptReconnection = (id: string): Promise<boolean> => this.openOne(id);

  /** Re-opens every open connection; calls that coincide share one round. */
  refreshAllConnectionStatuses = (): Promise<void> => {
    this.reopening ??= (async () => {
      try {
        for (const id of this.connections.openIds()) await this.openOne(id);
      } finally {
        this.reopening = null;
      }
    })();
    return this.reopening;
  };

  /** The one way back after a loss: re-opens everything once per recovery. */
  private recover(): void {
    if (!this.needsRecovery) return;
    this.needsRecovery = false;
    void this.refreshAllConnectionStatuses();
  }

  private async retryPending() {
    for (const id of [...this.pendingReconnects]) {
      if (this.retrying.has(id)) continue;
      if (this.connections.openIds().includes(id)) {
        this.pendingReconnects.delete(id);
        continue;
      }
      this.retrying.add(id);
      try {
        await this.connections.selectConnection(id);
        this.pendingReconnects.delete(id);
      } catch {
        // kept for the next round
      } finally {
        this.retrying.delete(id);
      }
    }
  }

  // --- timers

  async healthCheck(): Promise<void> {
    if (this.signingOut() || isLost(this.backendStatus)) return;
    await this.retryPending();
    const now = Date.now();
    for (const id of this.connections.openIds()) {
      const status = this.connections.status(id);
      if (status === "connected") {
        try {
          await this.backend.listDatabases(id);
        } catch (error) {
          if (isBackendUnreachableError(error)) {
            this.setBackendDisconnected(BACKEND_NOT_RESPONDING);
            for (const open of this.connections.openIds()) this.connections.setStatus(open, "disconnected");
            return;
          }
          if (messageOf(error).includes("not found")) await this.openOne(id);
          else this.connections.setStatus(id, "disconnected");
        }
        continue;
      }
      const changedAt = this.connections.statusChangedAt(id);
      const stalePending = status === "pending" && (changedAt === undefined || now - changedAt >= PENDING_LIMIT_MS);
      if (status === "disconnected" || status === "error" || status === undefined || stalePending) await this.openOne(id);
    }
  }

  private sleepTick() {
    const now = Date.now();
    const gap = now - this.lastTick;
    this.lastTick = now;
    if (gap < SLEEP_GAP_MS) return;
    for (const id of this.connections.openIds()) this.connections.setStatus(id, "pending");
    void this.wakeUp();
  }

  /** After the network returns, the page shows again or the computer woke. */
  wakeUp = async (): Promise<void> => {
    if (isLost(this.backendStatus)) {
      this.backend.clearPort();
      try {
        await this.backend.getConnections();
      } catch (error) {
        if (isBackendUnreachableError(error)) {
          this.setBackendDisconnected(BACKEND_NOT_RESPONDING);
          this.needsRecovery = true;
          return;
        }
      }
      this.needsRecovery = true;
      this.setBackendConnected();
      this.recover();
      return;
    }
    if (this.backendStatus === "connected") {
      // a recovery already under way covers this
      await this.refreshAllConnectionStatuses();
      await this.retryPending();
    }
  };

  async recoveryPoll(): Promise<void> {
    if (!isLost(this.backendStatus) || this.polling) return;
    this.polling = true;
    try {
      this.backend.clearPort();
      await this.backend.getConnections();
      this.setBackendConnected();
    } catch (error) {
      if (!isBackendUnreachableError(error)) this.setBackendConnected();
    } finally {
      this.polling = false;
    }
  }

  /** The backend announced a new port. */
  portChanged = (): void => {
    if (this.portTimer) clearTimeout(this.portTimer);
    this.portTimer = setTimeout(() => {
      this.portTimer = null;
      if (this.state.websocketConnected) this.scheduleWarmup(true);
      if (!this.needsRecovery) return;
      this.recover();
      this.setBackendConnected();
    }, PORT_DEBOUNCE_MS);
  };

  private scheduleWarmup(again = false) {
    if (this.warmupStarted && !again) return;
    this.warmupStarted = true;
    if (this.warmupTimer) clearTimeout(this.warmupTimer);
    this.warmupTimer = setTimeout(() => {
      this.warmupTimer = null;
      void this.backend.warmUp().catch(() => undefined);
    }, WARMUP_DELAY_MS);
  }

  private watchStatus() {
    if (this.stopStatus) return;
    let previous = this.backendStatus;
    if (isLost(previous)) this.needsRecovery = true;
    this.stopStatus = useBackendStatusStore.subscribe((state) => {
      const status = state.status;
      const before = previous;
      previous = status;
      if (status === before) return;
      this.pollWhileLost();
      if (isLost(status)) {
        this.needsRecovery = true;
        if (!isLost(before)) for (const id of this.connections.openIds()) this.connections.setStatus(id, "disconnected");
        void this.recoveryPoll();
        return;
      }
      if (status === "connected" && this.initialized) {
        this.recover();
        if (!this.state.websocketConnected) this.setState({ websocketConnected: true, isInitializing: false });
      }
    });
  }
}
