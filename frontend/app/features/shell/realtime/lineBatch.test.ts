// Streamed lines reach the store together, once a frame, in order, and a long stream ends with
// the same transcript as writing each line on its own would give.
import { beforeEach, describe, expect, it } from "vitest";
import { MAX_TAB_LINES, TRIMMED_TAB_LINES, useTerminalOutputStore, type NewTerminalLine } from "../stores/terminalOutputStore.ts";
import { createLineBatch } from "./lineBatch.ts";

const out = (content: string): NewTerminalLine => ({ type: "stdout", content });

function manualFrames() {
  const frames: Array<() => void> = [];
  return {
    schedule: (run: () => void) => {
      frames.push(run);
      return () => frames.splice(frames.indexOf(run), 1);
    },
    pending: () => frames.length,
    runFrame: () => frames.splice(0).forEach((run) => run()),
  };
}

describe("createLineBatch", () => {
  it("writes every line pushed before a frame in one write, in order, and asks for one frame", () => {
    const frames = manualFrames();
    const writes: string[][] = [];
    const batch = createLineBatch((lines) => writes.push(lines.map((line) => line.content)), frames.schedule);
    batch.push([out("a")]);
    batch.push([out("b"), out("c")]);
    batch.push([]);
    expect(writes).toEqual([]);
    expect(frames.pending()).toBe(1);
    frames.runFrame();
    batch.push([out("d")]);
    frames.runFrame();
    frames.runFrame();
    expect(writes).toEqual([["a", "b", "c"], ["d"]]);
  });

  it("flush writes at once and drops its frame; cancel forgets the queued lines", () => {
    const frames = manualFrames();
    const writes: string[][] = [];
    const batch = createLineBatch((lines) => writes.push(lines.map((line) => line.content)), frames.schedule);
    batch.push([out("a")]);
    batch.flush();
    expect(writes).toEqual([["a"]]);
    expect(frames.pending()).toBe(0);
    batch.flush();
    batch.push([out("gone")]);
    batch.cancel();
    frames.runFrame();
    expect(writes).toEqual([["a"]]);
  });

  describe("against the transcript store", () => {
    beforeEach(() => useTerminalOutputStore.setState({ terminalOutput: {} }));

    it.each([
      ["an empty tab", 0],
      ["a tab near its cap", MAX_TAB_LINES - 3],
    ])("a stream of 5,000 lines into %s ends with the newest lines that line-by-line writing ends with", (_name, earlier) => {
      const store = useTerminalOutputStore.getState();
      const stream = Array.from({ length: 5000 }, (_, i) => out(`line ${i}`));
      const before = Array.from({ length: earlier }, (_, i) => out(`old ${i}`));
      store.addOutputLines("one-by-one", before);
      for (const line of stream) store.addOutputLine("one-by-one", line);

      const frames = manualFrames();
      store.addOutputLines("batched", before);
      const written: number[] = [];
      const batch = createLineBatch((lines) => {
        written.push(lines.length);
        useTerminalOutputStore.getState().addOutputLines("batched", lines);
      }, frames.schedule);
      // a frame every 700 lines, and a long stretch without one
      stream.forEach((line, index) => {
        batch.push([line]);
        if (index % 700 === 699 && index < 2800) frames.runFrame();
      });
      frames.runFrame();

      const contents = (tab: string) => useTerminalOutputStore.getState().getTabOutput(tab).map((line) => line.content);
      expect(contents("batched").at(-1)).toBe("line 4999");
      expect(contents("batched")).toEqual(contents("one-by-one").slice(-contents("batched").length));
      expect(contents("batched").length).toBeGreaterThanOrEqual(TRIMMED_TAB_LINES);
      expect(contents("batched").length).toBeLessThanOrEqual(MAX_TAB_LINES);
      // what one frame hands the store stays within what the store can keep
      expect(Math.max(...written)).toBeLessThanOrEqual(MAX_TAB_LINES + 1);
    });
  });
});
