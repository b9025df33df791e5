import { beforeEach, describe, expect, it } from "vitest";
import { useCommandHistoryStore } from "./commandHistoryStore.ts";
import { validateTerminalOutputStore } from "../../../shared/persistence/index.ts";
import { useTerminalOutputStore, type NewTerminalLine } from "./terminalOutputStore.ts";

const line = (n: number): NewTerminalLine => ({ type: "stdout", content: `line ${n}` });

describe("terminal output store", () => {
  beforeEach(() => useTerminalOutputStore.setState({ terminalOutput: {} }));

  it("keeps the last 800 lines when the 1001st arrives, one by one or in a batch", () => {
    const store = useTerminalOutputStore.getState();
    for (let n = 1; n <= 1000; n += 1) store.addOutputLine("a", line(n));
    expect(store.getTabOutputCount("a")).toBe(1000);
    store.addOutputLine("a", line(1001));
    const kept = useTerminalOutputStore.getState().getTabOutput("a");
    expect(kept).toHaveLength(800);
    expect(kept[0]!.content).toBe("line 202");
    expect(kept[799]!.content).toBe("line 1001");
    store.addOutputLines("b", Array.from({ length: 1001 }, (_, i) => line(i + 1)));
    expect(useTerminalOutputStore.getState().getTabOutput("b")[0]!.content).toBe("line 202");
    expect(new Set(kept.map((l) => l.id)).size).toBe(800);
  });

  it("reads back at most 1000 lines a tab and drops bad ones", () => {
    const good = Array.from({ length: 1001 }, (_, i) => ({ id: `id${i}`, type: "stdout", content: `c${i}` }));
    const read = validateTerminalOutputStore({
      terminalOutput: {
        a: good,
        b: [
          { id: "1", type: "stdout", content: "kept", timestamp: 5 },
          { id: "2", type: "weird", content: "x" },
          { id: "", type: "stdout", content: "x" },
          { id: "3", type: "stderr", content: 7 },
          { id: "4", type: "input", content: "also kept", timestamp: "2024-01-01T00:00:00Z" },
        ],
      },
    }).terminalOutput as Record<string, Array<Record<string, unknown>>>;
    expect(read.a).toHaveLength(1000);
    expect(read.a![0]!.id).toBe("id1");
    expect(read.b).toEqual([
      { id: "1", type: "stdout", content: "kept" },
      { id: "4", type: "input", content: "also kept", timestamp: "2024-01-01T00:00:00Z" },
    ]);
  });

  it("clears one tab and leaves the others", () => {
    const store = useTerminalOutputStore.getState();
    store.addOutputLine("a", line(1));
    store.addOutputLine("b", line(2));
    store.clearTabOutput("a");
    expect(store.getTabOutput("a")).toEqual([]);
    expect(store.getTabOutputCount("b")).toBe(1);
  });
});

describe("command history store", () => {
  beforeEach(() => useCommandHistoryStore.setState({ commandHistory: {}, historyIndex: {} }));

  it("stores a repeated command once; Up returns it, Down past the newest gives the empty text", () => {
    const store = useCommandHistoryStore.getState();
    expect(store.navigateHistory("t", "up")).toBeNull();
    store.addCommand("t", "var x = 41");
    store.addCommand("t", "  x + 1 ");
    store.addCommand("t", "x + 1");
    store.addCommand("t", "   ");
    expect(useCommandHistoryStore.getState().commandHistory.t).toEqual(["var x = 41", "x + 1"]);
    expect(store.navigateHistory("t", "up")).toBe("x + 1");
    expect(store.navigateHistory("t", "up")).toBe("var x = 41");
    expect(store.navigateHistory("t", "up")).toBe("var x = 41");
    expect(store.getCurrentCommand("t")).toBe("var x = 41");
    expect(store.navigateHistory("t", "down")).toBe("x + 1");
    expect(store.navigateHistory("t", "down")).toBe("");
    expect(store.navigateHistory("t", "down")).toBe("");
    expect(store.getCurrentCommand("t")).toBeNull();
  });

  it("keeps the last 100 commands and forgets a cleared tab", () => {
    const store = useCommandHistoryStore.getState();
    for (let n = 0; n < 105; n += 1) store.addCommand("t", `c${n}`);
    const kept = useCommandHistoryStore.getState().commandHistory.t!;
    expect(kept).toHaveLength(100);
    expect(kept[0]).toBe("c5");
    store.clearTabHistory("t");
    expect(store.navigateHistory("t", "up")).toBeNull();
  });
});
