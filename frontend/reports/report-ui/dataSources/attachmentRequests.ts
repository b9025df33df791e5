// The requests of the report's data-source tools, through the reports client's `request`.
// A reply with `success` false fails with its `error`, else "Request failed".
import type { AttachedDataSource } from "../layout/reportDocument.ts";
import { reportsApi, type ReportsApiService } from "../reportsApi.ts";
import { aliasToSend, AppError, attachmentBaseline } from "./dataSourceRules.ts";

export const REQUEST_FAILED = "Request failed";
export const BASELINE_MISSING = "Unable to resolve attachment baseline — refresh and retry.";

type Reply = Record<string, unknown>;
export type ReportsRequester = Pick<ReportsApiService, "request">;

export function unwrap(reply: Reply): Reply {
  if (reply.success === false) throw new AppError(typeof reply.error === "string" && reply.error ? reply.error : REQUEST_FAILED, reply.details);
  return reply;
}

const reportPath = (reportId: string, rest = "") => `/reports/${encodeURIComponent(reportId)}${rest}`;
const attachmentPath = (reportId: string, dataSourceId: string) => reportPath(reportId, `/data-sources/${encodeURIComponent(dataSourceId)}`);
const json = (method: string, body: unknown): RequestInit => ({ method, body: JSON.stringify(body) });

export interface PickerSource {
  id: string;
  name: string;
  description?: string;
  status?: string;
  source_type?: string;
  collection_name?: string;
  last_error?: string | null;
}

export class AttachmentRequests {
  constructor(private readonly api: ReportsRequester = reportsApi) {}

  private async send(path: string, init?: RequestInit): Promise<Reply> {
    return unwrap(await this.api.request<Reply>(path, init));
  }

  attach(reportId: string, dataSourceId: string, isPrimary: boolean) {
    return this.send(reportPath(reportId, "/data-sources"), json("POST", { data_source_id: dataSourceId, is_primary: isPrimary }));
  }

  async setPrimary(reportId: string, attachment: AttachedDataSource) {
    const expected = await this.baseline(reportId, attachment);
    return this.send(attachmentPath(reportId, attachment.id), json("PATCH", { is_primary: true, expected_updated_at: expected }));
  }

  async renameAlias(reportId: string, attachment: AttachedDataSource, input: string) {
    const expected = await this.baseline(reportId, attachment);
    return this.send(attachmentPath(reportId, attachment.id), json("PATCH", { alias: aliasToSend(input), expected_updated_at: expected }));
  }

  detach(reportId: string, dataSourceId: string) {
    return this.send(attachmentPath(reportId, dataSourceId), { method: "DELETE" });
  }

  async listSources(): Promise<PickerSource[]> {
    const reply = await this.send("/data-sources?limit=100");
    const sources = (reply.data as { data_sources?: unknown } | undefined)?.data_sources;
    return Array.isArray(sources) ? (sources as PickerSource[]) : [];
  }

  /** The attachment's own baseline, else the one of a fresh read of the report. */
  async baseline(reportId: string, attachment: AttachedDataSource): Promise<number> {
    const own = attachmentBaseline(attachment);
    if (own !== null) return own;
    const data = (await this.send(reportPath(reportId))).data as { data_sources?: unknown; report?: { data_sources?: unknown } } | undefined;
    const list = Array.isArray(data?.data_sources) ? data.data_sources : Array.isArray(data?.report?.data_sources) ? data.report.data_sources : [];
    const fresh = attachmentBaseline((list as AttachedDataSource[]).find((entry) => entry?.id === attachment.id));
    if (fresh === null) throw new AppError(BASELINE_MISSING);
    return fresh;
  }
}

export const attachmentRequests = new AttachmentRequests();

/** The message of a failure, else the action's own fallback. */
export function failureMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}
