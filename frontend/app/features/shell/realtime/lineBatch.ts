// The live shell streams one message a line; writing each into the transcript store would
// re-render the whole terminal per line. Lines wait here and go to the store together, once
// per animation frame.
import { MAX_TAB_LINES, type NewTerminalLine } from "../stores/terminalOutputStore.ts";

export interface LineBatch {
  /** Queues lines for the next frame. */
  push: (lines: readonly NewTerminalLine[]) => void;
  /** Writes the queued lines now (before a line that must follow them, or on unmount). */
  flush: () => void;
  /** Drops the queued lines and the scheduled write. */
  cancel: () => void;
}

type Schedule = (run: () => void) => () => void;

const nextFrame: Schedule = (run) => {
  if (typeof requestAnimationFrame === "function") {
    const id = requestAnimationFrame(() => run());
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(run, 16);
  return () => clearTimeout(id);
};

// Past MAX_TAB_LINES the store trims on arrival, keeping only the newest lines, so older queued
// ones could never show; one over the cap still trims as the store does.
const KEPT = MAX_TAB_LINES + 1;

export function createLineBatch(write: (lines: NewTerminalLine[]) => void, schedule: Schedule = nextFrame): LineBatch {
  let queued: NewTerminalLine[] = [];
  let unschedule: (() => void) | null = null;

  const flush = () => {
    unschedule?.();
    unschedule = null;
    if (queued.length === 0) return;
    const lines = queued.length > KEPT ? queued.slice(queued.length - KEPT) : queued;
    queued = [];
    write(lines);
  };

  return {
    push: (lines) => {
      if (lines.length === 0) return;
      queued.push(...lines);
      // Dropping what can never show keeps a frame that never comes (a hidden window) from holding
      // an endless queue. Only at twice the cap: trimming at every line past it copied a thousand
      // lines a message, just when a flood of messages holds frames back.
      if (queued.length > 2 * KEPT) queued = queued.slice(queued.length - KEPT);
      unschedule ??= schedule(flush);
    },
    flush,
    cancel: () => {
      unschedule?.();
      unschedule = null;
      queued = [];
    },
  };
}
