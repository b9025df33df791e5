import { useState, type ReactNode } from "react";
import type { FullQueryFunction } from "../blocks/BlockRenderer.tsx";
import { ReportBuilder, type BlockSourceActions } from "../builder/ReportBuilder.tsx";
import type { SuggestionFunction } from "../builder/suggestionSource.ts";
import type { ReportDetails } from "../builder/ReportPageFrame.tsx";
import type { SavePayload } from "../builder/saveValidation.tsx";
import type { AttachedDataSource, ReportBlock, ReportDocument } from "../layout/reportDocument.ts";
import { REPORT_AUTH_KEYS } from "../reportAuthConfig.ts";
import { ReportViewer } from "../viewer/ReportViewer.tsx";
import { DASHBOARD_TEXTS, ReportDashboard, isViewOnly, type ReportDashboardProps, type ReportListEntry } from "./ReportDashboard.tsx";

export type ReportMode = "builder" | "viewer";

export const MANAGER_TEXTS = {
  tryAgain: "Try again",
  backToReports: "Back to reports",
  opening: "Opening report",
  openingText: "Opening report…",
  home: "Home",
  homeTitle: "Go back to home",
  editor: "Editor",
  preview: "Preview",
  untitled: "Untitled Report",
} as const;

export interface ReportManagerProps extends Omit<ReportDashboardProps, "onOpen" | "selectedReportId"> {
  selectedReport: ReportListEntry | null;
  reportData: ReportDocument | null;
  reportError?: string | null;
  onSelectReport: (report: ReportListEntry, fromList: boolean) => void;
  onBackToList: () => void;
  mode?: ReportMode;
  onModeChange?: (mode: ReportMode) => void;
  query: FullQueryFunction;
  onSave?: (payload: SavePayload) => Promise<unknown> | unknown;
  onDetailsChange?: (details: ReportDetails) => Promise<unknown> | unknown;
  /** Beside the open report in the editor, such as the data sources panel. */
  panel?: ReactNode;
  blockSourceActions?: BlockSourceActions | undefined;
  /** The builder's "AI Suggestions" source; without it the overlay is not offered. */
  suggest?: SuggestionFunction | undefined;
}

function salesChannel(): string {
  try {
    for (const part of document.cookie.split(";")) {
      const [key, ...rest] = part.trim().split("=");
      if (key === REPORT_AUTH_KEYS.channel) return decodeURIComponent(rest.join("="));
    }
  } catch {
    // no cookies on this origin
  }
  return "";
}

/** The schema the open report offers its blocks: its own, else its primary (or first) attachment's. */
export function reportSchema(data: ReportDocument): { name: string; type: string }[] | undefined {
  const own = data.dataframe_schema?.columns;
  if (Array.isArray(own)) return own;
  const sources: AttachedDataSource[] = Array.isArray(data.data_sources) ? data.data_sources : [];
  const source = sources.find((s) => s.is_primary) ?? sources[0];
  const columns = source?.dataframe_schema?.columns;
  return Array.isArray(columns) ? columns : undefined;
}

/** The workspace's main view: the list, or the selected report in the editor or the preview. */
export function ReportManager(props: ReportManagerProps) {
  const { selectedReport, reportData, reportError, onSelectReport, onBackToList, query } = props;
  const [ownMode, setOwnMode] = useState<ReportMode>("builder");
  const chosenMode = props.mode ?? ownMode;
  const setMode = (next: ReportMode) => {
    setOwnMode(next);
    props.onModeChange?.(next);
  };
  // a report shared to view opens in the preview only: there is nothing the user may change
  const viewOnly = isViewOnly(selectedReport);
  const mode = viewOnly ? "viewer" : chosenMode;
  const fullWidth = salesChannel() === "desktop";

  let body: ReactNode;
  if (!selectedReport) {
    body = <ReportDashboard {...props} selectedReportId={null} onOpen={onSelectReport} />;
  } else if (!reportData) {
    body = reportError ? (
      <div className="rm-open-error">
        <p role="alert">{reportError}</p>
        <button type="button" onClick={() => onSelectReport(selectedReport, false)}>{MANAGER_TEXTS.tryAgain}</button>
        <button type="button" onClick={onBackToList}>{MANAGER_TEXTS.backToReports}</button>
      </div>
    ) : (
      <div className="rm-opening" role="status" aria-label={MANAGER_TEXTS.opening} aria-busy="true">
        {MANAGER_TEXTS.openingText}
      </div>
    );
  } else {
    const reportId = reportData.id ?? reportData._id ?? selectedReport._id;
    const title = selectedReport.name?.trim() ? selectedReport.name : MANAGER_TEXTS.untitled;
    const description = selectedReport.description || reportData.description;
    const blocks: ReportBlock[] = Array.isArray(reportData.visualizations) ? reportData.visualizations : [];
    const attachments = Array.isArray(reportData.data_sources) ? reportData.data_sources : [];
    const schema = reportSchema(reportData);
    body = (
      <>
        <div className="rm-bar">
          <button type="button" title={MANAGER_TEXTS.homeTitle} onClick={onBackToList}>{MANAGER_TEXTS.home}</button>
          <div role="tablist">
            {viewOnly ? null : (
              <button type="button" role="tab" aria-selected={mode === "builder"} onClick={() => setMode("builder")}>{MANAGER_TEXTS.editor}</button>
            )}
            <button type="button" role="tab" aria-selected={mode === "viewer"} onClick={() => setMode("viewer")}>{MANAGER_TEXTS.preview}</button>
          </div>
          {viewOnly ? <span className="rm-pill">{DASHBOARD_TEXTS.viewOnly}</span> : null}
        </div>
        {mode === "builder" ? (
          <div className="rm-editor">
            <ReportBuilder
              reportId={reportId}
              title={title}
              {...(description !== undefined ? { description } : {})}
              blocks={blocks}
              layout={reportData.canvas_layout}
              query={query}
              attachments={attachments}
              schema={schema ?? []}
              {...(props.onSave ? { onSave: props.onSave } : {})}
              {...(props.onDetailsChange ? { onDetailsChange: props.onDetailsChange } : {})}
              showSaveButton
              blockSourceActions={props.blockSourceActions}
              suggest={props.suggest}
            />
            {props.panel}
          </div>
        ) : (
          <ReportViewer
            reportId={reportId}
            title={title}
            description={description}
            schema={schema}
            blocks={blocks}
            layout={reportData.canvas_layout}
            query={query}
            attachments={attachments}
            gridCanvas
            freePlacement={false}
          />
        )}
      </>
    );
  }
  return <div className={fullWidth ? "rm-manager rm-manager--full" : "rm-manager"}>{body}</div>;
}
