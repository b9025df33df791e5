// Turning the live shell's messages into transcript lines, the texts those lines show, and the
// terminal's own texts.
import type { NewTerminalLine, TerminalLine } from "../stores/terminalOutputStore.ts";

// Every text the live terminal shows, with the labels its controls are found by.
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

/** Whether a stored line is drawn in the transcript: the session's welcome is not. */
export const isShownLine = (line: TerminalLine) => line.type !== "welcome";

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);
const textOf = (value: unknown) => (typeof value === "string" ? value : value === undefined || value === null ? "" : String(value));

function notificationLine(message: Record<string, unknown>, timestamp: string): NewTerminalLine {
  const type = message.level === "error" ? "system-error" : message.level === "warning" ? "system-warning" : "system-info";
  const details = textOf(message.details);
  return { type, content: details ? `${textOf(message.message)} - ${details}` : textOf(message.message), timestamp };
}

/** The lines one backend message adds; unknown shapes add none. */
export function linesOfMessage(raw: unknown, now: () => string = () => new Date().toISOString()): NewTerminalLine[] {
  if (!isObject(raw)) return [];
  if (raw.event === "system_notification") return isObject(raw.data) ? linesOfMessage({ ...raw.data, type: "system_notification" }, now) : [];
  const timestamp = typeof raw.timestamp === "string" ? raw.timestamp : now();
  if (raw.type === "output") {
    const stream = raw.stream === "stderr" ? "stderr" : "stdout";
    return [{ type: stream, content: textOf(raw.data), timestamp }];
  }
  if (raw.type === "status") {
    const statusType = textOf(raw.status_type);
    if (statusType === "shell_started") return [];
    const lines: NewTerminalLine[] = [{ type: "status", content: `${statusType}: ${textOf(raw.message)}`, timestamp }];
    if (statusType === "error") lines.push({ type: "error-display", content: textOf(raw.message), timestamp });
    return lines;
  }
  if (raw.type === "system_notification") return [notificationLine(raw, timestamp)];
  return [];
}

const HAS_ZONE = /(Z|[+-]\d{2}:?\d{2})$/i;

// Building a formatter costs far more than formatting (most of a row's render in the streaming
// terminal), so one is kept per time zone.
const clocks = new Map<string | undefined, Intl.DateTimeFormat>();
function clockIn(timeZone: string | undefined): Intl.DateTimeFormat {
  let clock = clocks.get(timeZone);
  if (!clock) {
    clock = new Intl.DateTimeFormat("en-GB", { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23", timeZone });
    clocks.set(timeZone, clock);
  }
  return clock;
}

/** hh:mm:ss on a 24-hour clock; a time without a zone is UTC. */
export function lineTime(timestamp: string, timeZone?: string): string {
  const date = new Date(HAS_ZONE.test(timestamp.trim()) ? timestamp : `${timestamp.trim()}Z`);
  if (Number.isNaN(date.getTime())) return "--:--:--";
  return clockIn(timeZone).format(date);
}

// Output is text, never terminal control: every control character but line break and tab shows as a symbol.
export function visibleControls(text: string): string {
  // eslint-disable-next-line no-control-regex -- finding control characters is the point
  return text.replace(/\r\n/g, "\n").replace(/[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/g, (ch) => {
    const code = ch.charCodeAt(0);
    if (code < 0x20) return String.fromCharCode(0x2400 + code);
    if (code === 0x7f) return "\u2421";
    return `\\x${code.toString(16)}`;
  });
}

export function linePrefix(line: TerminalLine): string {
  if (line.type === "input") return "mongosh> ";
  return line.type.startsWith("system-") ? "System: " : "";
}

// Commands that carry a password by mongosh's own rule never reach the saved history.
const SECRET_CALLS = /\b(createUser|updateUser|changeUserPassword|auth|connect|Mongo)\s*\(/;
const ADDRESS_WITH_PASSWORD = /\b[a-z][a-z\d+.-]*:\/\/[^\s/@:]*:[^\s/@]*@/i;
const STRING_LITERAL = /(["'`])(?:\\[\s\S]|(?!\1)[^\\])*\1/g;

export function carriesPassword(command: string): boolean {
  return SECRET_CALLS.test(command) || ADDRESS_WITH_PASSWORD.test(command);
}

export function redactStrings(command: string): string {
  return command.replace(STRING_LITERAL, (_literal, quote: string) => `${quote}***${quote}`);
}

/** Rough row height before a line is measured: 20 px a wrapped row plus padding, at least 28. */
export function estimatedRowHeight(content: string, width: number, showTimestamps: boolean): number {
  const perRow = Math.max(10, Math.floor((width - 40 - (showTimestamps ? 72 : 0)) / 7.3));
  const rows = content.split("\n").reduce((sum, part) => sum + Math.max(1, Math.ceil(part.length / perRow)), 0);
  return Math.max(28, 20 * rows + 8);
}
