import { useState } from "react";
import { ReportFrame } from "../../report-ui/ReportFrame";
import { ReportManager } from "../../report-ui/manager/ReportManager.tsx";
import { ReportsSkeleton } from "../../report-ui/manager/ReportsSkeleton.tsx";
import { useReportAuthConfig } from "../../report-ui/useReportAuthConfig.ts";
import { isFramed, postToParent } from "../../report-ui/trustedParents.ts";
import { DiscardChangesDialog } from "../../report-ui/workspace/DiscardChangesDialog.tsx";
import { StandaloneCreateReportDialog } from "../../report-ui/workspace/StandaloneCreateReportDialog.tsx";
import { useReportWorkspace } from "../../report-ui/workspace/useReportWorkspace.ts";
import { runtimeBadgeLabel } from "../../report-ui/workspace/workspaceModel.ts";
import "../../report-ui/workspace/workspace.css";

export const REPORTS_HOME_TEXTS = {
  heading: "Tarnwick Reports",
  notReady: "Reports isn’t ready yet",
  tryAgainHint: "We couldn’t open Reports right now. Please try again.",
  tryAgain: "Try again",
  openFromApp: "Open Reports from Tarnwick to continue.",
} as const;

function CredentialGate() {
  return (
    <div role="status">
      <h2>{REPORTS_HOME_TEXTS.notReady}</h2>
      {isFramed() ? (
        <>
          <p>{REPORTS_HOME_TEXTS.tryAgainHint}</p>
          <button type="button" onClick={() => postToParent({ type: "tarnwick:report-auth-request" })}>
            {REPORTS_HOME_TEXTS.tryAgain}
          </button>
        </>
      ) : (
        <p>{REPORTS_HOME_TEXTS.openFromApp}</p>
      )}
    </div>
  );
}

function RuntimeBadge({ channel }: { channel: string | null }) {
  const label = runtimeBadgeLabel(channel);
  if (!label) return null;
  return (
    <span className="report-runtime-badge" data-testid="runtime-badge" data-runtime={channel} title={`Report Builder runtime channel: ${channel}`}>
      {label}
    </span>
  );
}

/** The report workspace: the list, the open report and everything it hosts. */
function Workspace() {
  const ws = useReportWorkspace(true);
  const [creating, setCreating] = useState(false);
  return (
    <>
      <ReportManager
        reports={ws.reports}
        pagination={ws.pagination}
        loading={ws.listLoading}
        error={ws.selected ? null : ws.error}
        shareService={ws.modalShareService}
        onDismissError={ws.clearError}
        onRefresh={() => void ws.refreshReports()}
        onCreate={() => setCreating(true)}
        onDelete={(report) => ws.deleteReport(report._id)}
        onShare={ws.shareReport}
        onPageChange={(page) => void ws.changePage(page)}
        onPageSizeChange={(size) => void ws.changePageSize(size)}
        selectedReport={ws.selected}
        reportData={ws.reportData}
        reportError={ws.error}
        onSelectReport={(report, fromList) => void ws.openReport(report, fromList)}
        onBackToList={() => void ws.openReport(null)}
        mode={ws.mode}
        onModeChange={ws.setMode}
        query={(blockId, sql, dataSourceId, options) => ws.runQuery(blockId, sql, dataSourceId, options)}
        onSave={ws.saveReport}
        onDetailsChange={ws.saveReportDetails}
      />
      <DiscardChangesDialog question={ws.question} onAnswer={ws.answerQuestion} />
      <StandaloneCreateReportDialog open={creating} onClose={() => setCreating(false)} onCreate={ws.createReport} />
    </>
  );
}

export function RealBuilderApp() {
  const config = useReportAuthConfig();
  const channel = new URLSearchParams(location.search).get("sc") ?? config.salesChannel;
  let body;
  if (!config.hydrated) body = <ReportsSkeleton />;
  else if (!config.isConfigured) body = <CredentialGate />;
  else body = <Workspace />;
  return (
    <ReportFrame heading={REPORTS_HOME_TEXTS.heading}>
      {body}
      <RuntimeBadge channel={channel} />
    </ReportFrame>
  );
}
