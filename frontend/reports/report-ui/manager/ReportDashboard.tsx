import { useState } from "react";
import type { ShareCalls, ShareRequest } from "../shareService.ts";
import { ShareModal } from "../sharing/ShareModal.tsx";
import { Pagination, type ListPagination } from "./Pagination.tsx";
import { ReportsSkeleton } from "./ReportsSkeleton.tsx";
import "./manager.css";
import { TrashIcon } from "../../../app/shared/ui/ActionIcons.tsx";
import { ShareIcon, CloseIcon } from "../../../app/shared/ui/icons.tsx";

export interface ReportListEntry {
  _id: string;
  name?: string;
  description?: string;
  visualizations?: unknown[];
  data_sources_count?: number;
  has_legacy_source?: boolean;
  /** Set on a report that someone else shared with the user: who did. */
  shared_by?: string;
  /** The rights a share gives; absent on the user's own reports. */
  permission?: "view" | "edit";
}

/** Whether the user may only look at the report, never change it. */
export const isViewOnly = (report: ReportListEntry | null | undefined) => report?.permission === "view";

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const DASHBOARD_TEXTS = {
  title: "My Reports",
  subtitle: "Open a report to view or edit it.",
  refresh: "Refresh",
  loading: "Loading…",
  create: "Create Report",
  error: "Error",
  dismiss: "Dismiss",
  list: "Reports",
  emptyTitle: "No reports yet",
  emptyText: "Create your first report from a blank canvas — attach a data source now or later.",
  emptyCreate: "Create your first report",
  untitled: "Untitled Report",
  open: (name: string) => `Open ${name}`,
  blocks: (n: number) => plural(n, "block", "blocks"),
  dataSources: (n: number) => plural(n, "data source", "data sources"),
  legacy: "Legacy",
  id: (id: string) => `ID ${id}`,
  idTitle: (id: string) => `Report ID: ${id}`,
  share: (name: string) => `Share ${name}`,
  shareTitle: "Share report",
  delete: (name: string) => `Delete ${name}`,
  deleteTitle: "Delete report",
  confirmTitle: "Delete Report",
  confirmText: (name: string) =>
    `Are you sure you want to delete "${name}"? This action cannot be undone. All data associated with this report will be permanently removed.`,
  confirmDelete: "Delete",
  deleting: "Deleting...",
  cancel: "Cancel",
  sharedTitle: "Shared with me",
  sharedList: "Reports shared with me",
  sharedBy: (name: string) => (name ? `Shared by ${name}` : "Shared with you"),
  viewOnly: "View only",
  canEdit: "Can edit",
} as const;

export interface ReportDashboardProps {
  reports: readonly ReportListEntry[];
  /** Reports that others shared with the user; listed apart, without share and delete. */
  sharedReports?: readonly ReportListEntry[];
  pagination?: ListPagination | null;
  loading?: boolean;
  error?: string | null;
  selectedReportId?: string | null;
  shareService?: ShareCalls;
  onDismissError?: () => void;
  onRefresh?: () => void;
  onCreate?: () => void;
  onOpen: (report: ReportListEntry, fromList: boolean) => void;
  onDelete?: (report: ReportListEntry) => Promise<unknown> | unknown;
  onShare?: (reportId: string, request: ShareRequest) => Promise<unknown> | unknown;
  onPageChange?: (page: number) => void;
  onPageSizeChange?: (size: number) => void;
}

export function ReportDashboard(props: ReportDashboardProps) {
  const { reports, pagination, loading = false, error, selectedReportId, shareService } = props;
  const [sharing, setSharing] = useState<ReportListEntry | null>(null);
  const [deleting, setDeleting] = useState<{ report: ReportListEntry; running: boolean } | null>(null);
  const count = Math.max(pagination?.totalItems ?? 0, reports.length);
  const firstLoad = loading && reports.length === 0;

  const confirmDelete = async () => {
    if (!deleting || deleting.running) return;
    setDeleting({ ...deleting, running: true });
    try {
      await props.onDelete?.(deleting.report);
    } finally {
      setDeleting(null);
    }
  };

  return (
    <section className="rm-dashboard">
      <header className="rm-dashboard__header">
        <div>
          <h2>
            {DASHBOARD_TEXTS.title}{" "}
            {firstLoad ? <span className="rm-pulse" aria-hidden="true" /> : <span className="rm-count" data-testid="reports-count">{count}</span>}
          </h2>
          <p>{DASHBOARD_TEXTS.subtitle}</p>
        </div>
        <div className="rm-dashboard__actions">
          <button type="button" disabled={loading} onClick={() => props.onRefresh?.()}>{loading ? DASHBOARD_TEXTS.loading : DASHBOARD_TEXTS.refresh}</button>
          <button type="button" data-testid="dashboard-create-report" onClick={() => props.onCreate?.()}>{DASHBOARD_TEXTS.create}</button>
        </div>
      </header>
      {error && (
        <div role="alert" className="rm-error">
          <strong>{DASHBOARD_TEXTS.error}</strong>
          <p>{error}</p>
          <button type="button" aria-label={DASHBOARD_TEXTS.dismiss} onClick={() => props.onDismissError?.()}><CloseIcon /></button>
        </div>
      )}
      {firstLoad ? (
        <ReportsSkeleton />
      ) : reports.length === 0 ? (
        <div className="rm-empty">
          <h3>{DASHBOARD_TEXTS.emptyTitle}</h3>
          <p>{DASHBOARD_TEXTS.emptyText}</p>
          <button type="button" data-testid="dashboard-empty-create-report" onClick={() => props.onCreate?.()}>{DASHBOARD_TEXTS.emptyCreate}</button>
        </div>
      ) : (
        <ul className="rm-list" aria-label={DASHBOARD_TEXTS.list}>
          {reports.map((report) => {
            const name = report.name?.trim() ? report.name : DASHBOARD_TEXTS.untitled;
            const sources = report.data_sources_count ?? 0;
            return (
              <li key={report._id} className={report._id === selectedReportId ? "rm-row rm-row--open" : "rm-row"}>
                <button type="button" className="rm-row__open" aria-label={DASHBOARD_TEXTS.open(name)} onClick={() => props.onOpen(report, true)}>
                  <strong>{name}</strong>
                  <span>{DASHBOARD_TEXTS.blocks(Array.isArray(report.visualizations) ? report.visualizations.length : 0)}</span>
                  {sources > 0 ? (
                    <span data-testid="report-card-ds-count">{DASHBOARD_TEXTS.dataSources(sources)}</span>
                  ) : report.has_legacy_source ? (
                    <span data-testid="report-card-legacy-pill">{DASHBOARD_TEXTS.legacy}</span>
                  ) : null}
                  {report.description && <span className="rm-row__description">{report.description}</span>}
                  <small title={DASHBOARD_TEXTS.idTitle(report._id)}>{DASHBOARD_TEXTS.id(report._id)}</small>
                </button>
                <span className="rm-row__actions">
                  <button type="button" aria-label={DASHBOARD_TEXTS.share(name)} title={DASHBOARD_TEXTS.shareTitle} onClick={() => setSharing(report)}><ShareIcon /></button>
                  <button type="button" aria-label={DASHBOARD_TEXTS.delete(name)} title={DASHBOARD_TEXTS.deleteTitle} onClick={() => setDeleting({ report, running: false })}><TrashIcon /></button>
                </span>
              </li>
            );
          })}
        </ul>
      )}
      {props.sharedReports && props.sharedReports.length > 0 && (
        <section className="rm-shared" aria-label={DASHBOARD_TEXTS.sharedList}>
          <h3>
            {DASHBOARD_TEXTS.sharedTitle} <span className="rm-count" data-testid="shared-reports-count">{props.sharedReports.length}</span>
          </h3>
          <ul className="rm-list">
            {props.sharedReports.map((report) => {
              const name = report.name?.trim() ? report.name : DASHBOARD_TEXTS.untitled;
              return (
                <li key={report._id} className={report._id === selectedReportId ? "rm-row rm-row--open" : "rm-row"}>
                  <button type="button" className="rm-row__open" aria-label={DASHBOARD_TEXTS.open(name)} onClick={() => props.onOpen(report, true)}>
                    <strong>{name}</strong>
                    <span>{DASHBOARD_TEXTS.blocks(Array.isArray(report.visualizations) ? report.visualizations.length : 0)}</span>
                    <span className="rm-pill">{isViewOnly(report) ? DASHBOARD_TEXTS.viewOnly : DASHBOARD_TEXTS.canEdit}</span>
                    <span className="rm-row__description">{DASHBOARD_TEXTS.sharedBy(report.shared_by ?? "")}</span>
                    <small title={DASHBOARD_TEXTS.idTitle(report._id)}>{DASHBOARD_TEXTS.id(report._id)}</small>
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {pagination && (
        <Pagination
          pagination={pagination}
          loading={loading}
          onPageChange={(page) => props.onPageChange?.(page)}
          onPageSizeChange={(size) => props.onPageSizeChange?.(size)}
        />
      )}
      {deleting && (
        <div role="alertdialog" aria-modal="true" aria-labelledby="rm-delete-title" className="rb-dialog">
          <h2 id="rm-delete-title">{DASHBOARD_TEXTS.confirmTitle}</h2>
          <p>{DASHBOARD_TEXTS.confirmText(deleting.report.name?.trim() ? deleting.report.name : DASHBOARD_TEXTS.untitled)}</p>
          <button type="button" disabled={deleting.running} onClick={() => void confirmDelete()}>
            {deleting.running ? DASHBOARD_TEXTS.deleting : DASHBOARD_TEXTS.confirmDelete}
          </button>
          <button type="button" disabled={deleting.running} onClick={() => setDeleting(null)}>{DASHBOARD_TEXTS.cancel}</button>
        </div>
      )}
      {sharing && shareService && (
        <ShareModal
          reportId={sharing._id}
          reportName={sharing.name?.trim() ? sharing.name : DASHBOARD_TEXTS.untitled}
          shareService={shareService}
          onShare={props.onShare}
          onClose={() => setSharing(null)}
        />
      )}
    </section>
  );
}
