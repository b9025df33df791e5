// What the banner and the connection monitor read about the local backend.
// Global and never reset by sign-in changes.
import { createMemoryStore } from "../shared/persistence/index.ts";

export type BackendConnectionStatus = "initializing" | "connected" | "disconnected" | "reconnecting";

export const DEFAULT_DISCONNECT_REASON = "Connection lost to backend server";

export interface BackendStatusState {
  status: BackendConnectionStatus;
  lastConnectedAt: number | null;
  lastDisconnectedAt: number | null;
  reconnectAttempts: number;
  errorMessage: string | null;
  setStatus: (status: BackendConnectionStatus) => void;
  setConnected: () => void;
  setDisconnected: (reason?: string) => void;
  setReconnecting: () => void;
  incrementReconnectAttempts: () => void;
  resetReconnectAttempts: () => void;
  setErrorMessage: (message: string | null) => void;
}

export const useBackendStatusStore = createMemoryStore<BackendStatusState>(
  (set, get) => ({
    status: "initializing",
    lastConnectedAt: null,
    lastDisconnectedAt: null,
    reconnectAttempts: 0,
    errorMessage: null,
    setStatus: (status) => set({ status }),
    setConnected: () => {
      if (get().status === "connected") return;
      set({ status: "connected", lastConnectedAt: Date.now(), reconnectAttempts: 0, errorMessage: null });
    },
    setDisconnected: (reason) =>
      set({ status: "disconnected", lastDisconnectedAt: Date.now(), errorMessage: reason ?? DEFAULT_DISCONNECT_REASON }),
    setReconnecting: () => set({ status: "reconnecting" }),
    incrementReconnectAttempts: () => set({ reconnectAttempts: get().reconnectAttempts + 1 }),
    resetReconnectAttempts: () => set({ reconnectAttempts: 0 }),
    setErrorMessage: (message) => set({ errorMessage: message }),
  }),
  { key: "backend-status-store", scope: "global" },
);
