import { useState } from "react";
import { ReportFrame } from "../../report-ui/ReportFrame";
import { ReportManager } from "../../report-ui/manager/ReportManager.tsx";
import { ReportsSkeleton } from "../../report-ui/manager/ReportsSkeleton.tsx";
import { useReportAuthConfig } from "../../report-ui/useReportAuthConfig.ts";
import { isFramed, postToParent } from "../../report-ui/trustedParents.ts";
import { DiscardChangesDialog } from "../../report-ui/workspace/DiscardChangesDialog.tsx";
import { StandaloneCreateReportDialog } from "../../report-ui/workspace/StandaloneCreateReportDialog.tsx";
import { useReportWorkspace } from "../../report-ui/workspace/useReportWorkspace.ts";
import { WORKSPACE_TEXTS, runtimeBadgeLabel } from "../../report-ui/workspace/workspaceModel.ts";
import { useReportBuilderStore } from "../../report-ui/builder/reportBuilderStore.ts";
import { CrossSourceQueryEditor } from "../../report-ui/dataSources/CrossSourceQueryEditor.tsx";
import { DataSourceAttachmentPanel } from "../../report-ui/dataSources/DataSourceAttachmentPanel.tsx";
import { DataSourcePicker } from "../../report-ui/dataSources/DataSourcePicker.tsx";
import { LegacyConvertBanner } from "../../report-ui/dataSources/LegacyConvertBanner.tsx";
import { RefreshReportDataDialog } from "../../report-ui/dataSources/RefreshReportDataDialog.tsx";
import { useReportRefreshTask } from "../../report-ui/dataSources/useReportRefreshTask.ts";
import { getReportPages } from "../../report-ui/layout/canvasLayout.ts";
import { LEGACY_REVISION_KEY } from "../../report-ui/layout/reportDocument.ts";
import { reportsApi } from "../../report-ui/reportsApi.ts";
import { cloudSuggestions } from "../../report-ui/builder/suggestionSource.ts";
import "../../report-ui/workspace/workspace.css";

const suggestFromCloud = cloudSuggestions(reportsApi);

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

export const WORKSPACE_PAGE_TEXTS = {
  refreshData: "Refresh Data",
  crossSource: "Query across sources",
} as const;

/** The data-source actions beside an open report in the editor. */
function ReportTools({ ws, onCrossSource }: { ws: ReturnType<typeof useReportWorkspace>; onCrossSource: () => void }) {
  const pages = useReportBuilderStore((s) => getReportPages(s.canvasLayout).length);
  const reportId = ws.openReportId;
  if (!reportId || !ws.reportData || ws.mode !== "builder") return null;
  const attachments = ws.reportData.data_sources ?? [];
  const aliased = attachments.filter((a) => a.id !== LEGACY_REVISION_KEY && a.alias).length;
  const refreshable = ws.canRefreshData();
  return (
    <>
      {attachments[0]?.id === LEGACY_REVISION_KEY ? <LegacyConvertBanner reportId={reportId} onConverted={() => ws.reloadReport(reportId, { light: true })} /> : null}
      <div className="rw-toolbar">
        <button type="button" disabled={!refreshable} title={refreshable ? undefined : WORKSPACE_TEXTS.refreshUnavailable} onClick={() => void ws.openRefreshData()}>
          {WORKSPACE_PAGE_TEXTS.refreshData}
        </button>
        {pages > 0 && aliased >= 2 ? (
          <button type="button" onClick={onCrossSource}>
            {WORKSPACE_PAGE_TEXTS.crossSource}
          </button>
        ) : null}
      </div>
    </>
  );
}

/** The report workspace: the list, the open report and everything it hosts. */
function Workspace() {
  const ws = useReportWorkspace(true);
  const [creating, setCreating] = useState(false);
  const [crossSource, setCrossSource] = useState(false);
  const refreshTask = useReportRefreshTask({
    getTaskStatus: (taskId) => reportsApi.getReportTaskStatus(taskId),
    onCompleted: (reportId) => ws.reloadReport(reportId, { light: true }),
    resetKey: ws.openReportId,
  });
  const openId = ws.openReportId;
  const attachments = ws.reportData?.data_sources ?? [];
  const panel =
    openId && ws.reportData ? (
      <DataSourceAttachmentPanel
        reportId={openId}
        attachments={attachments}
        onChanged={() => ws.reloadReport(openId, { light: true })}
        onRefresh={(attachment) => ws.retryDataSource(attachment.id)}
      />
    ) : null;
  return (
    <>
      <ReportTools ws={ws} onCrossSource={() => setCrossSource(true)} />
      <ReportManager
        reports={ws.reports}
        sharedReports={ws.sharedReports}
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
        panel={panel}
        suggest={suggestFromCloud}
        blockSourceActions={{ onSwitchDataSource: ws.switchBlockDataSource, onRetryDataSource: ws.retryDataSource, onReattach: ws.reattachDataSource }}
      />
      <DiscardChangesDialog question={ws.question} onAnswer={ws.answerQuestion} />
      <StandaloneCreateReportDialog
        open={creating}
        onClose={() => setCreating(false)}
        onCreate={ws.createReport}
        renderPicker={(onPick, onClose) => <DataSourcePicker open onlyReady onClose={onClose} onPick={(source) => onPick({ id: source.id, name: source.name })} />}
      />
      <DataSourcePicker
        open={ws.picker !== null}
        excludeIds={ws.picker?.excludedIds ?? []}
        onClose={ws.closePicker}
        onPick={(source, { setPrimary }) => ws.pickDataSource(source.id, setPrimary)}
      />
      {ws.refreshDialog && openId ? (
        <RefreshReportDataDialog
          report={ws.refreshDialog.report}
          targetDataSourceId={ws.refreshDialog.targetDataSourceId}
          onClose={ws.closeRefreshDialog}
          onStarted={(reply, dataSourceId) => refreshTask.onRefreshStarted(reply, openId, dataSourceId)}
        />
      ) : null}
      {crossSource && openId ? (
        <CrossSourceQueryEditor
          reportId={openId}
          attachments={attachments}
          onClose={() => setCrossSource(false)}
          onSave={(query) => void ws.addCrossSourceTable(query)}
        />
      ) : null}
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
