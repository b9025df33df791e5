// The connection-default fields' texts for what a user may type.
import { describe, expect, it } from "vitest";
import { checkWholeNumber } from "./connectionDefaultsRules.ts";

describe("checkWholeNumber", () => {
  it.each([
    ["connections.connectTimeoutSeconds", "", "Enter a number from 1 to 300."],
    ["connections.connectTimeoutSeconds", "   ", "Enter a number from 1 to 300."],
    ["connections.connectTimeoutSeconds", "2.5", "Use whole seconds only, from 1 to 300."],
    ["connections.connectTimeoutSeconds", "-5", "Use whole seconds only, from 1 to 300."],
    ["connections.connectTimeoutSeconds", "1e2", "Use whole seconds only, from 1 to 300."],
    ["connections.connectTimeoutSeconds", "٣٠", "Use whole seconds only, from 1 to 300."],
    ["connections.connectTimeoutSeconds", "0", "Enter a number from 1 to 300 seconds."],
    ["connections.connectTimeoutSeconds", "301", "Enter a number from 1 to 300 seconds."],
    ["connections.connectTimeoutSeconds", " 300 ", undefined],
    ["connections.connectTimeoutSeconds", "1", undefined],
    ["connections.maxPoolSize", "501", "Enter a number from 1 to 500 connections."],
    ["connections.maxPoolSize", "ten", "Use whole connections only, from 1 to 500."],
    ["connections.maxPoolSize", "500", undefined],
  ] as const)("%s %j → %s", (key, text, expected) => {
    expect(checkWholeNumber(key, text)).toBe(expected);
  });
});
