// Layout choices of the window: panel sizes per layout, the sidebar, the
// result viewer's orientation, and which Settings section is open.
import { createPersistedStore, validateUIStore } from "../shared/persistence/index.ts";
import { DEFAULT_SETTINGS_SECTION, resolveSettingsSection, type SettingsSectionId } from "./settingsSections.ts";

export interface PanelSizes {
  verticalSplit: number;
  horizontalSplit: number;
}
export type PanelSplit = keyof PanelSizes;
export type ResultViewerOrientation = "vertical" | "horizontal";

export const DEFAULT_PANEL_SIZES: PanelSizes = { verticalSplit: 75, horizontalSplit: 25 };
export const PANEL_SIZE_DEBOUNCE_MS = 500;

export interface UIState {
  panelSizes: Record<string, PanelSizes>;
  sidebarVisible: boolean;
  resultViewerOrientation: ResultViewerOrientation;
  showSettings: boolean;
  settingsSection: SettingsSectionId;
  setPanelSize: (layoutId: string, split: PanelSplit, value: number) => void;
  getPanelSizes: (layoutId: string) => PanelSizes;
  resetPanelSizes: (layoutId: string) => void;
  toggleSidebar: () => void;
  setSidebarVisible: (visible: boolean) => void;
  toggleResultViewerOrientation: () => void;
  setResultViewerOrientation: (orientation: ResultViewerOrientation) => void;
  openSettings: (section?: string) => void;
  closeSettings: () => void;
}

// Dragging a splitter calls setPanelSize on every frame; only the resting value is kept.
const panelTimers = new Map<string, ReturnType<typeof setTimeout>>();

export const useUIStore = createPersistedStore<UIState>(
  (set, get) => ({
    panelSizes: {},
    sidebarVisible: true,
    resultViewerOrientation: "vertical",
    showSettings: false,
    settingsSection: DEFAULT_SETTINGS_SECTION,
    setPanelSize: (layoutId, split, value) => {
      const timerKey = `${layoutId}\u0000${split}`;
      const pending = panelTimers.get(timerKey);
      if (pending !== undefined) clearTimeout(pending);
      panelTimers.set(
        timerKey,
        setTimeout(() => {
          panelTimers.delete(timerKey);
          const current = get().panelSizes[layoutId] ?? DEFAULT_PANEL_SIZES;
          set({ panelSizes: { ...get().panelSizes, [layoutId]: { ...current, [split]: value } } });
        }, PANEL_SIZE_DEBOUNCE_MS),
      );
    },
    getPanelSizes: (layoutId) => ({ ...DEFAULT_PANEL_SIZES, ...get().panelSizes[layoutId] }),
    resetPanelSizes: (layoutId) => set({ panelSizes: { ...get().panelSizes, [layoutId]: { ...DEFAULT_PANEL_SIZES } } }),
    toggleSidebar: () => set({ sidebarVisible: !get().sidebarVisible }),
    setSidebarVisible: (visible) => set({ sidebarVisible: visible }),
    toggleResultViewerOrientation: () =>
      set({ resultViewerOrientation: get().resultViewerOrientation === "vertical" ? "horizontal" : "vertical" }),
    setResultViewerOrientation: (orientation) => set({ resultViewerOrientation: orientation }),
    openSettings: (section) => set({ showSettings: true, settingsSection: resolveSettingsSection(section) }),
    closeSettings: () => set({ showSettings: false }),
  }),
  {
    key: "ui-store",
    version: 1,
    scope: "global",
    persist: ["sidebarVisible", "resultViewerOrientation", "panelSizes"],
    mergeByEntry: ["panelSizes"],
    validate: validateUIStore,
  },
);
