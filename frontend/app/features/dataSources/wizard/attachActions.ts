// What the attach prompt does once the user chooses: a new report with the
// source as its primary, opened in the report app, or an existing report.
import { cloudSession, getStoredUser } from "../../../shared/localBackend/cloudSession.ts";
import { isDesktopApp } from "../../../shared/native/index.ts";
import { attachAsPrimary, createReportMetadata } from "../../../shared/dataSources/reportAttachment.ts";
import { buildReportAuthUrl } from "../../../shared/reports/reportLinks.ts";
import { currentPath, navigate } from "../../../shared/routing/router.ts";
import { openBrowserTab } from "../../../shared/site/openExternal.ts";
import { openReportsTab, reportAddressOptions } from "../../../state/workspaceTools.ts";

export const MISSING_USER_IDENTITY = "Missing user identity for report create";
const WORKSPACE_PATH = "/dashboard";

function storedUserId(): string {
  const id = getStoredUser()?.id;
  if (typeof id === "string") return id;
  return typeof id === "number" ? String(id) : "";
}

/** Creates the report, attaches the source as its primary, and resolves the new report's id. */
export async function createReportWithSource(name: string, dataSourceId: string): Promise<string> {
  const uid = storedUserId();
  if (!uid) throw new Error(MISSING_USER_IDENTITY);
  const reportId = await createReportMetadata(uid, name);
  await attachAsPrimary(reportId, dataSourceId);
  return reportId;
}

/**
 * Opens the report app on the report: a Reports work tab in the desktop (the tab adds the token
 * when it loads), else a new browser tab whose address carries the session, as the web hand-off needs.
 */
export function openCreatedReport(reportId: string): void {
  if (isDesktopApp()) {
    openReportsTab({ reportId });
    // work tabs show only in the workspace; from another page the new tab would open unseen
    if (currentPath() !== WORKSPACE_PATH) navigate(WORKSPACE_PATH);
    return;
  }
  openBrowserTab(buildReportAuthUrl({ ...reportAddressOptions(reportId), token: cloudSession().getAccessToken(), sc: "web" }));
}
