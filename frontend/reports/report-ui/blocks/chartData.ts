// The chart theme and the shaping of a query result into chart data sets.
import type { ReportTheme } from "../theme.ts";

export const CHART_SERIES_LIMIT = 8;
export const PIE_SLICE_LIMIT = 8;

export const CHART_COLORS = ["#2a78d6", "#eb6834", "#1baf7a", "#eda100", "#e87ba4", "#008300", "#4a3aa7", "#e34948"] as const;
const DARK_SERIES = ["#3987e5", "#d95926", "#199e70", "#c98500", "#d55181", "#008300", "#9085e9", "#e66767"] as const;

export interface ChartTheme {
  other: string;
  background: string;
  grid: string;
  text: string;
  muted: string;
  tooltipBackground: string;
  tooltipBorder: string;
  border: string;
}

export const CHART_THEMES: Readonly<Record<ReportTheme, ChartTheme>> = {
  light: {
    other: "#8c8c88",
    background: "#ffffff",
    grid: "#e8edf2",
    text: "#4b5563",
    muted: "#6b7280",
    tooltipBackground: "#ffffff",
    tooltipBorder: "#e5e7eb",
    border: "#d1d5db",
  },
  dark: {
    other: "#9a9a94",
    background: "#1b2430",
    grid: "#2a3646",
    text: "#c9d1d9",
    muted: "#9aa4b2",
    tooltipBackground: "#222d3b",
    tooltipBorder: "#3a4757",
    border: "#4b5563",
  },
};

/** The first `count` series colours of the theme; an index beyond the palette takes the "other" colour. */
export function chartColors(dark: boolean, count: number = CHART_SERIES_LIMIT): string[] {
  const palette = dark ? DARK_SERIES : CHART_COLORS;
  const other = CHART_THEMES[dark ? "dark" : "light"].other;
  return Array.from({ length: count }, (_, i) => palette[i] ?? other);
}

export type ChartType = "bar" | "line" | "pie" | "doughnut";
export const CHART_TYPES: readonly ChartType[] = ["bar", "line", "pie", "doughnut"];

export interface ChartResult {
  columns: string[];
  data: unknown[][];
}

export interface ChartDataset {
  label: string;
  data: number[];
  backgroundColor: string | string[];
  borderColor: string | string[];
  borderWidth: number;
  [option: string]: unknown;
}

export interface ShapedChart {
  labels: string[];
  datasets: ChartDataset[];
}

function toNumber(value: unknown): number {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(number) ? number : 0;
}

function labelOf(value: unknown): string {
  if (value === null || value === undefined) return "null";
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}

export function shapeChartData(type: ChartType, result: ChartResult, theme: ReportTheme): ShapedChart {
  const dark = theme === "dark";
  const colours = CHART_THEMES[theme];
  let labels = result.data.map((row) => labelOf(row[0]));

  if (type === "pie" || type === "doughnut") {
    let values = result.data.map((row) => toNumber(row[1]));
    if (values.length > PIE_SLICE_LIMIT) {
      const kept = PIE_SLICE_LIMIT - 1;
      const rest = values.slice(kept);
      labels = [...labels.slice(0, kept), `Other (${rest.length})`];
      values = [...values.slice(0, kept), rest.reduce((sum, v) => sum + v, 0)];
    }
    return {
      labels,
      datasets: [
        {
          label: result.columns[1] ?? "Value",
          data: values,
          backgroundColor: chartColors(dark, values.length),
          borderColor: colours.background,
          borderWidth: 2,
        },
      ],
    };
  }

  const seriesColumns = result.columns.slice(1);
  const series = (index: number, label: string, data: number[], colour: string): ChartDataset => {
    const common = { label, data, backgroundColor: colour, borderColor: colour, pointBackgroundColor: colour, pointBorderColor: colours.background, pointBorderWidth: 2 };
    return type === "line"
      ? { ...common, borderWidth: 2, pointRadius: 4, pointHoverRadius: 6, fill: false, tension: 0, order: index }
      : { ...common, borderWidth: 0, borderRadius: { topLeft: 4, topRight: 4, bottomLeft: 0, bottomRight: 0 }, borderSkipped: "bottom", maxBarThickness: 24 };
  };
  const palette = chartColors(dark, CHART_SERIES_LIMIT);
  const datasets = seriesColumns.slice(0, CHART_SERIES_LIMIT).map((name, i) =>
    series(i, name || `Series ${i + 1}`, result.data.map((row) => toNumber(row[i + 1])), palette[i]!),
  );
  const extra = seriesColumns.length - CHART_SERIES_LIMIT;
  if (extra > 0) {
    const sums = result.data.map((row) =>
      row.slice(CHART_SERIES_LIMIT + 1, seriesColumns.length + 1).reduce<number>((sum, v) => sum + toNumber(v), 0),
    );
    datasets.push(series(CHART_SERIES_LIMIT, `Other (${extra})`, sums, colours.other));
  }
  return { labels, datasets };
}

/** Tick labels of the value axis: 1.2K, 3M, 4.5B (one decimal, dropped when whole). */
export function compactTick(value: number): string {
  const abs = Math.abs(value);
  const scaled = (divisor: number, suffix: string) => `${Number((value / divisor).toFixed(1))}${suffix}`;
  if (abs >= 1e9) return scaled(1e9, "B");
  if (abs >= 1e6) return scaled(1e6, "M");
  if (abs >= 1e3) return scaled(1e3, "K");
  return String(value);
}

export function showsLegend(type: ChartType, seriesCount: number): boolean {
  return type === "pie" || type === "doughnut" || seriesCount > 1;
}
