import { describe, expect, it } from "vitest";
import { changeBadgeText, formatKpiValue, guessKpiUnit, kpiChange, readKpiResult, sparklinePoints } from "./kpi.ts";

const EN = "en-US";

describe("KPI reading and change", () => {
  it("reads a value and its comparison from one row", () => {
    const reading = readKpiResult([[1200, 1000]]);
    expect(reading).toMatchObject({ value: 1200, previous: 1000 });
    expect(formatKpiValue(reading.value, {}, EN)).toBe("1,200");
    const change = kpiChange(reading.value, reading.previous)!;
    expect(change).toMatchObject({ direction: "up", good: true, percent: 20 });
    expect(changeBadgeText(change, EN)).toBe("↑ +20%");
    expect(kpiChange(reading.value, reading.previous, true)!.good).toBe(false);
  });

  it.each([
    ["no rows", [], { value: null, previous: null }],
    ["a text value", [["n/a"]], { value: "n/a", previous: null }],
    ["null stays empty", [[null]], { value: null, previous: null }],
    ["numeric text", [["42", "40"]], { value: 42, previous: 40 }],
    ["period rows, label first", [["Jan", 5], ["Feb", "x"], ["Mar", 9]], { value: 9, previous: 5, series: [5, 9] }],
    ["numbers first", [[3], [4]], { value: 4, previous: 3, series: [3, 4] }],
  ])("%s", (_name, rows, expected) => {
    expect(readKpiResult(rows as unknown[][])).toMatchObject(expected);
  });

  it.each([
    [90, 100, false, "down", false, "↓ -10%"],
    [90, 100, true, "down", true, "↓ -10%"],
    [5, 5, true, "flat", true, "→ 0%"],
    [5, 0, false, "up", true, "↑ 0%"],
    [1, 3, false, "down", false, "↓ -66.7%"],
  ] as const)("%d against %d (rise bad %s)", (value, previous, riseIsBad, direction, good, badge) => {
    const change = kpiChange(value, previous, riseIsBad)!;
    expect(change).toMatchObject({ direction, good });
    expect(changeBadgeText(change, EN)).toBe(badge);
  });

  it("has no change without a numeric value and a finite previous one", () => {
    expect(kpiChange("n/a", 3)).toBeNull();
    expect(kpiChange(3, null)).toBeNull();
  });
});

describe("formatKpiValue (en-US)", () => {
  it.each([
    [null, {}, "—"],
    ["ready", {}, "ready"],
    [1234.5, {}, "1,235"],
    [3.14159, {}, "3.14"],
    [12345, {}, "12.3K"],
    [2_500_000, { unit: "currency" }, "$2.5M"],
    [1234.5, { unit: "currency", currency: "EUR" }, "€1,235"],
    [12.5, { unit: "percent", decimals: 1 }, "12.5%"],
    [7, { decimals: 2 }, "7.00"],
    [5, { prefix: "~", suffix: " users" }, "~5 users"],
    [5, { unit: "currency", currency: "NOPE!" }, "5"],
  ] as const)("%s with %j → %s", (value, format, text) => {
    expect(formatKpiValue(value, format, EN)).toBe(text);
  });

  it.each([
    ["conversion_rate", "percent"],
    ["pct_done", "percent"],
    ["share", "percent"],
    ["percentile", "percent"],
    ["operator", "number"],
    ["total_revenue", "currency"],
    ["avg_price", "currency"],
    ["total", "number"],
    [undefined, "number"],
  ] as const)("guesses %s as %s", (name, unit) => {
    expect(guessKpiUnit(name)).toBe(unit);
  });
});

describe("sparklinePoints", () => {
  it("draws only the last 24 of 30 points, scaled between their minimum and maximum", () => {
    const series = Array.from({ length: 30 }, (_, i) => i);
    const points = sparklinePoints(series, 230, 40);
    expect(points).toHaveLength(24);
    expect(points[0]).toEqual({ x: 0, y: 40 });
    expect(points[23]).toEqual({ x: 230, y: 0 });
  });

  it("puts equal points at the middle and needs two points", () => {
    expect(sparklinePoints([3, 3], 10, 40).map((p) => p.y)).toEqual([20, 20]);
    expect(sparklinePoints([3], 10, 40)).toEqual([]);
  });
});
