// The live shell's transcript per tab, kept across reloads.
import { createPersistedStore, validateTerminalOutputStore } from "../../../shared/persistence/index.ts";
import { MAX_TAB_LINES } from "../../../shared/localBackend/shellTranscript.ts";

export const TERMINAL_LINE_TYPES = [
  "stdout", "stderr", "input", "status", "error-display", "system-info", "system-warning", "system-error", "welcome",
] as const;
export type TerminalLineType = (typeof TERMINAL_LINE_TYPES)[number];

export interface TerminalLine {
  id: string;
  type: TerminalLineType;
  content: string;
  timestamp?: string;
}

export type NewTerminalLine = Omit<TerminalLine, "id">;

export { MAX_TAB_LINES };
export const TRIMMED_TAB_LINES = 800;

export const newLineId = (): string => `${Date.now()}${Math.random().toString().slice(1)}`;

interface TerminalOutputState {
  terminalOutput: Record<string, TerminalLine[]>;
  addOutputLine: (tabId: string, line: NewTerminalLine) => void;
  addOutputLines: (tabId: string, lines: readonly NewTerminalLine[]) => void;
  clearTabOutput: (tabId: string) => void;
  getTabOutput: (tabId: string) => TerminalLine[];
  getTabOutputCount: (tabId: string) => number;
  trimTabOutput: (tabId: string, max?: number) => void;
}

const EMPTY: TerminalLine[] = [];

export const useTerminalOutputStore = createPersistedStore<TerminalOutputState>(
  (set, get) => {
    const write = (tabId: string, lines: TerminalLine[]) => set({ terminalOutput: { ...get().terminalOutput, [tabId]: lines } });
    const add = (tabId: string, lines: readonly NewTerminalLine[]) => {
      if (lines.length === 0) return;
      const next = [...(get().terminalOutput[tabId] ?? EMPTY), ...lines.map((line) => ({ ...line, id: newLineId() }))];
      write(tabId, next.length > MAX_TAB_LINES ? next.slice(next.length - TRIMMED_TAB_LINES) : next);
    };
    return {
      terminalOutput: {},
      addOutputLine: (tabId, line) => add(tabId, [line]),
      addOutputLines: add,
      clearTabOutput: (tabId) => {
        const rest = { ...get().terminalOutput };
        delete rest[tabId];
        set({ terminalOutput: rest });
      },
      getTabOutput: (tabId) => get().terminalOutput[tabId] ?? EMPTY,
      getTabOutputCount: (tabId) => get().terminalOutput[tabId]?.length ?? 0,
      trimTabOutput: (tabId, max = TRIMMED_TAB_LINES) => {
        const lines = get().terminalOutput[tabId];
        if (lines && lines.length > max) write(tabId, lines.slice(lines.length - max));
      },
    };
  },
  {
    key: "terminal-output-store",
    version: 1,
    scope: "user-org",
    persist: ["terminalOutput"],
    mergeByEntry: ["terminalOutput"],
    validate: validateTerminalOutputStore,
  },
);
