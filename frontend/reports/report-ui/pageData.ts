// Reads the page's JSON data block (<script type="application/json" id="report-page">).
export interface ReportPageData {
  app: string;
  page: string;
}

export function parseReportPageData(text: string | null | undefined): ReportPageData | null {
  if (!text) {
    return null;
  }
  try {
    const value: unknown = JSON.parse(text);
    if (
      typeof value === "object" &&
      value !== null &&
      typeof (value as Record<string, unknown>).app === "string" &&
      typeof (value as Record<string, unknown>).page === "string"
    ) {
      const record = value as Record<string, string>;
      return { app: record.app ?? "", page: record.page ?? "" };
    }
  } catch {
    return null;
  }
  return null;
}
