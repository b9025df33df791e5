import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { getSelectedOrganization } from "../../../shared/localBackend/cloudSession.ts";
import { getAccessToken } from "../../../shared/cloud/tokenStores.ts";
import { BACKEND_PORT_CHANGED_EVENT, websocketService } from "../../../shared/localBackend/websocketService.ts";
import { useAuthStore } from "../../../state/authStore.ts";
import { useCommandHistoryStore } from "../stores/commandHistoryStore.ts";
import { useTerminalOutputStore, type NewTerminalLine, type TerminalLine } from "../stores/terminalOutputStore.ts";
import { Button } from "../../../shared/ui/Button.tsx";
import { Switch } from "../../../shared/ui/Switch.tsx";
import { createLineBatch } from "./lineBatch.ts";
import { ShellHelpPopover } from "./ShellHelpPopover.tsx";
import { carriesPassword, estimatedRowHeight, linePrefix, linesOfMessage, lineTime, redactStrings, visibleControls } from "./terminalText.ts";
import { ArrowDownIcon, ArrowUpIcon, KeyboardIcon } from "../../../shared/ui/icons.tsx";

export const TERMINAL_TEXTS = {
  title: "Live shell",
  connected: "Connected",
  connecting: "Connecting…",
  disconnected: "Disconnected",
  reconnect: "Reconnect",
  timestamps: "Timestamps",
  selectionMode: "Selection Mode",
  clearOutput: "Clear output",
  clearOutputLabel: "Clear shell output",
  realtime: "Real-time Shell",
  missingParameters: "Missing required parameters for WebSocket connection.",
  missingUser: "Missing authenticated user",
  connectFailed: "Failed to connect: ",
  reconnectFailed: "Failed to reconnect: ",
  sendFailed: "Error sending command: ",
  notAvailable: "Shell connection not available",
  selectionNotice: "Select and copy the loaded transcript. Turn Selection Mode off for smoother scrolling with long output.",
  scrollToBottom: "Scroll to bottom",
  readyForCommand: "Ready for a command",
  connectToBegin: "Connect to begin",
  emptyHint: "Run MongoDB commands here. Variables stay available until you open a new session.",
  insertCheck: "Insert database check command",
  checkCommand: "db.getName()",
  composerLabel: "MongoDB shell command",
  composerPlaceholder: "Connect to start typing...",
  send: "Send",
  expand: "Expand input",
  collapse: "Collapse input",
  prompt: "mongosh>",
} as const;

export interface RealtimeShellTerminalProps {
  connectionId: string;
  databaseName: string;
  tabId: string;
  onConnectionChange?: (connected: boolean) => void;
  onModeChange: (on: boolean) => void;
}

const FOLLOW_DISTANCE_PX = 100;
const SCROLL_THROTTLE_MS = 100;
const EMPTY: TerminalLine[] = [];
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

const LINE_COLOURS: Partial<Record<TerminalLine["type"], string>> = {
  input: "var(--accent, #2563eb)",
  stderr: "var(--danger, #dc2626)",
  "system-error": "var(--danger, #dc2626)",
  "error-display": "var(--danger, #dc2626)",
  status: "var(--muted-foreground, #6b7280)",
  "system-info": "var(--muted-foreground, #6b7280)",
  "system-warning": "var(--muted-foreground, #6b7280)",
};

// A line never changes once stored, so a row renders once however often the list re-renders while it scrolls.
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

export default function RealtimeShellTerminal({ connectionId, databaseName, tabId, onConnectionChange, onModeChange }: RealtimeShellTerminalProps) {
  const lines = useTerminalOutputStore((s) => s.terminalOutput[tabId] ?? EMPTY);
  const userId = useAuthStore((s) => (typeof s.user?.id === "string" ? s.user.id : ""));
  const [text, setText] = useState("");
  const [isConnected, setConnected] = useState(false);
  const [isConnecting, setConnecting] = useState(false);
  const [banner, setBanner] = useState<string | null>(null);
  const [showTimestamps, setShowTimestamps] = useState(true);
  const [selectionMode, setSelectionMode] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [awayFromBottom, setAway] = useState(false);
  const [reconnects, setReconnects] = useState(0);
  const [width, setWidth] = useState(800);
  const [composerHeight, setComposerHeight] = useState(40);
  const scroller = useRef<HTMLDivElement>(null);
  const composer = useRef<HTMLTextAreaElement>(null);
  const connectingRef = useRef(false);
  const lastScroll = useRef(0);
  const reportConnection = useRef(onConnectionChange);
  useEffect(() => {
    reportConnection.current = onConnectionChange;
  });

  const shown = lines.filter((line) => line.type !== "welcome");
  // Streamed output goes to the store once a frame; any other line first lets the queued ones in, so order holds.
  const streamed = useMemo(() => createLineBatch((added) => useTerminalOutputStore.getState().addOutputLines(tabId, added)), [tabId]);
  useEffect(() => () => streamed.flush(), [streamed]);
  const addLines = useCallback(
    (added: NewTerminalLine[]) => {
      streamed.flush();
      useTerminalOutputStore.getState().addOutputLines(tabId, added);
    },
    [tabId, streamed],
  );
  const clearOutput = () => {
    streamed.cancel();
    useTerminalOutputStore.getState().clearTabOutput(tabId);
  };
  const showError = useCallback(
    (message: string) => {
      setBanner(message);
      addLines([{ type: "error-display", content: `Error: ${message}`, timestamp: new Date().toISOString() }]);
    },
    [addLines],
  );

  const connect = useCallback(
    async (failurePrefix: string) => {
      if (!userId || !connectionId || !databaseName || !tabId) {
        setBanner(TERMINAL_TEXTS.missingParameters);
        addLines([{ type: "error-display", content: `Error: ${TERMINAL_TEXTS.missingParameters}`, timestamp: new Date().toISOString() }]);
        return;
      }
      if (connectingRef.current) return;
      connectingRef.current = true;
      setConnecting(true);
      try {
        const org = getSelectedOrganization()?.orgId;
        await websocketService.connectShell(
          connectionId,
          databaseName,
          tabId,
          userId,
          getAccessToken(),
          typeof org === "string" ? org : null,
          (message) => streamed.push(linesOfMessage(message)),
          (error) => {
            setBanner(error);
            addLines([{ type: "error-display", content: error, timestamp: new Date().toISOString() }]);
            connectingRef.current = false;
            setConnecting(false);
          },
          (connected) => {
            if (connected) setBanner(null);
            setConnected(connected);
            reportConnection.current?.(connected);
            connectingRef.current = false;
            setConnecting(false);
          },
        );
      } catch (error) {
        const message = failurePrefix + messageOf(error);
        setBanner(message);
        addLines([{ type: "error-display", content: `Error: ${message}`, timestamp: new Date().toISOString() }]);
        setConnected(false);
        connectingRef.current = false;
        setConnecting(false);
      }
    },
    [userId, connectionId, databaseName, tabId, addLines, streamed],
  );

  useEffect(() => {
    void connect(TERMINAL_TEXTS.connectFailed);
    return () => {
      connectingRef.current = false;
      websocketService.disconnectShell(tabId);
      useCommandHistoryStore.getState().clearTabHistory(tabId);
    };
  }, [connect, tabId, reconnects]);

  // A backend on a new port means a new socket.
  useEffect(() => {
    const onPortChanged = () => {
      websocketService.disconnectShell(tabId);
      setConnected(false);
      setReconnects((n) => n + 1);
    };
    window.addEventListener(BACKEND_PORT_CHANGED_EVENT, onPortChanged);
    return () => window.removeEventListener(BACKEND_PORT_CHANGED_EVENT, onPortChanged);
  }, [tabId]);

  const reconnect = () => {
    if (connectingRef.current) return;
    websocketService.disconnectShell(tabId);
    setBanner(null);
    void connect(TERMINAL_TEXTS.reconnectFailed);
  };

  const afterSend = (command: string, remember: boolean) => {
    if (remember) useCommandHistoryStore.getState().addCommand(tabId, command);
    setText("");
    useCommandHistoryStore.getState().resetHistoryIndex(tabId);
    composer.current?.focus();
  };

  const send = () => {
    const command = text.trim();
    if (!isConnected || !command) return;
    if (/^(cls|clear)$/i.test(command)) {
      clearOutput();
      setAway(false);
      afterSend(command, true);
      return;
    }
    if (!websocketService.sendShellCommand(tabId, text)) {
      showError(TERMINAL_TEXTS.sendFailed + TERMINAL_TEXTS.notAvailable);
      return;
    }
    // A password must not be kept: such a command stays out of the history and its strings are hidden.
    const secret = carriesPassword(text);
    addLines([{ type: "input", content: secret ? redactStrings(text) : text, timestamp: new Date().toISOString() }]);
    afterSend(command, !secret);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      send();
    } else if (event.key === "ArrowUp" || event.key === "ArrowDown") {
      const next = useCommandHistoryStore.getState().navigateHistory(tabId, event.key === "ArrowUp" ? "up" : "down");
      if (next !== null) {
        event.preventDefault();
        setText(next);
      }
    }
  };

  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: shown.length,
    getScrollElement: () => scroller.current,
    estimateSize: (index) => estimatedRowHeight(shown[index]?.content ?? "", width, showTimestamps),
    overscan: 20,
    getItemKey: (index) => shown[index]?.id ?? index,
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

  // Follows new lines while the reader is at the bottom. Keyed on the newest line, not the count:
  // a trimmed transcript can take new lines and keep its length.
  const newestLine = shown.at(-1)?.id;
  useEffect(() => {
    if (awayFromBottom || newestLine === undefined) return;
    if (selectionMode) scroller.current?.scrollTo({ top: scroller.current.scrollHeight });
    else virtualizer.scrollToIndex(shown.length - 1, { align: "end" });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the count is read, the newest line is what changed
  }, [newestLine, awayFromBottom, selectionMode, virtualizer]);

  const onScroll = () => {
    const now = Date.now();
    if (now - lastScroll.current < SCROLL_THROTTLE_MS) return;
    lastScroll.current = now;
    const element = scroller.current;
    if (!element) return;
    setAway(element.scrollHeight - element.scrollTop - element.clientHeight > FOLLOW_DISTANCE_PX);
  };

  useEffect(() => {
    const resize = () => {
      const limit = Math.max(40, Math.min(expanded ? 280 : 160, 0.36 * window.innerHeight));
      const content = composer.current?.scrollHeight ?? 40;
      setComposerHeight(expanded ? limit : Math.min(limit, Math.max(40, content)));
    };
    resize();
    window.addEventListener("resize", resize);
    return () => window.removeEventListener("resize", resize);
  }, [text, expanded]);

  const statusText = isConnected ? TERMINAL_TEXTS.connected : isConnecting ? TERMINAL_TEXTS.connecting : TERMINAL_TEXTS.disconnected;

  return (
    <div className="tw-live-shell" data-testid="realtime-shell" style={{ display: "flex", flexDirection: "column", height: "100%" }}>
      <header className="tw-live-shell__header" style={{ display: "flex", gap: 12, alignItems: "center", flexWrap: "wrap" }}>
        <KeyboardIcon size={16} />
        <strong>{TERMINAL_TEXTS.title}</strong>
        <span>{databaseName}</span>
        <span data-testid="live-shell-status">{statusText}</span>
        {!isConnected ? (
          <Button variant="outline" size="sm" onClick={reconnect} disabled={isConnecting}>
            {isConnecting ? TERMINAL_TEXTS.connecting : TERMINAL_TEXTS.reconnect}
          </Button>
        ) : null}
        <label>
          <input type="checkbox" checked={showTimestamps} onChange={(e) => setShowTimestamps(e.target.checked)} /> {TERMINAL_TEXTS.timestamps}
        </label>
        <label>
          <input type="checkbox" checked={selectionMode} onChange={(e) => setSelectionMode(e.target.checked)} /> {TERMINAL_TEXTS.selectionMode}
        </label>
        <Button variant="outline" size="sm" aria-label={TERMINAL_TEXTS.clearOutputLabel} disabled={shown.length === 0} onClick={clearOutput}>
          {TERMINAL_TEXTS.clearOutput}
        </Button>
        <label style={{ marginLeft: "auto" }}>
          <span>{TERMINAL_TEXTS.realtime}</span>
          <Switch data-testid="realtime-shell-toggle" aria-label={TERMINAL_TEXTS.realtime} checked onCheckedChange={(on) => !on && onModeChange(false)} />
        </label>
        <ShellHelpPopover />
      </header>
      {banner ? (
        <p role="alert" data-testid="live-shell-error">
          {banner}
        </p>
      ) : null}
      {selectionMode ? <p role="note">{TERMINAL_TEXTS.selectionNotice}</p> : null}
      <div ref={scroller} onScroll={onScroll} data-testid="live-shell-transcript" style={{ flex: 1, minHeight: 0, overflow: "auto", position: "relative" }}>
        {shown.length === 0 ? (
          <div className="tw-live-shell__empty">
            <h3>{isConnected ? TERMINAL_TEXTS.readyForCommand : TERMINAL_TEXTS.connectToBegin}</h3>
            <p>{TERMINAL_TEXTS.emptyHint}</p>
            <Button variant="outline" size="sm" aria-label={TERMINAL_TEXTS.insertCheck} disabled={!isConnected} onClick={() => setText(TERMINAL_TEXTS.checkCommand)}>
              {TERMINAL_TEXTS.checkCommand}
            </Button>
          </div>
        ) : selectionMode ? (
          shown.map((line) => <LineRow key={line.id} line={line} showTimestamps={showTimestamps} />)
        ) : (
          <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
            {virtualizer.getVirtualItems().map((item) => {
              const line = shown[item.index];
              if (!line) return null;
              return (
                <div key={item.key} data-index={item.index} ref={virtualizer.measureElement} style={{ position: "absolute", top: 0, left: 0, right: 0, transform: `translateY(${item.start}px)` }}>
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
            scroller.current?.scrollTo({ top: scroller.current.scrollHeight });
          }}
        >
          <ArrowDownIcon />
        </Button>
      ) : null}
      <div className="tw-live-shell__composer" style={{ display: "flex", gap: 8, alignItems: "flex-start" }}>
        <span style={{ fontFamily: "var(--tw-mono)" }}>{TERMINAL_TEXTS.prompt}</span>
        <textarea
          ref={composer}
          aria-label={TERMINAL_TEXTS.composerLabel}
          placeholder={isConnected ? undefined : TERMINAL_TEXTS.composerPlaceholder}
          disabled={!isConnected}
          spellCheck={false}
          value={text}
          style={{ flex: 1, height: composerHeight, overflowY: composer.current && composer.current.scrollHeight > composerHeight ? "auto" : "hidden", fontFamily: "var(--tw-mono)" }}
          onChange={(e) => {
            setText(e.target.value);
            useCommandHistoryStore.getState().resetHistoryIndex(tabId);
          }}
          onKeyDown={onKeyDown}
        />
        <small>
          <kbd><ArrowUpIcon size={12} /><ArrowDownIcon size={12} /></kbd> History · <kbd>Shift+Enter</kbd> New line · <kbd>Enter</kbd> Send
        </small>
        <Button variant="ghost" size="sm" onClick={() => setExpanded((v) => !v)}>
          {expanded ? TERMINAL_TEXTS.collapse : TERMINAL_TEXTS.expand}
        </Button>
        <Button size="sm" onClick={send} disabled={!isConnected || !text.trim()}>
          {TERMINAL_TEXTS.send}
        </Button>
      </div>
    </div>
  );
}
