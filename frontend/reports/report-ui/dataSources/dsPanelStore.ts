// Whether the report's data-source panel is collapsed, kept across pages and restarts.
import { create } from "zustand";
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";

export const DS_PANEL_STORAGE_KEY = "tarnwick-ds-panel";
export const DS_PANEL_VERSION = 1;

// A damaged entry reads as none, so the page starts with the panel expanded.
const tolerantLocalStorage: StateStorage = {
  getItem: (key) => {
    const text = localStorage.getItem(key);
    try {
      if (text !== null) JSON.parse(text);
      return text;
    } catch {
      return null;
    }
  },
  setItem: (key, value) => localStorage.setItem(key, value),
  removeItem: (key) => localStorage.removeItem(key),
};

interface DsPanelState {
  collapsed: boolean;
  setCollapsed(collapsed: boolean): void;
}

export const useDsPanelStore = create<DsPanelState>()(
  persist(
    (set) => ({
      collapsed: false,
      setCollapsed: (collapsed) => set({ collapsed }),
    }),
    {
      name: DS_PANEL_STORAGE_KEY,
      version: DS_PANEL_VERSION,
      storage: createJSONStorage(() => tolerantLocalStorage),
      partialize: (state) => ({ collapsed: state.collapsed }),
      // Anything else stored under the key (another version, a hand edit) starts expanded.
      migrate: () => ({ collapsed: false }),
      merge: (persisted, current) => ({ ...current, collapsed: (persisted as { collapsed?: unknown } | undefined)?.collapsed === true }),
    },
  ),
);
