import { useState } from "react";
import type { AttachedDataSource } from "../layout/reportDocument.ts";
import { getDataSourceColor } from "../layout/dataSourceColor.ts";
import { attachmentRequests, failureMessage, type AttachmentRequests } from "./attachmentRequests.ts";
import { LEGACY_ID, SOFT_CAP } from "./dataSourceRules.ts";
import { DataSourcePicker } from "./DataSourcePicker.tsx";
import { useDsPanelStore } from "./dsPanelStore.ts";
import { StatusChip } from "./StatusChip.tsx";
import { ChevronLeftIcon, ChevronRightIcon } from "../../../app/shared/ui/icons.tsx";

export const PANEL_TEXTS = {
  title: "Data Sources",
  expandTitle: "Expand data sources",
  expandLabel: "Expand data sources panel",
  collapseTitle: "Collapse panel",
  collapseLabel: "Collapse data sources panel",
  upload: "Upload",
  uploadTitle: "Upload a new data source",
  attach: "Attach",
  softCap: (n: number) =>
    `This report has ${n} attached data sources (soft cap is ${SOFT_CAP}). Large attachment sets slow report loads, and a single cross-source query may reference at most 5 sources.`,
  emptyBefore: "No data sources attached. Click ",
  emptyAttach: "+ Attach",
  primary: "Primary",
  setPrimaryTitle: "Set as primary",
  alias: "Alias",
  aliasTitle: "Rename alias",
  aliasPlaceholder: "alias (lowercase, snake_case)",
  save: "Save",
  cancel: "Cancel",
  updateFile: "Update file",
  refresh: "Refresh",
  detach: "Detach",
  reloadFailed: "Saved, but the panel failed to refresh — reload the report.",
  attachFailed: "Failed to attach data source",
  primaryFailed: "Failed to set primary",
  aliasFailed: "Failed to rename alias",
  detachFailed: "Failed to detach",
} as const;

export const PANEL_WIDTH = 292;
export const PANEL_COLLAPSED_WIDTH = 40;

export interface DataSourceAttachmentPanelProps {
  reportId: string;
  attachments: readonly AttachedDataSource[];
  /** The workspace reloads the report's attachments. */
  onChanged: () => Promise<void> | void;
  onRefresh?: (attachment: AttachedDataSource) => void;
  onUpdateFile?: (attachment: AttachedDataSource) => void;
  onCreateUpload?: () => void;
  requests?: AttachmentRequests;
}

export function DataSourceAttachmentPanel({ reportId, attachments, onChanged, onRefresh, onUpdateFile, onCreateUpload, requests = attachmentRequests }: DataSourceAttachmentPanelProps) {
  const collapsed = useDsPanelStore((s) => s.collapsed);
  const setCollapsed = useDsPanelStore((s) => s.setCollapsed);
  const [error, setError] = useState<string | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  const [editing, setEditing] = useState<{ id: string; value: string } | null>(null);
  const [picking, setPicking] = useState(false);

  const run = async (id: string | null, fallback: string, action: () => Promise<unknown>): Promise<void> => {
    setError(null);
    setBusyId(id);
    try {
      try {
        await action();
      } catch (failure) {
        setError(failureMessage(failure, fallback));
        throw failure;
      }
      try {
        await onChanged();
      } catch {
        setError(PANEL_TEXTS.reloadFailed);
      }
    } finally {
      setBusyId(null);
    }
  };
  const quietly = (promise: Promise<void>) => void promise.catch(() => undefined);

  if (collapsed) {
    return (
      <aside data-testid="data-source-attachment-panel" className="ds-panel ds-panel-collapsed" style={{ width: PANEL_COLLAPSED_WIDTH }}>
        <button type="button" data-testid="data-source-attachment-panel-expand" title={PANEL_TEXTS.expandTitle} aria-label={PANEL_TEXTS.expandLabel} onClick={() => setCollapsed(false)}>
          <ChevronLeftIcon />
        </button>
        <span style={{ writingMode: "vertical-rl" }}>{PANEL_TEXTS.title}</span>
      </aside>
    );
  }

  const real = attachments.filter((a) => a.id !== LEGACY_ID);
  const excluded = real.map((a) => a.id);

  return (
    <aside data-testid="data-source-attachment-panel" className="ds-panel" style={{ width: PANEL_WIDTH }}>
      <header className="ds-panel-header">
        <button type="button" data-testid="data-source-attachment-panel-collapse" title={PANEL_TEXTS.collapseTitle} aria-label={PANEL_TEXTS.collapseLabel} onClick={() => setCollapsed(true)}>
          <ChevronRightIcon />
        </button>
        <h3>{PANEL_TEXTS.title}</h3>
        {onCreateUpload && (
          <button type="button" data-testid="data-source-attachment-panel-upload" title={PANEL_TEXTS.uploadTitle} onClick={onCreateUpload}>
            {PANEL_TEXTS.upload}
          </button>
        )}
        <button type="button" data-testid="data-source-attachment-panel-attach" onClick={() => setPicking(true)}>
          {PANEL_TEXTS.attach}
        </button>
      </header>
      {real.length > SOFT_CAP && (
        <p role="status" data-testid="data-source-attachment-softcap-warning">
          {PANEL_TEXTS.softCap(real.length)}
        </p>
      )}
      {error && <p role="alert">{error}</p>}
      {attachments.length === 0 && (
        <p>
          {PANEL_TEXTS.emptyBefore}
          <em>{PANEL_TEXTS.emptyAttach}</em>.
        </p>
      )}
      <ul className="ds-panel-rows">
        {attachments.map((attachment) => {
          const legacy = attachment.id === LEGACY_ID;
          const busy = busyId === attachment.id;
          const generating = attachment.status === "generating";
          const upload = attachment.source_type === "upload";
          return (
            <li key={attachment.id} data-testid={`data-source-attachment-row-${attachment.id}`} aria-disabled={busy} className="ds-panel-row">
              <div>
                {!legacy && <span className="ds-dot" style={{ background: getDataSourceColor(attachment.id).accent, display: "inline-block", width: 8, height: 8, borderRadius: 4 }} />}{" "}
                <strong>{attachment.name ?? attachment.id}</strong> {attachment.is_primary && <span className="ds-primary">{PANEL_TEXTS.primary}</span>} <StatusChip status={attachment.status} />
              </div>
              <div className="ds-panel-meta">
                {attachment.collection_name || attachment.source_type}
                {attachment.alias ? ` · alias=${attachment.alias}` : ""}
              </div>
              {!legacy && editing?.id === attachment.id && (
                <form
                  onSubmit={(event) => {
                    event.preventDefault();
                    const value = editing.value;
                    quietly(run(attachment.id, PANEL_TEXTS.aliasFailed, () => requests.renameAlias(reportId, attachment, value)).then(() => setEditing(null)));
                  }}
                >
                  <input aria-label={PANEL_TEXTS.aliasTitle} placeholder={PANEL_TEXTS.aliasPlaceholder} value={editing.value} disabled={busy} onChange={(e) => setEditing({ id: attachment.id, value: e.target.value })} />
                  <button type="submit" disabled={busy}>
                    {PANEL_TEXTS.save}
                  </button>
                  <button type="button" disabled={busy} onClick={() => setEditing(null)}>
                    {PANEL_TEXTS.cancel}
                  </button>
                </form>
              )}
              {!legacy && (
                <div className="ds-panel-actions">
                  {!attachment.is_primary && (
                    <button
                      type="button"
                      title={PANEL_TEXTS.setPrimaryTitle}
                      disabled={busy || generating || attachment.status === "error"}
                      onClick={() => quietly(run(attachment.id, PANEL_TEXTS.primaryFailed, () => requests.setPrimary(reportId, attachment)))}
                    >
                      {PANEL_TEXTS.primary}
                    </button>
                  )}
                  <button type="button" title={PANEL_TEXTS.aliasTitle} disabled={busy} onClick={() => setEditing({ id: attachment.id, value: attachment.alias ?? "" })}>
                    {PANEL_TEXTS.alias}
                  </button>
                  {upload && !generating && onUpdateFile && (
                    <button type="button" disabled={busy} onClick={() => onUpdateFile(attachment)}>
                      {PANEL_TEXTS.updateFile}
                    </button>
                  )}
                  {!upload && !generating && onRefresh && (
                    <button type="button" disabled={busy} onClick={() => onRefresh(attachment)}>
                      {PANEL_TEXTS.refresh}
                    </button>
                  )}
                  <button type="button" disabled={busy} onClick={() => quietly(run(attachment.id, PANEL_TEXTS.detachFailed, () => requests.detach(reportId, attachment.id)))}>
                    {PANEL_TEXTS.detach}
                  </button>
                </div>
              )}
            </li>
          );
        })}
      </ul>
      <DataSourcePicker
        open={picking}
        onClose={() => setPicking(false)}
        excludeIds={excluded}
        onPick={(source, { setPrimary }) => run(null, PANEL_TEXTS.attachFailed, () => requests.attach(reportId, source.id, setPrimary))}
      />
    </aside>
  );
}
