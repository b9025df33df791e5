// A ready data source and the reports it can join: the caller's report list,
// a new report for it, and the attachment as the report's primary source.
import { cloudApi, CLOUD_ENDPOINTS } from "../cloud/client.ts";
import { unwrap } from "./dataSourceService.ts";

export const REPORT_ATTACHMENT_TEXTS = {
  loadFailed: "Failed to load reports",
  createFailed: "Create failed",
  attachFailed: "Request failed",
} as const;

export interface ReportChoice {
  _id: string;
  name: string;
}

const reportPath = (id: string) => `${CLOUD_ENDPOINTS.REPORTS}/${encodeURIComponent(id)}`;

export async function listMyReports(): Promise<ReportChoice[]> {
  const data = await unwrap<{ reports?: { _id?: unknown; id?: unknown; name?: unknown }[] }>(
    cloudApi.get(`${CLOUD_ENDPOINTS.REPORTS}/my-reports?page=1&limit=100`),
    REPORT_ATTACHMENT_TEXTS.loadFailed,
  );
  return (data?.reports ?? []).map((report) => ({ _id: String(report._id ?? report.id ?? ""), name: String(report.name ?? "") }));
}

/** A new report owned by `uid`; resolves its id. */
export async function createReportMetadata(uid: string, name: string): Promise<string> {
  const data = await unwrap<{ id?: unknown } | null>(cloudApi.post(`${CLOUD_ENDPOINTS.REPORTS}/metadata`, { uid, name }), REPORT_ATTACHMENT_TEXTS.createFailed);
  if (typeof data?.id !== "string" || data.id === "") throw new Error(REPORT_ATTACHMENT_TEXTS.createFailed);
  return data.id;
}

/** Attaches the source as the report's primary; the service demotes an earlier primary. */
export async function attachAsPrimary(reportId: string, dataSourceId: string): Promise<void> {
  await unwrap<unknown>(cloudApi.post(`${reportPath(reportId)}/data-sources`, { data_source_id: dataSourceId, is_primary: true }), REPORT_ATTACHMENT_TEXTS.attachFailed);
}
