// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { captureGlobalErrors, FrontendLogger, LOG_STORAGE_KEY, LogLevel } from "./frontendLogger.ts";
import { REDACTED } from "./redact.ts";
import { installFakeBridge, type FakeBridge } from "../../../testKit/fakeBridge.ts";

let bridge: FakeBridge | undefined;

type Sent = { cmd: string; args: Record<string, unknown> };

// The native log's receiver: answers every log_to_native, or refuses it as a gone bridge does.
function installBridge(fail = false) {
  bridge = installFakeBridge({
    log_to_native: () => {
      if (fail) throw "bridge gone";
      return null;
    },
  });
  return bridge.calls as Sent[];
}

describe("frontendLogger", () => {
  let logger: FrontendLogger;
  beforeEach(() => {
    localStorage.clear();
    logger = new FrontendLogger();
  });
  afterEach(() => {
    bridge?.uninstall();
    bridge = undefined;
  });

  it("drops DEBUG and forwards INFO to the native log with its data", () => {
    const sent = installBridge();
    logger.debug("NET", "noise");
    logger.info("NET", "request done", { status: 200 });
    expect(logger.getLogs()).toHaveLength(1);
    expect(sent).toHaveLength(1);
    expect(sent[0]?.cmd).toBe("log_to_native");
    expect(sent[0]?.args).toMatchObject({ level: "INFO", message: '[NET] request done | Data: {"status":200}' });
    expect(sent[0]?.args.timestamp).toBe(logger.getLogs()[0]?.timestamp);
  });

  it("keeps every record in memory but only the newest 100 in storage", () => {
    for (let i = 0; i < 150; i++) logger.info("T", `record ${i}`);
    expect(logger.getLogs()).toHaveLength(150);
    const stored = logger.loadStoredLogs();
    expect(stored).toHaveLength(100);
    expect(stored[0]?.message).toBe("record 50");
    expect(stored[99]?.message).toBe("record 149");
  });

  it("caps memory at 1000 records", () => {
    for (let i = 0; i < 1001; i++) logger.warn("T", `w${i}`);
    const logs = logger.getLogs();
    expect(logs).toHaveLength(1000);
    expect(logs[0]?.message).toBe("w1");
  });

  it.each([
    ["a password field", { password: "hunter2" }, { password: REDACTED }],
    ["tokens by any name", { accessToken: "eyJ", refresh_token: "r1" }, { accessToken: REDACTED, refresh_token: REDACTED }],
    ["headers", { headers: { Authorization: "Bearer x", Cookie: "s=1", Accept: "json" } }, { headers: { Authorization: REDACTED, Cookie: REDACTED, Accept: "json" } }],
    ["a client secret", { clientSecret: "abc" }, { clientSecret: REDACTED }],
    ["userinfo in a URI", { uri: "mongodb://admin:s3cret@db.example:27017/app" }, { uri: `mongodb://${REDACTED}@db.example:27017/app` }],
    ["a srv URI in a list", ["mongodb+srv://u:p@cluster0.example/x"], [`mongodb+srv://${REDACTED}@cluster0.example/x`]],
    ["a URI without userinfo", { uri: "mongodb://localhost:27017" }, { uri: "mongodb://localhost:27017" }],
    ["an empty password stays empty", { password: "" }, { password: "" }],
    ["nested connections", { connections: [{ name: "prod", connection_string: "mongodb://a:b@h/" }] }, { connections: [{ name: "prod", connection_string: `mongodb://${REDACTED}@h/` }] }],
  ])("redacts %s before memory, storage and native log", (_name, data, expected) => {
    const sent = installBridge();
    logger.info("CONN", "saved", data);
    expect(logger.getLogs()[0]?.data).toEqual(expected);
    expect(logger.loadStoredLogs()[0]?.data).toEqual(expected);
    const text = String(sent[0]?.args.message);
    for (const secret of ["hunter2", "eyJ", "Bearer x", "s3cret", "u:p@", "a:b@", "abc\""]) expect(text).not.toContain(secret);
  });

  it("redacts userinfo in the message and the error text", () => {
    logger.error("CONN", "cannot reach mongodb://root:pw@h:1", undefined, new Error("auth failed for mongodb://root:pw@h:1"));
    const record = logger.getLogs()[0];
    expect(record?.message).toBe(`cannot reach mongodb://${REDACTED}@h:1`);
    expect(record?.error?.message).not.toContain("pw");
  });

  it("never throws when storage and the bridge fail", () => {
    installBridge(true);
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    expect(() => logger.error("T", "x")).not.toThrow();
    expect(logger.getLogs()).toHaveLength(1);
    setItem.mockRestore();
  });

  it("clears memory and storage; exports with 2-space indent", () => {
    logger.info("T", "one");
    expect(logger.exportLogs()).toBe(JSON.stringify(logger.getLogs(), null, 2));
    logger.clearLogs();
    expect(logger.getLogs()).toEqual([]);
    expect(localStorage.getItem(LOG_STORAGE_KEY)).toBeNull();
    localStorage.setItem(LOG_STORAGE_KEY, "{not json");
    expect(logger.loadStoredLogs()).toEqual([]);
  });

  describe("global capture", () => {
    it.each([
      ["an error object", new TypeError("boom"), { name: "TypeError", message: "boom" }],
      ["a plain object", { code: 7 }, { message: "[object Object]", value: { code: 7 } }],
      ["an object with a message", { message: "no" }, { message: "no", value: { message: "no" } }],
      ["a text", "just text", { message: "just text" }],
      ["undefined", undefined, { message: "undefined" }],
    ])("records a rejection with %s", (_n, reason, expected) => {
      const stop = captureGlobalErrors(window, logger);
      const event = new Event("unhandledrejection") as PromiseRejectionEvent;
      Object.defineProperty(event, "reason", { value: reason });
      window.dispatchEvent(event);
      stop();
      const record = logger.getLogs()[0];
      expect(record).toMatchObject({ level: LogLevel.ERROR, category: "GLOBAL", message: "Unhandled promise rejection" });
      expect(record?.data).toMatchObject({ reason: expected });
    });

    it("records an error event and ignores what happens while logging", () => {
      const stop = captureGlobalErrors(window, logger);
      window.dispatchEvent(new ErrorEvent("error", { message: "bad", filename: "app.js", lineno: 3, colno: 9 }));
      expect(logger.getLogs()[0]).toMatchObject({
        message: "Unhandled error",
        data: { message: "bad", filename: "app.js", lineno: 3, colno: 9 },
      });
      // A storage write that raises an error event while a record is being made.
      const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
        window.dispatchEvent(new ErrorEvent("error", { message: "from inside" }));
      });
      logger.info("T", "outer");
      setItem.mockRestore();
      stop();
      expect(logger.getLogs().map((r) => r.message)).toEqual(["Unhandled error", "outer"]);
    });
  });
});
