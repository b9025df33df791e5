import { describe, expect, it } from "vitest";
import { formatShareDate } from "./shareDates.ts";

describe("formatShareDate", () => {
  it.each([
    [null, "N/A"],
    ["", "N/A"],
    ["not a date", "not a date"],
    ["2026-03-05T00:07:00", "Mar 5, 2026 12:07 AM"],
    ["2026-12-15T13:45:00", "Dec 15, 2026 1:45 PM"],
  ])("%j is %j", (value, expected) => expect(formatShareDate(value)).toBe(expected));
});
