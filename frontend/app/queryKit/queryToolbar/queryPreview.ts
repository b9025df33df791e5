// The one-line previews of a saved or recorded query in the load and history lists.
import type { StageRecord } from "./savedQueries/savedQueryService.ts";

export const PREVIEW_LIMIT = 150;

export const cut = (text: string, limit = PREVIEW_LIMIT) => (text.length > limit ? `${text.slice(0, limit)}...` : text);

const compact = (value: unknown) => {
  if (typeof value === "string") return value;
  return JSON.stringify(value) ?? "";
};

const isBlank = (value: unknown) =>
  value === undefined || value === null || (typeof value === "object" && Object.keys(value as object).length === 0);

export interface PreviewSource {
  filter?: unknown;
  projection?: unknown;
  sort?: unknown;
  stages?: StageRecord[];
  raw?: string;
}

export function previewLines(entry: PreviewSource): Array<[label: string, text: string]> {
  const lines: Array<[string, string]> = [];
  if (!isBlank(entry.filter)) lines.push(["Filter:", cut(compact(entry.filter))]);
  if (!isBlank(entry.projection)) lines.push(["Projection:", cut(compact(entry.projection))]);
  if (!isBlank(entry.sort)) lines.push(["Sort:", cut(compact(entry.sort))]);
  if (Array.isArray(entry.stages) && entry.stages.length > 0) {
    const firstTwo = entry.stages.slice(0, 2).map((stage) => `{${stage.operator}: ${stage.query}}`);
    lines.push([`Pipeline (${entry.stages.length} stages):`, cut(`[${firstTwo.join(", ")}]`)]);
  }
  if (typeof entry.raw === "string" && entry.raw !== "") lines.push(["Query:", cut(entry.raw)]);
  return lines;
}

const TIME_FORMAT = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit", hour12: true });

export function shortTime(text: unknown): string {
  const date = typeof text === "string" || typeof text === "number" ? new Date(text) : null;
  return date && !Number.isNaN(date.getTime()) ? TIME_FORMAT.format(date) : "Unknown";
}
