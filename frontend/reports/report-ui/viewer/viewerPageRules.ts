// The viewer page's reading of a stored report and of a failure to load one.
import type { AttachedDataSource, ReportBlock } from "../layout/reportDocument.ts";

export const VIEWER_PAGE_TEXTS = {
  pageTitle: "Tarnwick Report Viewer",
  heading: "Report Viewer",
  needsConfiguration: "API configuration required to view reports. Please configure your connection first.",
  configure: "Go to Configuration",
  loading: "Loading report...",
  errorTitle: "Error Loading Report",
  untitled: "Untitled Report",
  notFound: (id: string) => `Report "${id}" not found.`,
  denied: (id: string) => `Access denied to report "${id}".`,
  expired: "Your session has expired. Please refresh and try again.",
  failed: (message: string) => `Failed to load report: ${message}`,
} as const;

export interface ViewedReport {
  _id: string;
  name: string;
  description?: string | undefined;
  visualizations: ReportBlock[] | unknown;
  canvas_layout: unknown;
  dataframe_schema: { columns: unknown };
  data_sources: AttachedDataSource[];
}

const asText = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);

/** The report as the page keeps it, whatever names the reply used. */
export function viewedReport(reply: unknown, requestedId: string): ViewedReport {
  const body = (typeof reply === "object" && reply !== null ? reply : {}) as Record<string, unknown>;
  const data = (typeof body.data === "object" && body.data !== null ? body.data : body) as Record<string, unknown>;
  const schema = data.dataframe_schema;
  return {
    _id: asText(data._id) ?? asText(data.id) ?? requestedId,
    name: asText(data.name) ?? asText(data.title) ?? VIEWER_PAGE_TEXTS.untitled,
    description: asText(data.description),
    visualizations: data.visualizations,
    canvas_layout: data.canvas_layout,
    dataframe_schema: typeof schema === "object" && schema !== null ? (schema as { columns: unknown }) : { columns: [] },
    data_sources: Array.isArray(data.data_sources) ? (data.data_sources as AttachedDataSource[]) : [],
  };
}

/** The text for a failed load: by the reply's status, and only without one by what the message says. */
export function viewerLoadError(error: unknown, reportId: string): string {
  const status = (error as { status?: unknown } | null)?.status;
  const message = error instanceof Error ? error.message : String(error);
  const code = typeof status === "number" ? status : [404, 403, 401].find((c) => message.includes(String(c)));
  if (code === 404) return VIEWER_PAGE_TEXTS.notFound(reportId);
  if (code === 403) return VIEWER_PAGE_TEXTS.denied(reportId);
  if (code === 401) return VIEWER_PAGE_TEXTS.expired;
  return VIEWER_PAGE_TEXTS.failed(message);
}
