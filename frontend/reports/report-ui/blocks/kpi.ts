// Reading, comparing and formatting a KPI block's value.
export type KpiUnit = "number" | "currency" | "percent";

export interface KpiReading {
  value: number | string | null;
  previous: number | null;
  series: number[];
}

export interface KpiChange {
  difference: number;
  percent: number;
  direction: "flat" | "up" | "down";
  good: boolean;
}

export interface KpiFormat {
  unit?: KpiUnit;
  currency?: string;
  decimals?: number;
  compactFrom?: number;
  prefix?: string;
  suffix?: string;
}

export const SPARKLINE_POINTS = 24;
export const DEFAULT_COMPACT_FROM = 10_000;
export const NO_VALUE = "—";

function asNumber(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string" && value.trim() !== "") {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

export function readKpiResult(rows: readonly (readonly unknown[])[] | undefined): KpiReading {
  if (!rows || rows.length === 0) return { value: null, previous: null, series: [] };
  if (rows.length === 1) {
    const row = rows[0]!;
    const first = row[0];
    const number = asNumber(first);
    const value = number ?? (first === null || first === undefined ? null : String(first));
    const previous = row.length > 1 ? asNumber(row[1]) : null;
    return { value, previous, series: number === null ? [] : [number] };
  }
  const column = asNumber(rows[0]![0]) === null ? 1 : 0;
  const series = rows.map((row) => asNumber(row[column])).filter((n): n is number => n !== null);
  return {
    value: series.length > 0 ? series[series.length - 1]! : null,
    previous: series.length > 1 ? series[series.length - 2]! : null,
    series,
  };
}

export function kpiChange(value: KpiReading["value"], previous: number | null, riseIsBad = false): KpiChange | null {
  if (typeof value !== "number" || previous === null || !Number.isFinite(previous)) return null;
  const difference = value - previous;
  const percent = previous === 0 ? 0 : (difference / Math.abs(previous)) * 100;
  const direction = difference === 0 ? "flat" : difference > 0 ? "up" : "down";
  const good = direction === "flat" || (direction === "up" ? !riseIsBad : riseIsBad);
  return { difference, percent, direction, good };
}

export function formatKpiValue(value: KpiReading["value"], format: KpiFormat = {}, locale?: string): string {
  if (value === null) return NO_VALUE;
  if (typeof value === "string") return value;
  const compact = Math.abs(value) >= (format.compactFrom ?? DEFAULT_COMPACT_FROM);
  const decimals = format.decimals;
  const maximumFractionDigits =
    decimals ?? (compact ? 1 : Math.abs(value) < 10 && !Number.isInteger(value) ? 2 : 0);
  const options: Intl.NumberFormatOptions = {
    maximumFractionDigits,
    minimumFractionDigits: decimals ?? 0,
    ...(compact ? { notation: "compact" } : {}),
  };
  let text: string;
  try {
    if (format.unit === "currency") {
      text = new Intl.NumberFormat(locale, {
        ...options,
        style: "currency",
        currency: format.currency || "USD",
        currencyDisplay: "narrowSymbol",
      }).format(value);
    } else {
      text = new Intl.NumberFormat(locale, options).format(value) + (format.unit === "percent" ? "%" : "");
    }
  } catch {
    text = String(value);
  }
  return `${format.prefix ?? ""}${text}${format.suffix ?? ""}`;
}

const PERCENT_NAME = /(^|_)(pct|percent|percentage|rate|ratio|share|margin)($|_)/;
const CURRENCY_WORDS = ["revenue", "amount", "price", "cost", "sales", "spend", "value", "gmv", "arpu", "aov", "basket", "total_paid", "balance"];

export function guessKpiUnit(columnName: string | undefined): KpiUnit {
  const name = (columnName ?? "").toLowerCase();
  if (PERCENT_NAME.test(name) || name.includes("_pct") || name.includes("pct_") || name.includes("percent")) return "percent";
  if (CURRENCY_WORDS.some((word) => name.includes(word))) return "currency";
  return "number";
}

/** The change badge's text: an arrow, the signed percent to one decimal, and "%". */
export function changeBadgeText(change: KpiChange, locale?: string): string {
  const arrow = change.direction === "up" ? "↑" : change.direction === "down" ? "↓" : "→";
  const rounded = Math.round(change.percent * 10) / 10;
  const number = new Intl.NumberFormat(locale, { maximumFractionDigits: 1 }).format(rounded);
  return `${arrow} ${rounded > 0 ? "+" : ""}${number}%`;
}

/** The sparkline's points over the last 24 values, in a box of width × height. */
export function sparklinePoints(series: readonly number[], width: number, height: number): { x: number; y: number }[] {
  const points = series.slice(-SPARKLINE_POINTS);
  if (points.length < 2) return [];
  const min = Math.min(...points);
  const max = Math.max(...points);
  const step = width / (points.length - 1);
  return points.map((value, index) => ({
    x: index * step,
    y: max === min ? height / 2 : height - ((value - min) / (max - min)) * height,
  }));
}
