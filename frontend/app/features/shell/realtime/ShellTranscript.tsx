// The live terminal's transcript: a virtual list of the tab's lines that follows new output while
// the reader is at the bottom. It reads the lines itself, so a streamed batch renders this list
// and not the terminal's header and composer around it.
import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useTerminalOutputStore, type TerminalLine } from "../stores/terminalOutputStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { ArrowDownIcon } from "../../../shared/ui/icons.tsx";
import { estimatedRowHeight, isShownLine, linePrefix, lineTime, TERMINAL_TEXTS, visibleControls } from "./terminalText.ts";

const FOLLOW_DISTANCE_PX = 100;
// Rows kept ready above and below the screen: many while the reader scrolls, a few while the list
// follows a stream, where every row above the screen is laid out again each frame and never seen.
const OVERSCAN_READING = 20;
const OVERSCAN_FOLLOWING = 4;
const EMPTY: TerminalLine[] = [];

const LINE_COLOURS: Partial<Record<TerminalLine["type"], string>> = {
  input: "var(--accent, #2563eb)",
  stderr: "var(--danger, #dc2626)",
  "system-error": "var(--danger, #dc2626)",
  "error-display": "var(--danger, #dc2626)",
  status: "var(--muted-foreground, #6b7280)",
  "system-info": "var(--muted-foreground, #6b7280)",
  "system-warning": "var(--muted-foreground, #6b7280)",
};

// A stored line never changes, so a row renders again only when its place on the screen takes another line.
const LineRow = memo(function LineRow({ line, showTimestamps }: { line: TerminalLine; showTimestamps: boolean }) {
  return (
    <div data-line-type={line.type} style={{ color: LINE_COLOURS[line.type], whiteSpace: "pre-wrap", overflowWrap: "anywhere", minHeight: 28, display: "flex", gap: 8, fontFamily: "var(--tw-mono)" }}>
      {showTimestamps && line.timestamp ? <span style={{ opacity: 0.6, flex: "none" }}>{lineTime(line.timestamp)}</span> : null}
      <span>
        {linePrefix(line)}
        {visibleControls(line.content)}
      </span>
    </div>
  );
});

export interface ShellTranscriptProps {
  tabId: string;
  isConnected: boolean;
  showTimestamps: boolean;
  selectionMode: boolean;
  onInsertCheck: () => void;
}

export const ShellTranscript = memo(function ShellTranscript({ tabId, isConnected, showTimestamps, selectionMode, onInsertCheck }: ShellTranscriptProps) {
  const lines = useTerminalOutputStore((s) => s.terminalOutput[tabId] ?? EMPTY);
  const shown = useMemo(() => lines.filter(isShownLine), [lines]);
  const [awayFromBottom, setAway] = useState(false);
  const [width, setWidth] = useState(800);
  const scroller = useRef<HTMLDivElement>(null);

  // Cleared output starts at the bottom again.
  useEffect(() => {
    if (shown.length === 0) setAway(false);
  }, [shown.length]);

  // New functions only when the lines or the layout change: the list works out every row's place again
  // whenever they do, and a render for a scroll alone should not.
  const estimateSize = useCallback((index: number) => estimatedRowHeight(shown[index]?.content ?? "", width, showTimestamps), [shown, width, showTimestamps]);
  const getItemKey = useCallback((index: number) => shown[index]?.id ?? index, [shown]);

  // Anchored at its end: new lines are followed only while the view is within the follow distance of
  // the bottom, and the row the reader looks at keeps its place when the full transcript drops its
  // oldest lines, even where those were taller than the new ones and the list grows shorter.
  const virtualizer = useVirtualizer({
    count: shown.length,
    getScrollElement: () => scroller.current,
    estimateSize,
    overscan: awayFromBottom || selectionMode ? OVERSCAN_READING : OVERSCAN_FOLLOWING,
    getItemKey,
    anchorTo: "end",
    followOnAppend: !selectionMode,
    scrollEndThreshold: FOLLOW_DISTANCE_PX,
    // The end moves without a scroll too: rows measured shorter than guessed can bring it up to the view.
    onChange: (instance) => {
      if (!selectionMode) setAway(!instance.isAtEnd());
    },
  });

  useEffect(() => {
    virtualizer.measure();
  }, [width, showTimestamps, virtualizer]);

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // The list starts at its newest line, and takes it again when Selection Mode hands the view back.
  useLayoutEffect(() => {
    if (!selectionMode && !awayFromBottom) virtualizer.scrollToEnd();
  }, [selectionMode, awayFromBottom, virtualizer]);

  // Selection Mode draws every line, outside the list: it follows new lines itself. Keyed on the
  // newest line, not the count: a trimmed transcript can take new lines and keep its length.
  const newestLine = shown.at(-1)?.id;
  useEffect(() => {
    if (selectionMode && !awayFromBottom && newestLine !== undefined) scroller.current?.scrollTo({ top: scroller.current.scrollHeight });
  }, [newestLine, awayFromBottom, selectionMode]);

  // A row's element is kept for its place on the screen (its index modulo the slots), not for its
  // line: while a stream moves the lines past, an element takes the next line's text rather than
  // being dropped and built again, which costs a frame its style and layout work. The row's ref is a
  // new function each render, so the list measures every row after each render: the line in an
  // element can change without the element's size changing, and the list must learn the new line's.
  const items = virtualizer.getVirtualItems();
  const slots = Math.max(64, 2 ** Math.ceil(Math.log2(items.length + 1)));
  const measureRow = (node: HTMLDivElement | null) => virtualizer.measureElement(node);

  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    setAway(selectionMode ? element.scrollHeight - element.scrollTop - element.clientHeight > FOLLOW_DISTANCE_PX : !virtualizer.isAtEnd());
  };

  return (
    <>
      {/* Contained: a batch of new rows lays out and paints this box alone, not the page around it. */}
      <div ref={scroller} onScroll={onScroll} data-testid="live-shell-transcript" style={{ flex: 1, minHeight: 0, overflow: "auto", position: "relative", contain: "strict" }}>
        {shown.length === 0 ? (
          <div className="tw-live-shell__empty">
            <h3>{isConnected ? TERMINAL_TEXTS.readyForCommand : TERMINAL_TEXTS.connectToBegin}</h3>
            <p>{TERMINAL_TEXTS.emptyHint}</p>
            <Button variant="outline" size="sm" aria-label={TERMINAL_TEXTS.insertCheck} disabled={!isConnected} onClick={onInsertCheck}>
              {TERMINAL_TEXTS.checkCommand}
            </Button>
          </div>
        ) : selectionMode ? (
          shown.map((line) => <LineRow key={line.id} line={line} showTimestamps={showTimestamps} />)
        ) : (
          <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
            {items.map((item) => {
              const line = shown[item.index];
              if (!line) return null;
              return (
                <div key={item.index % slots} data-index={item.index} ref={measureRow} style={{ position: "absolute", top: 0, left: 0, right: 0, transform: `translateY(${item.start}px)` }}>
                  <LineRow line={line} showTimestamps={showTimestamps} />
                </div>
              );
            })}
          </div>
        )}
      </div>
      {awayFromBottom ? (
        <Button
          variant="outline"
          size="sm"
          aria-label={TERMINAL_TEXTS.scrollToBottom}
          title={TERMINAL_TEXTS.scrollToBottom}
          style={{ borderRadius: "50%", alignSelf: "flex-end" }}
          onClick={() => {
            setAway(false);
            if (selectionMode) scroller.current?.scrollTo({ top: scroller.current.scrollHeight });
            else virtualizer.scrollToEnd();
          }}
        >
          <ArrowDownIcon />
        </Button>
      ) : null}
    </>
  );
});
