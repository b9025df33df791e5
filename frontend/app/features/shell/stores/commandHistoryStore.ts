// The live shell's command history per tab; the cursor lives only in memory.
import { createPersistedStore, validateCommandHistoryStore } from "../../../shared/persistence/index.ts";

export const MAX_TAB_COMMANDS = 100;

interface CommandHistoryState {
  commandHistory: Record<string, string[]>;
  historyIndex: Record<string, number>;
  addCommand: (tabId: string, text: string) => void;
  navigateHistory: (tabId: string, direction: "up" | "down") => string | null;
  resetHistoryIndex: (tabId: string) => void;
  clearTabHistory: (tabId: string) => void;
  getCurrentCommand: (tabId: string) => string | null;
}

export const useCommandHistoryStore = createPersistedStore<CommandHistoryState>(
  (set, get) => {
    const at = (tabId: string) => {
      const commands = get().commandHistory[tabId] ?? [];
      return { commands, index: Math.min(get().historyIndex[tabId] ?? commands.length, commands.length) };
    };
    const moveTo = (tabId: string, index: number) => set({ historyIndex: { ...get().historyIndex, [tabId]: index } });
    return {
      commandHistory: {},
      historyIndex: {},
      addCommand: (tabId, text) => {
        const command = text.trim();
        if (!command) return;
        const commands = get().commandHistory[tabId] ?? [];
        if (commands[commands.length - 1] === command) return moveTo(tabId, commands.length);
        const next = [...commands, command].slice(-MAX_TAB_COMMANDS);
        set({ commandHistory: { ...get().commandHistory, [tabId]: next }, historyIndex: { ...get().historyIndex, [tabId]: next.length } });
      },
      navigateHistory: (tabId, direction) => {
        const { commands, index } = at(tabId);
        if (commands.length === 0) return null;
        const next = direction === "up" ? Math.max(0, index - 1) : Math.min(commands.length, index + 1);
        moveTo(tabId, next);
        return commands[next] ?? "";
      },
      resetHistoryIndex: (tabId) => moveTo(tabId, at(tabId).commands.length),
      clearTabHistory: (tabId) => {
        const commandHistory = { ...get().commandHistory };
        const historyIndex = { ...get().historyIndex };
        delete commandHistory[tabId];
        delete historyIndex[tabId];
        set({ commandHistory, historyIndex });
      },
      getCurrentCommand: (tabId) => {
        const { commands, index } = at(tabId);
        return commands[index] ?? null;
      },
    };
  },
  {
    key: "command-history-store",
    version: 1,
    scope: "user-org",
    persist: ["commandHistory"],
    mergeByEntry: ["commandHistory"],
    validate: validateCommandHistoryStore,
  },
);
