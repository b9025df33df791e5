// The front-end's log: recent records in memory and in localStorage, each
// forwarded to the native log. It never throws.
import { isDesktopApp, logToNative } from "../native/index.ts";
import { redact, redactText } from "./redact.ts";

export const LogLevel = { DEBUG: 0, INFO: 1, WARN: 2, ERROR: 3 } as const;
export type LogLevelNumber = (typeof LogLevel)[keyof typeof LogLevel];
export const LEVEL_NAMES = ["DEBUG", "INFO", "WARN", "ERROR"] as const;

export const LOG_STORAGE_KEY = "tarnwick_logs";
export const MEMORY_LIMIT = 1000;
export const STORED_LIMIT = 100;

export interface FrontendLogRecord {
  timestamp: string;
  level: LogLevelNumber;
  category: string;
  message: string;
  data?: unknown;
  error?: { name: string; message: string };
  stack?: string;
}

function errorOf(error: unknown): Pick<FrontendLogRecord, "error" | "stack"> {
  if (error instanceof Error) {
    const out: Pick<FrontendLogRecord, "error" | "stack"> = {
      error: { name: error.name, message: redactText(error.message) },
    };
    if (error.stack) out.stack = redactText(error.stack);
    return out;
  }
  if (error === undefined || error === null) return {};
  return { error: { name: "Error", message: redactText(String(error)) } };
}

export class FrontendLogger {
  private records: FrontendLogRecord[] = [];
  // A failure while logging (storage, the bridge, a global handler) must not
  // log itself again.
  private busy = false;

  debug(category: string, message: string, data?: unknown) {
    this.addLog(LogLevel.DEBUG, category, message, data);
  }
  info(category: string, message: string, data?: unknown) {
    this.addLog(LogLevel.INFO, category, message, data);
  }
  warn(category: string, message: string, data?: unknown, error?: unknown) {
    this.addLog(LogLevel.WARN, category, message, data, error);
  }
  error(category: string, message: string, data?: unknown, error?: unknown) {
    this.addLog(LogLevel.ERROR, category, message, data, error);
  }

  isLogging(): boolean {
    return this.busy;
  }

  addLog(level: LogLevelNumber, category: string, message: string, data?: unknown, error?: unknown): void {
    if (level < LogLevel.INFO || this.busy) return;
    this.busy = true;
    try {
      const record: FrontendLogRecord = {
        timestamp: new Date().toISOString(),
        level,
        category,
        message: redactText(message),
        ...errorOf(error),
      };
      if (data !== undefined) record.data = redact(data);
      this.records.push(record);
      if (this.records.length > MEMORY_LIMIT) this.records.splice(0, this.records.length - MEMORY_LIMIT);
      this.forward(record);
      this.store();
    } catch {
      // The log never throws into its caller.
    } finally {
      this.busy = false;
    }
  }

  private forward(record: FrontendLogRecord) {
    if (!isDesktopApp()) return;
    let text = `[${record.category}] ${record.message}`;
    if (record.data !== undefined) text += ` | Data: ${JSON.stringify(record.data)}`;
    logToNative(LEVEL_NAMES[record.level], text, record.timestamp).catch(() => undefined);
  }

  private store() {
    try {
      localStorage.setItem(LOG_STORAGE_KEY, JSON.stringify(this.records.slice(-STORED_LIMIT)));
    } catch {
      // Storage full or denied: memory still has the record.
    }
  }

  getLogs(): FrontendLogRecord[] {
    return [...this.records];
  }

  loadStoredLogs(): FrontendLogRecord[] {
    try {
      const parsed: unknown = JSON.parse(localStorage.getItem(LOG_STORAGE_KEY) ?? "[]");
      return Array.isArray(parsed) ? (parsed as FrontendLogRecord[]) : [];
    } catch {
      return [];
    }
  }

  clearLogs() {
    this.records = [];
    try {
      localStorage.removeItem(LOG_STORAGE_KEY);
    } catch {
      // Nothing stored to remove.
    }
  }

  exportLogs(): string {
    return JSON.stringify(this.records, null, 2);
  }
}

export const frontendLogger = new FrontendLogger();

function describeReason(reason: unknown): Record<string, unknown> {
  if (reason instanceof Error) return { name: reason.name, message: reason.message, stack: reason.stack };
  if (reason !== null && typeof reason === "object") {
    let value: unknown;
    try {
      value = JSON.parse(JSON.stringify(reason));
    } catch {
      value = String(reason);
    }
    const message = (reason as { message?: unknown }).message;
    return { message: typeof message === "string" ? message : String(reason), value };
  }
  return { message: String(reason) };
}

/** Records the window's uncaught errors and rejections; answers the function that stops it. */
export function captureGlobalErrors(target: Window = window, logger: FrontendLogger = frontendLogger): () => void {
  const onError = (event: ErrorEvent) => {
    if (logger.isLogging()) return;
    logger.error(
      "GLOBAL",
      "Unhandled error",
      { message: event.message || "Unknown error", filename: event.filename, lineno: event.lineno, colno: event.colno },
      event.error,
    );
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    if (logger.isLogging()) return;
    logger.error("GLOBAL", "Unhandled promise rejection", { reason: describeReason(event.reason) });
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
