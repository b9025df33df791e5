import { describe, expect, it } from "vitest";
import { readFrameMessage, readUnsavedChanges, REPORT_MESSAGES } from "./reportMessages.ts";

const ORIGIN = "app://reports";
const frame = {} as Window;
const other = {} as Window;
const unsaved = { type: REPORT_MESSAGES.unsavedChanges, version: 1, unsaved: true };

describe("readFrameMessage", () => {
  it.each([
    ["this tab's frame at the report app's origin", frame, ORIGIN, frame, unsaved, true],
    ["another origin", frame, "app://localhost", frame, unsaved, false],
    ["an opaque origin", frame, "null", frame, unsaved, false],
    ["another window at the right origin", other, ORIGIN, frame, unsaved, false],
    ["no source window", null, ORIGIN, frame, unsaved, false],
    ["a tab whose frame does not exist", frame, ORIGIN, null, unsaved, false],
    ["version 2", frame, ORIGIN, frame, { ...unsaved, version: 2 }, false],
    ["a text for data", frame, ORIGIN, frame, JSON.stringify(unsaved), false],
  ])("%s", (_name, source, origin, frameWindow, data, heard) => {
    const read = readFrameMessage({ source: source as MessageEventSource | null, origin, data }, frameWindow, ORIGIN);
    expect(read !== null).toBe(heard);
  });
});

describe("readUnsavedChanges", () => {
  it.each([
    [{ ...unsaved, unsaved: true }, true],
    [{ ...unsaved, unsaved: false }, false],
    [{ ...unsaved, unsaved: "true" }, null],
    [{ ...unsaved, unsaved: undefined }, null],
    [{ type: REPORT_MESSAGES.ready, version: 1, unsaved: true }, null],
  ])("%j → %s", (message, expected) => {
    expect(readUnsavedChanges(message)).toBe(expected);
  });
});
