import { describe, expect, it } from "vitest";
import { carriesPassword, estimatedRowHeight, lineTime, linePrefix, linesOfMessage, redactStrings, visibleControls } from "./terminalText.ts";

const NOW = "2024-01-01T00:00:00Z";

describe("linesOfMessage", () => {
  it.each([
    ["output on stdout", { type: "output", stream: "stdout", data: "42", timestamp: "t1" }, [{ type: "stdout", content: "42", timestamp: "t1" }]],
    ["output on stderr, no timestamp", { type: "output", stream: "stderr", data: "Uncaught x" }, [{ type: "stderr", content: "Uncaught x", timestamp: NOW }]],
    ["shell_started adds nothing", { type: "status", status_type: "shell_started", message: "ok" }, []],
    ["another status", { type: "status", status_type: "exited", message: "bye" }, [{ type: "status", content: "exited: bye", timestamp: NOW }]],
    [
      "an error status adds two lines",
      { type: "status", status_type: "error", message: "boom" },
      [{ type: "status", content: "error: boom", timestamp: NOW }, { type: "error-display", content: "boom", timestamp: NOW }],
    ],
    ["a notification with details", { type: "system_notification", level: "error", message: "M", details: "D" }, [{ type: "system-error", content: "M - D", timestamp: NOW }]],
    ["the separate event, warning", { event: "system_notification", data: { level: "warning", message: "W" } }, [{ type: "system-warning", content: "W", timestamp: NOW }]],
    ["any other level is info", { event: "system_notification", data: { level: "note", message: "I" } }, [{ type: "system-info", content: "I", timestamp: NOW }]],
    ["an unknown shape", "text", []],
  ])("%s", (_name, message, expected) => {
    expect(linesOfMessage(message, () => NOW)).toEqual(expected);
  });

  it("shows System: in front of a notification line", () => {
    const [line] = linesOfMessage({ type: "system_notification", level: "info", message: "M", details: "D" }, () => NOW);
    expect(linePrefix({ id: "1", ...line! }) + line!.content).toBe("System: M - D");
  });
});

describe("lineTime", () => {
  it.each([
    ["2024-05-01T10:20:30", "Asia/Tokyo", "19:20:30"],
    ["2024-05-01T10:20:30", "America/New_York", "06:20:30"],
    ["2024-05-01T10:20:30+02:00", "UTC", "08:20:30"],
    ["2024-05-01T23:05:09Z", "UTC", "23:05:09"],
    ["not a time", "UTC", "--:--:--"],
  ])("%s in %s", (stamp, zone, expected) => {
    expect(lineTime(stamp, zone)).toBe(expected);
  });

  it("builds one formatter per time zone however many rows it formats", () => {
    // a formatter a row was most of a streaming frame's work
    const original = Intl.DateTimeFormat;
    let built = 0;
    Intl.DateTimeFormat = new Proxy(original, {
      construct: (target, args: ConstructorParameters<typeof Intl.DateTimeFormat>) => ((built += 1), new target(...args)),
    });
    try {
      for (let second = 0; second < 50; second += 1) lineTime(`2024-05-01T10:20:${String(second).padStart(2, "0")}Z`, "Europe/Berlin");
      expect(lineTime("2024-05-01T10:20:49Z", "Europe/Berlin")).toBe("12:20:49");
    } finally {
      Intl.DateTimeFormat = original;
    }
    expect(built).toBeLessThanOrEqual(1);
  });
});

describe("visibleControls", () => {
  it("shows escape sequences as symbols and keeps line breaks and tabs", () => {
    expect(visibleControls("\u001b[31mred\u001b[0m\ta\r\nb\u0007\u007f\u009b")).toBe("\u241b[31mred\u241b[0m\ta\nb\u2407\u2421\\x9b");
  });
});

describe("password-carrying commands", () => {
  it.each([
    ['db.createUser({user: "u", pwd: "secret"})', true],
    ['db.auth("u", "p")', true],
    ['db.changeUserPassword("u", "p")', true],
    ['connect("mongodb://u:p@h/db")', true],
    ['new Mongo("mongodb://h")', true],
    ['var s = "mongodb://admin:pw@host:27017"', true],
    ["db.orders.find({})", false],
    ['db.getUser("u")', false],
  ])("%s", (command, expected) => {
    expect(carriesPassword(command)).toBe(expected);
  });

  it("shows every string as ***", () => {
    expect(redactStrings(`db.createUser({user: "u", pwd: 'se"cr\\'et', roles: [\`r\`]})`)).toBe(`db.createUser({user: "***", pwd: '***', roles: [\`***\`]})`);
  });
});

describe("estimatedRowHeight", () => {
  it.each([
    ["", 800, true, 28],
    ["x".repeat(200), 400, false, 20 * Math.ceil(200 / Math.floor(360 / 7.3)) + 8],
    ["a\nb\nc", 800, true, 68],
  ])("%#", (content, width, stamps, expected) => {
    expect(estimatedRowHeight(content, width, stamps)).toBe(expected);
  });
});
