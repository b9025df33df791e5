import { describe, expect, it } from "vitest";
import { CHART_COLORS, chartColors, compactTick, shapeChartData } from "./chartData.ts";

describe("chart shaping", () => {
  it("folds pie slices beyond seven into one slice of their sum", () => {
    const data = Array.from({ length: 10 }, (_, i) => [`s${i}`, i + 1]);
    const shaped = shapeChartData("pie", { columns: ["name", "count"], data }, "light");
    expect(shaped.labels).toEqual(["s0", "s1", "s2", "s3", "s4", "s5", "s6", "Other (3)"]);
    expect(shaped.datasets).toHaveLength(1);
    expect(shaped.datasets[0]).toMatchObject({ label: "count", data: [1, 2, 3, 4, 5, 6, 7, 27], borderColor: "#ffffff", borderWidth: 2 });
    expect(shaped.datasets[0]!.backgroundColor).toEqual([...CHART_COLORS]);
  });

  it("keeps eight bar series and sums the rest per row into one in the other colour", () => {
    const columns = ["month", ...Array.from({ length: 10 }, (_, i) => `c${i}`)];
    const data = [["Jan", ...Array.from({ length: 10 }, (_, i) => i)], ["Feb", ...Array.from({ length: 10 }, () => "x")]];
    const shaped = shapeChartData("bar", { columns, data }, "dark");
    expect(shaped.datasets.map((d) => d.label)).toEqual(["c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "Other (2)"]);
    expect(shaped.datasets[8]).toMatchObject({ data: [17, 0], backgroundColor: "#9a9a94" });
    expect(shaped.datasets[0]).toMatchObject({ backgroundColor: "#3987e5", maxBarThickness: 24, borderWidth: 0 });
  });

  it("reads unreadable pie values as 0 and names an unnamed value column", () => {
    const shaped = shapeChartData("doughnut", { columns: ["a"], data: [["x", "?"], [null, "2"]] }, "light");
    expect(shaped.labels).toEqual(["x", "null"]);
    expect(shaped.datasets[0]).toMatchObject({ label: "Value", data: [0, 2] });
  });

  it("gives colours beyond the palette the other colour", () => {
    expect(chartColors(false, 10).slice(7)).toEqual(["#e34948", "#8c8c88", "#8c8c88"]);
  });

  it.each([
    [999, "999"],
    [1000, "1K"],
    [1500, "1.5K"],
    [2_000_000, "2M"],
    [3_250_000_000, "3.3B"],
  ])("ticks %d as %s", (value, text) => {
    expect(compactTick(value)).toBe(text);
  });
});
