// Holds an editor's latest text until typing pauses, so that what the text drives (the store,
// the view's re-render with its results, validation, table detection) never runs per keystroke.
import { useEffect, useMemo, useRef } from "react";

/** How long typing must pause before the text is handed on. */
export const TYPING_PAUSE_MS = 150;

export interface TypingPause<T> {
  /** The latest value; hands it on once no newer one came for the pause. */
  push(value: T): void;
  /** Hands on a held value now (blur, execute, unmount). */
  flush(): void;
  /** Drops a held value. */
  cancel(): void;
}

export function typingPause<T>(deliver: (value: T) => void, delayMs = TYPING_PAUSE_MS): TypingPause<T> {
  let held: { value: T } | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const flush = () => {
    stop();
    if (held === null) return;
    const { value } = held;
    held = null;
    deliver(value);
  };
  return {
    push(value) {
      held = { value };
      stop();
      timer = setTimeout(flush, delayMs);
    },
    flush,
    cancel() {
      stop();
      held = null;
    },
  };
}

/**
 * A component's pause: values pushed from editor callbacks reach the latest `deliver` once typing
 * pauses, and a held one is handed on when the component goes.
 */
export function useTypingPause<T>(deliver: (value: T) => void): Pick<TypingPause<T>, "push" | "flush"> {
  const latest = useRef(deliver);
  useEffect(() => {
    latest.current = deliver;
  });
  const pause = useRef<TypingPause<T> | null>(null);
  useEffect(() => {
    const made = typingPause<T>((value) => latest.current(value));
    pause.current = made;
    return () => {
      made.flush();
      pause.current = null;
    };
  }, []);
  return useMemo(
    () => ({
      push: (value: T) => (pause.current ? pause.current.push(value) : latest.current(value)),
      flush: () => pause.current?.flush(),
    }),
    [],
  );
}
