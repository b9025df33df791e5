import type { Clock } from "./clock.js";
import { DATA_SOURCE_TEXTS, type DataSourceCaller } from "./data-sources.js";
import { ApiError, validationError } from "./envelope.js";
import type { CloudStore } from "./store.js";
import type { Body } from "./validation.js";

// Changes to one report's attached data sources. Each change names the attachment's
// `updated_at` (else `created_at`) as the client last saw it, so a change made meanwhile
// elsewhere is refused instead of overwritten.
export const ATTACHMENT_TEXTS = {
  notAttached: "Data source is not attached to this report",
  stale: "The data source attachment changed since it was loaded. Reload the report and try again.",
  expected: "expected_updated_at is required",
  change: "Send is_primary true or an alias",
  alias: "alias must be text or null",
} as const;

type Attachment = Body & { id?: unknown; alias?: unknown; is_primary?: unknown; updated_at?: unknown; created_at?: unknown };

const baseline = (attachment: Attachment): number => {
  const value = attachment.updated_at ?? attachment.created_at;
  return typeof value === "number" ? value : typeof value === "string" ? Date.parse(value) : NaN;
};

const asTime = (value: unknown): number => (typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? (/^\d+$/.test(value) ? Number(value) : Date.parse(value)) : NaN);

export class ReportAttachments {
  constructor(
    private readonly store: CloudStore,
    private readonly clock: Clock,
  ) {}

  private load(caller: DataSourceCaller, reportId: string, dataSourceId: string) {
    const report = this.store.reports.find(caller.orgId, caller.userId, reportId);
    if (!report) throw new ApiError(404, DATA_SOURCE_TEXTS.reportNotFound, "NOT_FOUND");
    const attached = (Array.isArray(report.document.data_sources) ? report.document.data_sources : []) as Attachment[];
    const index = attached.findIndex((entry) => entry?.id === dataSourceId);
    if (index < 0) throw new ApiError(404, ATTACHMENT_TEXTS.notAttached, "NOT_FOUND");
    return { report, attached, index };
  }

  /** {is_primary: true} or {alias: text | null}, each with the attachment's expected_updated_at. */
  update(caller: DataSourceCaller, reportId: string, dataSourceId: string, input: Body) {
    return this.store.atomically(() => {
      const { report, attached, index } = this.load(caller, reportId, dataSourceId);
      const current = attached[index]!;
      const expected = asTime(input.expected_updated_at);
      if (!Number.isFinite(expected)) throw validationError(ATTACHMENT_TEXTS.expected, "expected_updated_at");
      if (expected !== baseline(current)) throw new ApiError(409, ATTACHMENT_TEXTS.stale, "STALE_ATTACHMENT");
      const now = this.clock.iso();
      let next: Attachment[];
      if (input.is_primary === true) {
        next = attached.map((entry, i) => (i === index ? { ...entry, is_primary: true, updated_at: now } : entry.is_primary ? { ...entry, is_primary: false } : entry));
      } else if ("alias" in input) {
        if (input.alias !== null && typeof input.alias !== "string") throw validationError(ATTACHMENT_TEXTS.alias, "alias");
        const alias = typeof input.alias === "string" ? input.alias.trim() : "";
        if (alias && attached.some((entry, i) => i !== index && typeof entry.alias === "string" && entry.alias.toLowerCase() === alias.toLowerCase())) {
          throw new ApiError(409, DATA_SOURCE_TEXTS.aliasTaken, "ALIAS_COLLIDES", "alias");
        }
        const { alias: _dropped, ...rest } = current;
        next = attached.map((entry, i) => (i === index ? { ...rest, ...(alias ? { alias } : {}), updated_at: now } : entry));
      } else {
        throw validationError(ATTACHMENT_TEXTS.change);
      }
      this.store.reports.update({ ...report, document: { ...report.document, data_sources: next } });
      return { data_sources: next };
    });
  }

  /** Detaches a source; when it was the primary one, the first remaining source becomes primary. */
  detach(caller: DataSourceCaller, reportId: string, dataSourceId: string) {
    return this.store.atomically(() => {
      const { report, attached, index } = this.load(caller, reportId, dataSourceId);
      const wasPrimary = attached[index]!.is_primary === true;
      const next = attached.filter((_, i) => i !== index).map((entry, i) => (wasPrimary && i === 0 ? { ...entry, is_primary: true } : entry));
      this.store.reports.update({ ...report, document: { ...report.document, data_sources: next } });
      return { data_sources: next };
    });
  }
}
