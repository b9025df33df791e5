// An editor owns its text while keys come: what the text drives (the stores, the view's
// re-render with its results, validation, table detection, persistence) hears of it once
// typing pauses, or at once when an action is about to read it.
import { useEffect, useLayoutEffect, useState } from "react";

/** How long typing must pause before the text is handed on. */
export const TYPING_PAUSE_MS = 150;

export interface TypingPause<T> {
  /** The latest value; handed on once no newer one came for the pause. */
  push(value: T): void;
  /** Hands on a held value now. */
  flush(): void;
  /** Drops a held value. */
  cancel(): void;
}

// Every pause holding a value, so an action anywhere can have all typed text handed on first.
const holding = new Set<TypingPause<never>>();

/** Hands on every editor's text not yet handed on; each action that reads a query calls it first. */
export function handOnTypedText(): void {
  for (const pause of [...holding]) pause.flush();
}

// When the page last saw a key. The engine queues keys one by one but sends a click at once, so
// a click right after fast typing can arrive before the last keys do.
let lastKeyAt = Number.NEGATIVE_INFINITY;
if (typeof document !== "undefined") {
  const note = () => {
    lastKeyAt = performance.now();
  };
  document.addEventListener("keydown", note, true);
  document.addEventListener("keyup", note, true);
}

/** Keys still on their way reach the page closer together than this, also on a busy machine. */
export const KEYS_SETTLE_MS = 300;

/** Runs a clicked action that reads typed text once keys have paused, so the keys still on their way are in. */
export function afterTyping(action: () => void): void {
  const wait = lastKeyAt + KEYS_SETTLE_MS - performance.now();
  if (wait <= 0) action();
  else setTimeout(() => afterTyping(action), wait);
}

export function typingPause<T>(deliver: (value: T) => void, delayMs = TYPING_PAUSE_MS): TypingPause<T> {
  let held: { value: T } | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const release = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    held = null;
    holding.delete(pause as TypingPause<never>);
  };
  const pause: TypingPause<T> = {
    push(value) {
      if (timer !== null) clearTimeout(timer);
      held = { value };
      holding.add(pause as TypingPause<never>);
      timer = setTimeout(pause.flush, delayMs);
    },
    flush() {
      if (held === null) return;
      const { value } = held;
      release();
      deliver(value);
    },
    cancel: release,
  };
  return pause;
}

export interface HandedText {
  /** The editor's text after a keystroke: handed on once typing pauses. */
  typed(text: string): void;
  /** Hands on what was typed now (blur, Execute, close). */
  flush(): void;
  /** Text from outside (a loaded or reset query): replaces what was typed, is shown and handed on. */
  replace(text: string): void;
}

type Show = (text: string) => void;

// The two directions of one editor's text, kept across renders.
class EditorText implements HandedText {
  private readonly pause = typingPause<string>((text) => this.handOn(text));

  constructor(
    private handed: string,
    private deliver: Show,
    private show: Show,
  ) {
    this.seen = { value: handed, handed };
  }

  /** The component's latest callbacks. */
  follow(deliver: Show, show: Show): void {
    this.deliver = deliver;
    this.show = show;
  }

  typed = (text: string) => this.pause.push(text);
  flush = () => this.pause.flush();
  replace = (text: string) => {
    this.fromOutside(text);
    this.deliver(text);
  };

  private seen = { value: "", handed: "" };

  /**
   * A value from outside that differs from what was last handed on replaces the text. Checked
   * whenever the value or the handed text moved: a load can bring back the value the view had
   * before the typed text was handed on, with no render in between.
   */
  outside(value: string): void {
    if (value === this.seen.value && this.handed === this.seen.handed) return;
    if (value !== this.handed) this.fromOutside(value);
    this.seen = { value, handed: this.handed };
  }

  private fromOutside(text: string): void {
    this.pause.cancel();
    this.handed = text;
    this.show(text);
  }

  private handOn(text: string): void {
    this.handed = text;
    this.deliver(text);
  }
}

/**
 * The text an editor hands on to `deliver`, and the way back: a `value` from outside replaces the
 * editor's text (through `show`, which must not report it as typed) only when it differs from what
 * the editor last handed on, so neither an echo of its own text nor a stale value overwrites typing.
 * A held text goes when the component does.
 */
export function useHandedText(value: string, deliver: Show, show: Show): HandedText {
  const [text] = useState(() => new EditorText(value, deliver, show));
  useLayoutEffect(() => text.follow(deliver, show));
  // A layout effect: it runs in the same task as the render that read `value`, so no hand-on
  // can slip between them and make a value read before it look like one from outside.
  useLayoutEffect(() => text.outside(value));
  useEffect(() => () => text.flush(), [text]);
  return text;
}
