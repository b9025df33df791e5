// What the Data Sources page does, apart from how it looks: bulk delete with
// its tally, the regenerate decision, relative times and the pagination text.
import { dataSourceService, isAttachedRefusal, type DataSourceRecord, type DataSourceService } from "../shared/dataSources/dataSourceService.ts";
import { isFinalStatus, type BackgroundTask } from "../state/taskProgressStore.ts";

export const PAGE_SIZE = 20;
export const SEARCH_DELAY_MS = 300;
export const RELOAD_AFTER_START_MS = 1000;

export interface BulkDeleteOutcome {
  deleted: string[];
  skipped: string[];
  failed: string[];
}

/** Deletes every id in parallel and sorts each outcome: deleted, skipped (attached) or failed. */
export async function deleteMany(ids: string[], service: DataSourceService = dataSourceService): Promise<BulkDeleteOutcome> {
  const settled = await Promise.allSettled(ids.map((id) => service.delete(id)));
  const outcome: BulkDeleteOutcome = { deleted: [], skipped: [], failed: [] };
  settled.forEach((result, index) => {
    const id = ids[index]!;
    if (result.status === "fulfilled") outcome.deleted.push(id);
    else if (isAttachedRefusal(result.reason)) outcome.skipped.push(id);
    else outcome.failed.push(id);
  });
  return outcome;
}

export function bulkDeleteTally({ deleted, skipped, failed }: BulkDeleteOutcome): string {
  const parts = [
    deleted.length ? `${deleted.length} deleted` : "",
    skipped.length ? `${skipped.length} skipped (attached to reports)` : "",
    failed.length ? `${failed.length} failed` : "",
  ].filter((part) => part !== "");
  return parts.length ? parts.join(" \u00b7 ") : "Nothing to delete";
}

export type RegenerateChoice = { kind: "replace-upload" } | { kind: "connection-unavailable" } | { kind: "wizard" };

/** Upload sources have no connection, so they take the upload road before the connection check. */
export function regenerateChoice(source: Pick<DataSourceRecord, "source_type" | "connection_id">, savedConnectionIds: readonly string[]): RegenerateChoice {
  if (source.source_type === "upload") return { kind: "replace-upload" };
  if (!source.connection_id || !savedConnectionIds.includes(source.connection_id)) return { kind: "connection-unavailable" };
  return { kind: "wizard" };
}

const UNITS: [Intl.RelativeTimeFormatUnit, number][] = [
  ["year", 365 * 24 * 3600],
  ["month", 30 * 24 * 3600],
  ["week", 7 * 24 * 3600],
  ["day", 24 * 3600],
  ["hour", 3600],
  ["minute", 60],
  ["second", 1],
];
const relative = new Intl.RelativeTimeFormat("en", { numeric: "always" });

/** "3 minutes ago" from seconds since the epoch; "never" when missing, "unknown" when it cannot be read. */
export function relativeTime(seconds: number | null | undefined, now = Date.now()): string {
  if (seconds === null || seconds === undefined) return "never";
  const ms = Number(seconds) * 1000;
  if (!Number.isFinite(ms) || Number.isNaN(new Date(ms).getTime())) return "unknown";
  const delta = Math.round((ms - now) / 1000);
  for (const [unit, size] of UNITS) {
    if (Math.abs(delta) >= size || unit === "second") return relative.format(Math.trunc(delta / size), unit);
  }
  return "unknown";
}

export function paginationText(page: number, size: number, rows: number, total: number): string {
  const first = rows === 0 ? 0 : (page - 1) * size + 1;
  const last = rows === 0 ? 0 : Math.min((page - 1) * size + rows, total);
  return `Showing ${first}\u2013${last} of ${total} data source${total === 1 ? "" : "s"}`;
}

const WATCHED_TASKS = ["data-source-generation", "data-source-upload"];

/** Ids of finished data-source tasks: the page reloads once when a new one appears here. */
export function finishedDataSourceTasks(tasks: Record<string, BackgroundTask>): string[] {
  return Object.values(tasks)
    .filter((task) => WATCHED_TASKS.includes(task.type) && isFinalStatus(task.status))
    .map((task) => task.id)
    .sort();
}
