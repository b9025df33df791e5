import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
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
import { carriesPassword, isShownLine, linesOfMessage, redactStrings, TERMINAL_TEXTS } from "./terminalText.ts";
import { ShellTranscript } from "./ShellTranscript.tsx";
import { ArrowDownIcon, ArrowUpIcon, KeyboardIcon } from "../../../shared/ui/icons.tsx";

export interface RealtimeShellTerminalProps {
  connectionId: string;
  databaseName: string;
  tabId: string;
  onConnectionChange?: (connected: boolean) => void;
  onModeChange: (on: boolean) => void;
}

const EMPTY: TerminalLine[] = [];
const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export default function RealtimeShellTerminal({ connectionId, databaseName, tabId, onConnectionChange, onModeChange }: RealtimeShellTerminalProps) {
  const hasOutput = useTerminalOutputStore((s) => (s.terminalOutput[tabId] ?? EMPTY).some(isShownLine));
  const userId = useAuthStore((s) => (typeof s.user?.id === "string" ? s.user.id : ""));
  const [text, setText] = useState("");
  const [isConnected, setConnected] = useState(false);
  const [isConnecting, setConnecting] = useState(false);
  const [banner, setBanner] = useState<string | null>(null);
  const [showTimestamps, setShowTimestamps] = useState(true);
  const [selectionMode, setSelectionMode] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [reconnects, setReconnects] = useState(0);
  const [composerHeight, setComposerHeight] = useState(40);
  const [composerScrolls, setComposerScrolls] = useState(false);
  const composer = useRef<HTMLTextAreaElement>(null);
  const connectingRef = useRef(false);
  const reportConnection = useRef(onConnectionChange);
  useEffect(() => {
    reportConnection.current = onConnectionChange;
  });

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
    // eslint-disable-next-line react-hooks/set-state-in-effect -- opening the socket shows at once that it is connecting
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

  const insertCheck = useCallback(() => setText(TERMINAL_TEXTS.checkCommand), []);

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

  useEffect(() => {
    const resize = () => {
      const limit = Math.max(40, Math.min(expanded ? 280 : 160, 0.36 * window.innerHeight));
      const content = composer.current?.scrollHeight ?? 40;
      const height = expanded ? limit : Math.min(limit, Math.max(40, content));
      setComposerHeight(height);
      setComposerScrolls(content > height);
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
        <Button variant="outline" size="sm" aria-label={TERMINAL_TEXTS.clearOutputLabel} disabled={!hasOutput} onClick={clearOutput}>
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
      <ShellTranscript tabId={tabId} isConnected={isConnected} showTimestamps={showTimestamps} selectionMode={selectionMode} onInsertCheck={insertCheck} />
      <div className="tw-live-shell__composer" style={{ display: "flex", gap: 8, alignItems: "flex-start" }}>
        <span style={{ fontFamily: "var(--tw-mono)" }}>{TERMINAL_TEXTS.prompt}</span>
        <textarea
          ref={composer}
          aria-label={TERMINAL_TEXTS.composerLabel}
          placeholder={isConnected ? undefined : TERMINAL_TEXTS.composerPlaceholder}
          disabled={!isConnected}
          spellCheck={false}
          value={text}
          style={{ flex: 1, height: composerHeight, overflowY: composerScrolls ? "auto" : "hidden", fontFamily: "var(--tw-mono)" }}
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
