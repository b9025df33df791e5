// Unsaved edits never vanish silently: closing Settings, changing section and
// actions such as switching organisation pass through this guard.
import { create } from "zustand";
import { DISCARD_TEXTS } from "../../../shared/ui/discardTexts.ts";
import type { SettingsSectionId } from "../../../state/settingsSections.ts";
import { useUIStore } from "../../../state/uiStore.ts";

export type PendingNavigation = { kind: "close" } | { kind: "section"; target: string } | { kind: "action"; label: string; run: () => void };

export const GUARD_TEXTS = {
  title: DISCARD_TEXTS.title,
  close: "You have changes on this page that haven’t been saved. Close Settings and discard them?",
  section: "You have changes on this page that haven’t been saved. Leave this page and discard them?",
  action: (label: string) => `You have changes on this page that haven’t been saved. ${label} and discard them?`,
  keep: DISCARD_TEXTS.keepEditing,
  discard: DISCARD_TEXTS.discard,
} as const;

interface GuardState {
  dirtySources: Record<string, () => void>;
  pending: PendingNavigation | null;
  setDirty: (source: string, discard: (() => void) | null) => void;
  request: (navigation: PendingNavigation) => void;
  confirmDiscard: () => void;
  cancelPending: () => void;
  hasUnsaved: () => boolean;
  requestClose: () => void;
  requestSection: (target: SettingsSectionId | string) => void;
  clear: () => void;
}

function perform(navigation: PendingNavigation): void {
  if (navigation.kind === "close") useUIStore.getState().closeSettings();
  else if (navigation.kind === "section") useUIStore.getState().openSettings(navigation.target);
  else navigation.run();
}

export const useSettingsNavGuard = create<GuardState>()((set, get) => ({
  dirtySources: {},
  pending: null,
  setDirty: (source, discard) => {
    const { [source]: _old, ...rest } = get().dirtySources;
    void _old;
    set({ dirtySources: discard ? { ...rest, [source]: discard } : rest });
  },
  request: (navigation) => {
    if (!get().hasUnsaved()) perform(navigation);
    else set({ pending: navigation });
  },
  confirmDiscard: () => {
    const { pending, dirtySources } = get();
    for (const discard of Object.values(dirtySources)) discard();
    set({ dirtySources: {}, pending: null });
    if (pending) perform(pending);
  },
  cancelPending: () => set({ pending: null }),
  hasUnsaved: () => Object.keys(get().dirtySources).length > 0,
  requestClose: () => get().request({ kind: "close" }),
  requestSection: (target) => get().request({ kind: "section", target }),
  clear: () => set({ dirtySources: {}, pending: null }),
}));

export const settingsNavGuard = () => useSettingsNavGuard.getState();

export function guardText(pending: PendingNavigation): string {
  if (pending.kind === "close") return GUARD_TEXTS.close;
  if (pending.kind === "action") return GUARD_TEXTS.action(pending.label);
  return GUARD_TEXTS.section;
}
